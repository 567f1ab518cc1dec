#include "Velmora/ui/OfflineBanner.h"

#include "Velmora/core/Offline.h"
#include "Velmora/ui/Capsule.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Glyph.h"
#include "Velmora/ui/KitFonts.h"
#include "Velmora/ui/OneLineText.h"
#include "Velmora/ui/SystemColors.h"

#include <QHBoxLayout>

namespace {

constexpr int spacing = 5;

VLViewClock &viewClock()
{
    static VLViewClock clock;
    return clock;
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

    QHBoxLayout *row = VLCapsule::row(this, spacing);

    m_icon = new VLGlyph(QStringLiteral("wifi.slash"), VLCapsule::iconPoints, &VLCapsule::secondaryInk, this);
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
    return VLOffline::stamp(date, viewClock().now());
}

void VLOfflineBanner::setClockForTesting(std::function<QDateTime()> clock)
{
    viewClock().setForTesting(std::move(clock));
}

void VLOfflineBanner::refresh()
{
    const QDateTime at = viewClock().now();
    m_text->setText(QStringLiteral(" · ") + VLOffline::line(m_since, m_tail, at), m_title);
    QString help = VLOffline::t(QStringLiteral("help"));
    if (m_since && m_since->isValid())
        help += u' ' + VLOffline::t(QStringLiteral("since")) + u' ' + VLOffline::stamp(*m_since, at);
    setToolTip(help);
    setAccessibleName(m_text->text());
}

void VLOfflineBanner::paintEvent(QPaintEvent *)
{
    VLCapsule::paint(this, VLSystemColor::orange(VLEnvironment::isDark(this)), 0.1);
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

// The banner's meta-object code is built here rather than in the library's collected moc file,
// which every program of the library links: a program that shows no banner then carries neither
// it nor the online state that it follows.
#include "moc_OfflineBanner.cpp"
