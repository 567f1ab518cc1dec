/*
 * Shows a wait, or the error that ended it, in a small capsule and keeps it current. All state
 * passes through refresh(), which reads the clock, stores the level and derives the text, the
 * links and the accessible name from it; painting and the text's ink then read that stored level
 * through tint() and marked(). The timer calls refresh() only between showEvent() and hideEvent(),
 * so a hidden line costs nothing and catches up when shown again.
 */
#include "Velmora/ui/BusyLine.h"

#include "Velmora/look/Look.h"
#include "Velmora/ui/Capsule.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Glyph.h"
#include "Velmora/ui/KitFonts.h"
#include "Velmora/ui/OneLineText.h"
#include "Velmora/ui/Spinner.h"
#include "Velmora/ui/SystemColors.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace {

constexpr int spacing = 6;

// One clock, made on first use, serves every line, so a test clock set through
// setClockForTesting() affects them all.
VLViewClock &viewClock()
{
    static VLViewClock clock;
    return clock;
}

using VLCapsule::withAlpha;

// A text link: the label in the accent colour, with no frame, that runs its action when clicked.
class LinkButton final : public QAbstractButton
{
public:
    LinkButton(const QString &text, QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(text);
        setFont(VLKitFonts::system(VLKitFonts::TextStyle::Caption2));
        setCursor(Qt::PointingHandCursor);
        // The link can be reached with Tab, but a click does not take the focus from where the
        // user is working.
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        vlFollowLook(this);
    }
    // With the Fixed size policy this is the exact size the layout gives, so the label is not
    // squeezed when space is short.
    QSize sizeHint() const override { return { fontMetrics().horizontalAdvance(text()) + 1, fontMetrics().height() }; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QColor ink = Look::accentColor().resolve(VLEnvironment::isDark(this));
        // There is no frame to change, so the fainter ink is the only sign of a press.
        p.setPen(isDown() ? withAlpha(ink, 0.6) : ink);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
};

} // namespace

VLBusyLine::VLBusyLine(const std::optional<QDateTime> &since, std::exception_ptr error, VLBusyLimits limits,
    std::function<void()> onRetry, std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent)
    , m_since(since)
    , m_error(std::move(error))
    , m_limits(limits)
    , m_onRetry(std::move(onRetry))
    , m_onCancel(std::move(onCancel))
{
    setObjectName(QStringLiteral("vlBusyLine"));
    // The capsule may be narrower than its hint but does not grow past it; inside, the text takes
    // up the difference through its stretch.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

    QHBoxLayout *row = VLCapsule::row(this, spacing);

    m_icon = new VLGlyph(
        QStringLiteral("exclamationmark.triangle.fill"), VLCapsule::iconPoints,
        [this](bool dark) { return VLSystemColor::red(dark); }, this);
    m_icon->setObjectName(QStringLiteral("vlBusyIcon"));
    m_spinner = new VLSpinner(VLSpinner::mini, this);
    m_spinner->setObjectName(QStringLiteral("vlBusySpinner"));
    m_text = new VLOneLineText(VLKitFonts::system(VLKitFonts::TextStyle::Caption2), this);
    m_text->setObjectName(QStringLiteral("vlBusyText"));
    // Given as a function, the ink is worked out from the level of the moment rather than from the
    // level at creation.
    m_text->setInk([this](bool dark) { return marked() ? tint() : VLSystemColor::label(dark); });
    m_retry = new LinkButton(VLBusy::t(QStringLiteral("retry")), this);
    m_retry->setObjectName(QStringLiteral("vlBusyRetry"));
    m_cancel = new LinkButton(VLBusy::t(QStringLiteral("cancel")), this);
    m_cancel->setObjectName(QStringLiteral("vlBusyCancel"));
    connect(m_retry, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, so the action is checked here although refresh()
        // also hides the link without one.
        if (m_onRetry)
            m_onRetry();
    });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });

    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    row->addWidget(m_retry, 0, Qt::AlignVCenter);
    row->addWidget(m_cancel, 0, Qt::AlignVCenter);

    // Icon and spinner exclude each other, and the choice is made once because the error does not
    // change after construction.
    m_icon->setVisible(bool(m_error));
    m_spinner->setVisible(!m_error);

    // Only a running wait changes with time.
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &VLBusyLine::refresh);

    vlFollowLook(this);
    // Fills in the text and the links before the first show, so the line has its proper size when
    // it is laid out.
    refresh();
}

void VLBusyLine::setClockForTesting(std::function<QDateTime()> clock)
{
    viewClock().setForTesting(std::move(clock));
}

QColor VLBusyLine::tint() const
{
    const bool dark = VLEnvironment::isDark(this);
    // The error is tested first, so it stays red whatever the level; a wait that has no level yet
    // falls through to the secondary ink.
    if (m_error || m_level == QStringLiteral("stuck"))
        return VLSystemColor::red(dark);
    if (m_level == QStringLiteral("slow"))
        return VLSystemColor::orange(dark);
    return VLCapsule::secondaryInk(dark);
}

void VLBusyLine::refresh()
{
    // One reading serves both level and text, so they cannot disagree when a limit is crossed
    // between two calls.
    const QDateTime at = viewClock().now();
    m_level = m_since ? VLBusy::level(*m_since, at, m_limits) : std::nullopt;

    QString text;
    if (m_error)
        text = VLBusy::message(m_error);
    else if (!m_since)
        text = VLBusy::t(QStringLiteral("working"));
    else
        text = VLBusy::text(*m_since, at, m_limits);
    m_text->setText(text);

    // Given both actions, a slow wait offers Cancel alone, a stuck one offers both, and an error
    // offers Retry alone.
    m_retry->setVisible(m_onRetry && (m_error || m_level == QStringLiteral("stuck")));
    m_cancel->setVisible(m_onCancel && !m_error);
    // During a wait the name is the state without the elapsed time, so it changes with the level
    // and not every second.
    setAccessibleName(m_error ? text : VLBusy::t(m_level.value_or(QStringLiteral("working"))));
    update();
}

void VLBusyLine::paintEvent(QPaintEvent *)
{
    VLCapsule::paint(this, tint(), marked() ? 0.1 : 0.06);
}

void VLBusyLine::showEvent(QShowEvent *)
{
    // The timer was stopped while hidden, so the stored level may be out of date.
    refresh();
    if (m_since && !m_error)
        m_tick.start();
}

void VLBusyLine::hideEvent(QHideEvent *)
{
    m_tick.stop();
}
