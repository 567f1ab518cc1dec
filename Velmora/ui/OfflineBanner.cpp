#include "Velmora/ui/OfflineBanner.h"

#include "Velmora/core/Offline.h"
#include "Velmora/look/PaletteBox.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Glyph.h"
#include "Velmora/ui/KitFonts.h"
#include "Velmora/ui/KitGeometry.h"
#include "Velmora/ui/OneLineText.h"
#include "Velmora/ui/SystemColors.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {

constexpr int padX = 8;
constexpr int padY = 3;
constexpr int spacing = 5;
constexpr qreal iconPoints = 9;
constexpr qreal strokeWidth = 0.5;

std::function<QDateTime()> &testClock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

QDateTime now()
{
    return testClock() ? testClock()() : QDateTime::currentDateTime();
}

QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}

} // namespace

VLOfflineBanner::VLOfflineBanner(
    const QString &title, const std::optional<QDateTime> &since, const QString &tail, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_since(since)
    , m_tail(tail)
{
    setObjectName(QStringLiteral("vlOfflineBanner"));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(padX, padY, padX, padY);
    row->setSpacing(spacing);

    m_icon = new VLGlyph(
        QStringLiteral("wifi.slash"), iconPoints,
        [](bool dark) {
            return VLInk(VLInkLevel::secondary).resolve(dark).value_or(VLSystemColor::primary(dark, 0.5));
        },
        this);
    m_icon->setObjectName(QStringLiteral("vlOfflineIcon"));
    m_text = new VLOneLineText(VLKitFonts::system(VLKitFonts::TextStyle::Caption2), this);
    m_text->setObjectName(QStringLiteral("vlOfflineText"));
    m_text->setLeadWeight(QFont::DemiBold);
    m_text->setInk([](bool dark) { return VLSystemColor::label(dark); });
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 1, Qt::AlignVCenter);

    // The stamp changes with the day, and today's copy loses its date at midnight.
    m_tick.setInterval(60 * 1000);
    connect(&m_tick, &QTimer::timeout, this, &VLOfflineBanner::refresh);

    vlFollowLook(this);
    refresh();
}

VLOfflineBanner::VLOfflineBanner(const std::optional<QDateTime> &since, QWidget *parent)
    : VLOfflineBanner(VLOffline::t(QStringLiteral("title")), since, VLOffline::t(QStringLiteral("tail")), parent)
{ }

QString VLOfflineBanner::stamp(const QDateTime &date)
{
    return VLOffline::stamp(date, now());
}

void VLOfflineBanner::setClockForTesting(std::function<QDateTime()> clock)
{
    testClock() = std::move(clock);
}

void VLOfflineBanner::refresh()
{
    const QDateTime at = now();
    m_text->setText(QStringLiteral(" · ") + VLOffline::line(m_since, m_tail, at), m_title);
    QString help = VLOffline::t(QStringLiteral("help"));
    if (m_since && m_since->isValid())
        help += u' ' + VLOffline::t(QStringLiteral("since")) + u' ' + VLOffline::stamp(*m_since, at);
    setToolTip(help);
    setAccessibleName(m_text->text());
}

void VLOfflineBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor orange = VLSystemColor::orange(VLEnvironment::isDark(this));
    const QRectF area(rect());
    painter.fillPath(VLKit::continuousRect(area, area.height() / 2), withAlpha(orange, 0.1));
    const VLKit::InsetShape edge = VLKit::strokeInside(area, area.height() / 2, strokeWidth);
    painter.setPen(QPen(withAlpha(orange, 0.22), strokeWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(VLKit::continuousRect(edge.rect, edge.radius));
}

void VLOfflineBanner::showEvent(QShowEvent *)
{
    refresh();
    m_tick.start();
}

void VLOfflineBanner::hideEvent(QHideEvent *)
{
    m_tick.stop();
}
