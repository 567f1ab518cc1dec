/*
 * Shows and changes the boost of one queue task, found by its id in the shared live queue. A
 * request starting, its answer and a queue update each end in rebuild(), which throws the row away
 * and builds it again from the members. run() and unboost() set the busy flag and send; answered()
 * clears it, keeps the result and, on success, sets a local state that outranks the queue until
 * liveChanged() sees the queue catch up. While one request is out, further ones are ignored.
 */
#include "Velmora/lab/views/BoostButtons.h"

#include "Velmora/lab/QueueLive.h"
#include "Velmora/lab/views/PillButton.h"
#include "Velmora/look/Look.h"
#include "Velmora/look/Tokens.h"
#include "Velmora/ui/KitFonts.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/Spinner.h"
#include "Velmora/ui/SystemColors.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr qreal pillFill = 0.16;
constexpr qreal pillStroke = 0.55;

bool worked(const QString &status)
{
    return status == QStringLiteral("working") || status == QStringLiteral("verify");
}

} // namespace

const QString VLBoostButtons::helpPower = QStringLiteral(
    "Ускорить: приоритет + свободный аккаунт + модель на ступень сильнее (со следующего шага) + помощники-субагенты. "
    "«Добавить ядер» одному агенту нельзя.");

VLBoostButtons::VLBoostButtons(const QString &id, const QString &status, const QString &via, bool compact,
    std::function<void()> onDone, QWidget *parent)
    : QWidget(parent)
    , m_id(id)
    , m_status(status)
    , m_via(via)
    , m_compact(compact)
    , m_onDone(std::move(onDone))
    , m_live(VLQueueLive::shared())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // liveChanged() compares with this, so it has to hold the queue's state before the first
    // change arrives.
    m_lastLiveOn = liveOn();
    connect(&m_live, &VLQueueLive::didChange, this, &VLBoostButtons::liveChanged);
    rebuild();
}

std::optional<VLQueueItem> VLBoostButtons::item() const
{
    for (const VLQueueItem &candidate : m_live.snapshot().items) {
        if (candidate.id == m_id)
            return candidate;
    }
    return std::nullopt;
}

// A task missing from the snapshot and one without a boost value both count as not boosted.
bool VLBoostButtons::liveOn() const
{
    const std::optional<VLQueueItem> found = item();
    return found && found->boost.value_or(false);
}

bool VLBoostButtons::on() const
{
    // A local value of false outranks the queue as well: after a take-back the row shows no boost
    // though the queue may still report one.
    return m_local ? *m_local : liveOn();
}

QString VLBoostButtons::effectiveStatus() const
{
    const std::optional<VLQueueItem> found = item();
    return found ? found->status : m_status;
}

void VLBoostButtons::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_live.start();
}

VLPillButton *VLBoostButtons::btn(
    const QString &title, std::function<QColor(bool)> tint, const QString &help, std::function<void()> action)
{
    // Made without a parent: the caller has to put it into m_content, which then owns it.
    auto *button = new VLPillButton(title, std::move(tint), pillFill, pillStroke);
    button->setToolTip(help);
    // Read once, at creation, so m_busy must be set before rebuild() for the new buttons to come
    // out disabled.
    button->setEnabled(!m_busy);
    connect(button, &QAbstractButton::clicked, this, std::move(action));
    return button;
}

void VLBoostButtons::run(bool power, bool okCost)
{
    if (m_busy)
        return;
    m_busy = true;
    rebuild();
    QJsonObject body { { QStringLiteral("action"), QStringLiteral("boost") }, { QStringLiteral("id"), m_id },
        { QStringLiteral("via"), m_via } };
    // Both flags are sent only when true. The consent button calls run(true, true), so its body
    // repeats the power request with okCost added.
    if (power)
        body.insert(QStringLiteral("power"), true);
    if (okCost)
        body.insert(QStringLiteral("okCost"), true);
    // The answer may come after this view is gone; the guarded pointer is then null and the answer
    // is dropped.
    QPointer<VLBoostButtons> self(this);
    VLBoost::call(body, true, [self](const VLBoostResult &result) {
        if (self)
            self->answered(result, true);
    });
}

void VLBoostButtons::unboost()
{
    if (m_busy)
        return;
    m_busy = true;
    rebuild();
    QPointer<VLBoostButtons> self(this);
    VLBoost::unboost(m_id, m_via, [self](const VLBoostResult &result) {
        if (self)
            self->answered(result, false);
    });
}

void VLBoostButtons::answered(const VLBoostResult &result, bool boosted)
{
    m_busy = false;
    m_res = result;
    // A failed request leaves m_local alone, so the row keeps showing the state it had.
    if (result.ok)
        m_local = boosted;
    rebuild();
    // Comes last, so the host finds the new state in place and nothing here touches the view
    // afterwards.
    if (result.ok && m_onDone)
        m_onDone();
}

