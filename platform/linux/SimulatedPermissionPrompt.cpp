/*
 * Builds a dialog that puts a permission question and turns the outcome into a single callback.
 * Both buttons and the window's close event lead to answerOnce(), which gives up the stored
 * callback on first use, so closing after a click does not answer again. The window has no parent
 * and deletes itself on close, so the caller holds no pointer to it.
 */
#include "platform/linux/SimulatedPermissionPrompt.h"

#include "platform/PreferredLanguages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {

bool russian()
{
    // The first preferred language decides, by prefix, so "ru" and "ru-RU" both match; an empty
    // list gives English.
    const QStringList languages = PreferredLanguages::list();
    return !languages.isEmpty() && languages.first().startsWith(QLatin1String("ru"));
}

QString question(const QString &kind, bool ru)
{
    // Each pair holds the Russian phrase first and the English one second, worded to follow "wants
    // to" in the sentences below.
    static const QHash<QString, std::pair<const char *, const char *>> what {
        { QStringLiteral("localNetwork"),
            { "находить устройства в локальной сети и подключаться к ним",
                "find and connect to devices on your local network" } },
        { QStringLiteral("notifications"), { "показывать уведомления", "send you notifications" } },
        { QStringLiteral("accessibility"), { "управлять компьютером", "control this computer" } },
        { QStringLiteral("screen"), { "записывать экран", "record this computer's screen" } },
        { QStringLiteral("microphone"), { "пользоваться микрофоном", "access the microphone" } },
        { QStringLiteral("camera"), { "пользоваться камерой", "access the camera" } },
        { QStringLiteral("automation"), { "управлять другими программами", "control other apps" } },
    };
    // A kind missing from the table still gets a complete sentence through this general phrase.
    const auto phrase = what.value(kind, { "получить доступ", "get access" });
    const QString app = QCoreApplication::applicationName();
    // Both places are filled in one arg() call, so a "%2" inside the application's name is not
    // taken for the second place. For "camera" and a program named Demo this gives “Demo” would
    // like to access the camera.
    return ru ? QStringLiteral("Программа «%1» хочет %2.").arg(app, QString::fromUtf8(phrase.first))
              : QStringLiteral("“%1” would like to %2.").arg(app, QString::fromUtf8(phrase.second));
}

class PromptWindow final : public QWidget
{
public:
    PromptWindow(const QString &kind, std::function<void(bool)> answer)
        : QWidget(nullptr, Qt::Dialog)
        , m_answer(std::move(answer))
    {
        const bool ru = russian();
        setAttribute(Qt::WA_DeleteOnClose);
        // The object names are the same in both languages, so the window and its parts can be
        // looked up by them whatever the captions say.
        setObjectName(QStringLiteral("simulatedSystemPrompt"));
        setWindowTitle(ru ? QStringLiteral("Имитация системного вопроса") : QStringLiteral("Simulated system prompt"));
        auto *layout = new QVBoxLayout(this);
        auto *note = new QLabel(ru ? QStringLiteral("Это не вопрос системы: на этом компьютере разрешения только "
                                                    "имитируются, ответ запишется в ~/.standin/permissions.json.")
                                   : QStringLiteral("This is not the system asking: on this computer permissions are "
                                                    "only simulated, and the answer is kept in "
                                                    "~/.standin/permissions.json."),
            this);
        note->setObjectName(QStringLiteral("simulatedNote"));
        note->setWordWrap(true);
        auto *text = new QLabel(question(kind, ru), this);
        text->setObjectName(QStringLiteral("simulatedQuestion"));
        text->setWordWrap(true);
        QFont bold = text->font();
        bold.setBold(true);
        text->setFont(bold);
        layout->addWidget(text);
        layout->addWidget(note);
        auto *buttons = new QDialogButtonBox(this);
        QPushButton *refuse = buttons->addButton(
            ru ? QStringLiteral("Не разрешать") : QStringLiteral("Don’t Allow"), QDialogButtonBox::RejectRole);
        refuse->setObjectName(QStringLiteral("simulatedDeny"));
        QPushButton *allow = buttons->addButton(
            ru ? QStringLiteral("Разрешить") : QStringLiteral("Allow"), QDialogButtonBox::AcceptRole);
        allow->setObjectName(QStringLiteral("simulatedAllow"));
        layout->addWidget(buttons);
        connect(allow, &QPushButton::clicked, this, [this] { finish(true); });
        connect(refuse, &QPushButton::clicked, this, [this] { finish(false); });
        // Wrapped texts take their height from this width.
        setFixedWidth(380);
        adjustSize();
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // Reached both when the user closes the window and through close() in finish(). In the
        // second case the answer is already out and this call does nothing.
        answerOnce(false);
        QWidget::closeEvent(event);
    }

private:
    void finish(bool allowed)
    {
        // Must come before close(): otherwise closeEvent() would answer first, and a click on
        // Allow would be reported as false.
        answerOnce(allowed);
        close();
    }
    void answerOnce(bool allowed)
    {
        if (!m_answer)
            return;
        // The callback is taken out and the member cleared before the call, so a callback that
        // closes this window finds nothing left to run. The explicit null is needed because a
        // moved-from std::function need not be empty.
        auto answer = std::move(m_answer);
        m_answer = nullptr;
        answer(allowed);
    }

    std::function<void(bool)> m_answer;
};

} // namespace

void showSimulatedPermissionPrompt(const QString &kind, std::function<void(bool allowed)> answer)
{
    // Creating a widget without a QApplication aborts the program, so a console application, or
    // none at all, gets a refusal at once.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        answer(false);
        return;
    }
    auto *window = new PromptWindow(kind, std::move(answer));
    window->show();
    // show() alone may leave the question behind the window the user is working in.
    window->raise();
    window->activateWindow();
}
