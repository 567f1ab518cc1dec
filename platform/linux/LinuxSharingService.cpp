/*
 * Shows a dialog that stands in for a send and can only be cancelled. perform() builds the window
 * and returns at once; the result comes later through didFail. The Cancel button, Esc and the
 * title bar all lead to a Close event, which an event filter turns into cancel(), so there is a
 * single path for reporting.
 */
#include "platform/linux/LinuxSharingService.h"

#include "platform/PreferredLanguages.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// The offscreen and minimal platforms show no window to anybody: a send there could never be
// answered.
bool headless()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

bool russian()
{
    // Only the first preferred language counts: "ru-RU" first gives Russian, while "en" followed
    // by "ru" gives English.
    const QStringList languages = PreferredLanguages::list();
    return !languages.isEmpty() && languages.first().startsWith(QLatin1String("ru"));
}

// Closing the window by its title bar counts as cancelling too.
class CloseWatcher final : public QObject
{
public:
    CloseWatcher(QObject *parent, std::function<void()> onClose)
        : QObject(parent)
        , m_onClose(std::move(onClose))
    { }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            m_onClose();
        // The event is passed on, not swallowed, so the window still closes after the callback.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onClose;
};

} // namespace

std::unique_ptr<SharingService> makeLinuxSharingService()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    return std::make_unique<LinuxSharingService>();
}

LinuxSharingService::~LinuxSharingService()
{
    // The window deletes itself on closing, and the QPointer is then null. If it is still there,
    // deletion waits for the event loop, since this destructor may run from a didFail handler,
    // inside the window's own Close event.
    if (m_window)
        m_window->deleteLater();
}

bool LinuxSharingService::canPerform(const QList<QUrl> &items) const
{
    // The factory also hands out a service on a headless platform; it is this check that refuses
    // the send there.
    return !items.isEmpty() && qobject_cast<QApplication *>(QCoreApplication::instance()) && !headless();
}

void LinuxSharingService::perform(const QList<QUrl> &items)
{
    const bool ru = russian();
    auto *window = new QWidget(nullptr, Qt::Dialog);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QStringLiteral("airdropStandIn"));
    window->setWindowTitle(QStringLiteral("AirDrop"));
    auto *layout = new QVBoxLayout(window);
    auto *label = new QLabel(ru ? QStringLiteral("На этом компьютере нет AirDrop: рядом некому отправить файлы.")
                                : QStringLiteral("This computer has no AirDrop: there is nobody nearby to send to."),
        window);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto *list = new QListWidget(window);
    for (const QUrl &url : items)
        list->addItem(url.isLocalFile() ? url.toLocalFile() : url.toString());
    layout->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, window);
    buttons->button(QDialogButtonBox::Cancel)->setText(ru ? QStringLiteral("Отмена") : QStringLiteral("Cancel"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, window, &QWidget::close);
    // Esc answers as Cancel does, as in every dialog.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    connect(escape, &QShortcut::activated, window, &QWidget::close);
    // The window owns the filter, so both go together. The items are copied because the Close
    // event comes after perform() has returned, when the caller's list may be gone.
    window->installEventFilter(new CloseWatcher(window, [this, items] { cancel(items); }));
    m_window = window;
    window->resize(420, 260);
    window->show();
    window->raise();
    window->activateWindow();
}

void LinuxSharingService::cancel(const QList<QUrl> &items)
{
    if (m_reported)
        return;
    // Set before the signal, so that a handler which closes the window again causes no second
    // report. It is not reset afterwards: one service object reports one send.
    m_reported = true;
    emit didFail(items, cancelledCode, cocoaErrorDomain(), QStringLiteral("The operation was cancelled."));
}