void VLBoostButtons::liveChanged()
{
    // Once the queue shows what the last request did, the view follows the queue again.
    const bool now = liveOn();
    // Example: the queue says false and a boost succeeds, so m_local is true. An update that still
    // says false changes nothing here and the row stays boosted; the one that says true differs
    // from m_lastLiveOn, matches m_local and clears it.
    if (now != m_lastLiveOn) {
        m_lastLiveOn = now;
        if (m_local == now)
            m_local.reset();
    }
    rebuild();
}

void VLBoostButtons::rebuild()
{
    // The tree is small and changes shape with every state: it is made anew, keeping the focus
    // on the button of the same title.
    QString focused;
    // The title is read before the content is hidden, because hiding a focused widget moves the
    // focus away.
    if (m_content) {
        if (auto *button = qobject_cast<QAbstractButton *>(focusWidget()); button && m_content->isAncestorOf(button))
            focused = button->text();
        // The button that was pressed may still be in its click: it goes once the event is done.
        m_content->hide();
        layout()->removeWidget(m_content);
        m_content->deleteLater();
        m_content = nullptr;
    }

    const std::optional<VLQueueItem> found = item();
    const QString status = effectiveStatus();
    // A boosted task keeps its row even when its status no longer allows a boost, so the boost can
    // still be taken back. Otherwise no content is made and m_content stays null.
    if (m_id.isEmpty() || (!VLBoost::can(status) && !on())) {
        updateGeometry();
        return;
    }

    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    column->addLayout(row);

    const auto add = [&](QWidget *w) {
        w->setParent(m_content);
        row->addWidget(w, 0, Qt::AlignVCenter);
    };
    const bool power = found && found->boostPower.value_or(false);
    if (!on()) {
        add(btn(QStringLiteral("⚡ Приоритет"), VLSystemColor::orange,
            QStringLiteral("Первой в очереди; аккаунт целиком ей — остальные его задачи подождут (сессии сохраняются)"),
            [this] { run(false, false); }));
        if (worked(status))
            add(btn(QStringLiteral("🚀 Ускорить"), VLSystemColor::purple, helpPower, [this] { run(true, false); }));
    } else {
        auto *state = new VLLabel(power ? QStringLiteral("🚀 ускорена") : QStringLiteral("⚡ в приоритете"));
        state->setObjectName(QStringLiteral("vlBoostState"));
        state->setFont(VLKitFonts::system(VLKitFonts::pixels(VLKitFonts::TextStyle::Caption), QFont::DemiBold));
        state->setInk([](bool dark) { return VLSystemColor::orange(dark); });
        state->setToolTip(QStringLiteral("Первая в очереди, аккаунт целиком её, «задач на аккаунт» её не режет")
            + (power ? QStringLiteral("; модель сильнее, помощники-субагенты") : QString()));
        add(state);
        if (worked(status) && !power)
            add(btn(QStringLiteral("🚀 Ускорить"), VLSystemColor::purple, helpPower, [this] { run(true, false); }));
        add(btn(QStringLiteral("Снять"), VLSystemColor::secondaryLabel,
            QStringLiteral("Вернуть как было: модель, помощники, аккаунт снова общий"), [this] { unboost(); }));
    }
    if (m_busy) {
        auto *spinner = new VLSpinner(VLSpinner::mini);
        spinner->setObjectName(QStringLiteral("vlBoostSpinner"));
        add(spinner);
    }
    row->addStretch(1);

    // A compact view leaves out the answer to a plain success, but still shows failures and
    // requests for consent.
    if (m_res && (!m_compact || m_res->needOk || !m_res->ok)) {
        auto *answer = new VLLabel(m_res->text(), m_content);
        answer->setObjectName(QStringLiteral("vlBoostAnswer"));
        answer->setTextFormat(Qt::PlainText);
        answer->setFont(VLKitFonts::system(VLKitFonts::TextStyle::Caption2));
        answer->setWordWrap(true);
        answer->setMaxLines(8);
        if (m_res->ok)
            answer->setInk(vlDim());
        else
            answer->setInk(VLTokens::status().bad);
        column->addWidget(answer);
        if (m_res->needOk) {
            VLPillButton *confirm = btn(QStringLiteral("💸 Подтвердить Vuzuz (дороже)"), VLSystemColor::red, m_res->warn,
                [this] { run(true, true); });
            confirm->setParent(m_content);
            column->addWidget(confirm, 0, Qt::AlignLeft);
        }
    }

    if (!focused.isEmpty()) {
        // Titles are the only link between the old buttons and the new. If the new state has no
        // button of that title, or has it disabled, the focus is not restored.
        for (auto *button : m_content->findChildren<QAbstractButton *>()) {
            if (button->text() == focused && button->isEnabled())
                button->setFocus(Qt::OtherFocusReason);
        }
    }
    m_content->show();
    updateGeometry();
}
