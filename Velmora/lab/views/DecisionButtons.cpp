/*
 * Collects the owner's reply to one waiting item and sends it through VLDecisions. The two buttons
 * go through decide() and the text field through send(); both set the busy flag, refresh the
 * controls and pass a completion that ends in run(). That clears the flag, keeps the returned text
 * as the note and reports success to the host. refresh() derives what is enabled and visible from
 * the flag, the note and the typed text, so it has to follow each change of these.
 */
#include "Velmora/lab/views/DecisionButtons.h"

#include "Velmora/lab/Decisions.h"
#include "Velmora/lab/views/DimmingButton.h"
#include "Velmora/lab/views/PillButton.h"
#include "Velmora/ui/Buttons.h"
#include "Velmora/ui/Field.h"
#include "Velmora/ui/KitFonts.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/Spinner.h"
#include "Velmora/ui/SystemColors.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

QFont smallCaption()
{
    return VLKitFonts::system(VLKitFonts::TextStyle::Caption2);
}

} // namespace

VLDecisionButtons::VLDecisionButtons(const QString &title, const std::optional<QString> &queueId,
    const std::optional<VLPerm> &perm, std::function<void()> onDone, QWidget *parent)
    : QWidget(parent)
    , m_queueId(queueId)
    , m_perm(perm)
    , m_onDone(std::move(onDone))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);

    m_title = new VLLabel((perm ? QStringLiteral("🔒 ") : QStringLiteral("❓ ")) + title, this);
    m_title->setObjectName(QStringLiteral("vlDecisionTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(VLKitFonts::system(VLKitFonts::TextStyle::Caption));
    m_title->setWordWrap(true);
    m_title->setMaxLines(3);
    // The title line is cut to three lines; the whole argument stays readable.
    if (perm && !perm->fullArg.isEmpty())
        m_title->setToolTip(perm->fullArg);
    column->addWidget(m_title);

    // Such an item gets no controls, not even the answer field of a queue task. The control
    // pointers stay null, which refresh() and send() check for.
    if (perm && perm->macOnly) {
        auto *macOnly = new VLLabel(QStringLiteral("только на Mac"), this);
        macOnly->setObjectName(QStringLiteral("vlDecisionMacOnly"));
        macOnly->setFont(smallCaption());
        macOnly->setInk(VLInk(VLInkLevel::secondary));
        column->addWidget(macOnly);
        return;
    }

    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    m_allow = btn(QStringLiteral("✅ Разрешить"), VLSystemColor::green, [this] { decide(true); });
    m_allow->setObjectName(QStringLiteral("vlDecisionAllow"));
    m_deny = btn(QStringLiteral("⛔ Отклонить"), VLSystemColor::red, [this] { decide(false); });
    m_deny->setObjectName(QStringLiteral("vlDecisionDeny"));
    m_spinner = new VLSpinner(VLSpinner::mini, this);
    m_spinner->setObjectName(QStringLiteral("vlDecisionSpinner"));
    m_noteLabel = new VLLabel({}, this);
    m_noteLabel->setObjectName(QStringLiteral("vlDecisionNote"));
    m_noteLabel->setTextFormat(Qt::PlainText);
    m_noteLabel->setFont(smallCaption());
    m_noteLabel->setInk(VLInk(VLInkLevel::secondary));
    row->addWidget(m_allow, 0, Qt::AlignVCenter);
    row->addWidget(m_deny, 0, Qt::AlignVCenter);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    row->addWidget(m_noteLabel, 0, Qt::AlignVCenter);
    row->addStretch(1);
    column->addLayout(row);

    if (queueId) {
        auto *answerRow = new QHBoxLayout;
        answerRow->setSpacing(5);
        m_text = new QLineEdit(this);
        VLField::follow(m_text);
        m_text->setObjectName(QStringLiteral("vlDecisionText"));
        m_text->setPlaceholderText(QStringLiteral("Ответить словами…"));
        m_text->setFont(VLKitFonts::system(VLKitFonts::TextStyle::Caption));
        m_send = new VLDimmingButton(QStringLiteral("Отправить"), this);
        m_send->setObjectName(QStringLiteral("vlDecisionSend"));
        VLSecondaryButtonStyle::apply(m_send);
        // Enter reaches send() without the button, so send() makes its own checks for busy and for
        // empty text.
        connect(m_text, &QLineEdit::returnPressed, this, &VLDecisionButtons::send);
        connect(m_text, &QLineEdit::textChanged, this, &VLDecisionButtons::refresh);
        connect(m_send, &QPushButton::clicked, this, &VLDecisionButtons::send);
        answerRow->addWidget(m_text, 1, Qt::AlignVCenter);
        answerRow->addWidget(m_send, 0, Qt::AlignVCenter);
        column->addLayout(answerRow);
    }
    // Gives the new controls their first state: spinner and empty note hidden, Send disabled while
    // the field is empty.
    refresh();
}

VLPillButton *VLDecisionButtons::btn(
    const QString &label, std::function<QColor(bool)> tint, std::function<void()> action)
{
    auto *button = new VLPillButton(label, std::move(tint), 0.18, 0.6, this);
    connect(button, &QAbstractButton::clicked, this, std::move(action));
    return button;
}

void VLDecisionButtons::decide(bool allow)
{
    if (m_busy)
        return;
    // The view may be deleted before the answer comes; the completion then does nothing.
    QPointer<VLDecisionButtons> self(this);
    const auto done = [self](bool ok, const QString &text) {
        if (self)
            self->run(ok, text);
    };
    // Only a request that is sent makes the view busy: with nothing to send, the buttons stay
    // usable.
    if (m_perm) {
        // With both a permission and a queue task, the buttons settle the permission, and the
        // queue task is answered through the text field. Busy is set before the call, so a
        // completion that runs at once can clear it again.
        m_busy = true;
        refresh();
        VLDecisions::decide(m_perm->id, allow, done);
    } else if (m_queueId) {
        // Yes and no go out as answers to the question, by the same call that send() uses for
        // typed text.
        m_busy = true;
        refresh();
        VLDecisions::answer(*m_queueId, allow ? VLDecisions::yes : VLDecisions::no, done);
    }
}

void VLDecisionButtons::send()
{
    if (!m_queueId || !m_text || m_busy)
        return;
    const QString text = m_text->text().trimmed();
    if (text.isEmpty())
        return;
    m_busy = true;
    // The text is already copied. Clearing a filled field emits textChanged and so runs refresh(),
    // which finds the busy flag set and keeps Send disabled.
    m_text->clear();
    refresh();
    QPointer<VLDecisionButtons> self(this);
    VLDecisions::answer(*m_queueId, text, [self](bool ok, const QString &result) {
        if (self)
            self->run(ok, result);
    });
}

void VLDecisionButtons::run(bool ok, const QString &text)
{
    m_busy = false;
    m_note = text;
    refresh();
    // A failure only leaves its note and frees the controls for another try. The host is called
    // last, once the view is no longer busy.
    if (ok && m_onDone)
        m_onDone();
}

void VLDecisionButtons::refresh()
{
    if (!m_allow)
        return;
    m_allow->setEnabled(!m_busy);
    m_deny->setEnabled(!m_busy);
    m_spinner->setVisible(m_busy);
    m_noteLabel->setText(m_note);
    m_noteLabel->setVisible(!m_note.isEmpty());
    if (m_send) {
        // Matches an empty field or one of spaces and tabs only: "  " keeps Send disabled, " a "
        // enables it. Being static, the pattern is built once for all views.
        static const QRegularExpression blank(QStringLiteral("^[ \\t]*$"));
        m_send->setEnabled(!m_busy && !blank.match(m_text->text()).hasMatch());
    }
}
