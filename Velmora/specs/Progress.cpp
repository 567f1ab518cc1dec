#include "Velmora/specs/Progress.h"

#include "Velmora/core/Percent.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace VLProgress {

namespace {

// The shared suite, opened once for the process whichever thread asks first.
UserDefaults &suite()
{
    static UserDefaults &store = UserDefaults::suite(suiteName());
    return store;
}

// Writes the stores and posts the notices one after another, in the order of the writes.
QThreadPool &writer()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

bool counts(const VLSpecStage &stage)
{
    return stage.status != QLatin1String("postponed");
}

bool finished(const VLSpecStage &stage)
{
    return stage.status == QLatin1String("done") || stage.status == QLatin1String("review");
}

bool running(const VLSpecStage &stage)
{
    return stage.status == QLatin1String("working") || stage.status == QLatin1String("verify");
}

// A year of minutes. A figure beyond it comes from a damaged file or a clock far off, not from a
// plan, and the clock time it would name says nothing; held to it, the minutes also stay far from
// the edge of 64 bits when they are turned into seconds.
constexpr qint64 longestEstimate = 365LL * 24 * 60;

} // namespace

QString key()
{
    return QStringLiteral("vl.hundredths");
}

QString changed()
{
    return QStringLiteral("app.orlin.velmora.hundredths.changed");
}

QString suiteName()
{
    return QStringLiteral("app.orlin.velmora.shared");
}

bool hundredths()
{
    if (const std::optional<bool> shared = suite().boolean(key()))
        return *shared;
    return UserDefaults::standard().boolean(key()).value_or(true);
}

void setHundredths(bool on)
{
    UserDefaults &shared = suite();
    UserDefaults &own = UserDefaults::standard();
    shared.set(key(), on);
    own.set(key(), on);
    // Another process rereads the file when it hears the notice, so the notice waits for the disk;
    // the disk is no work for the calling (main) thread.
    writer().start([&shared, &own] {
        shared.synchronize();
        own.synchronize();
        QCoreApplication *app = QCoreApplication::instance();
        if (!app) {
            Notifications::shared().post(changed());
            return;
        }
        QMetaObject::invokeMethod(
            app, [] { Notifications::shared().post(changed()); }, Qt::QueuedConnection);
    });
}

void waitForWrites()
{
    writer().waitForDone();
    if (QCoreApplication *app = QCoreApplication::instance())
        QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
}

QString percent(double value, bool hundredths)
{
    // The one cut of the core: to hundredths with room for the binary fraction, so 29 of 50 shows
    // 58.00 and not 57.99; whole percent is the whole part of that.
    const double cut = VLPercent::floorHundredths(value);
    if (hundredths)
        return QString::asprintf("%.2f%%", cut);
    return QString::number(qint64(std::floor(cut))) + QLatin1Char('%');
}

double exact(const QList<VLSpecStage> &stages, qint64 fallback)
{
    qint64 counted = 0;
    qint64 done = 0;
    for (const VLSpecStage &stage : stages) {
        if (!counts(stage))
            continue;
        ++counted;
        if (finished(stage))
            ++done;
    }
    if (counted == 0)
        return double(fallback);
    // Multiplied first and not snapped: 2 of 3 is 66.666…, which the text then cuts to 66.66.
    const double c = double(done) * 100.0 / double(counted);
    return std::round(c) == double(fallback) ? c : double(fallback);
}

double exact(const VLSpec &card)
{
    if (card.light == QLatin1String("green"))
        return 100;
    return exact(card.stages, card.percent);
}

std::optional<qint64> etaMinutes(const QList<VLSpecStage> &stages, const QDateTime &now)
{
    QList<qint64> durations;
    QList<const VLSpecStage *> left;
    for (const VLSpecStage &stage : stages) {
        if (stage.minutes && *stage.minutes >= 1)
            durations.append(*stage.minutes);
        if (running(stage) || stage.status == QLatin1String("queued"))
            left.append(&stage);
    }
    if (durations.isEmpty() || left.isEmpty())
        return std::nullopt;
    std::sort(durations.begin(), durations.end());
    const double typical = double(durations.at(durations.size() / 2));
    double sum = 0;
    for (const VLSpecStage *stage : std::as_const(left)) {
        if (running(*stage) && stage->created) {
            const double spent = double(stage->created->msecsTo(now)) / 60000.0;
            sum += std::max(typical - spent, 1.0);
        } else {
            sum += typical;
        }
    }
    // Tested before it is converted: a sum past 64 bits has no integer to become.
    const double minutes = std::round(sum);
    if (!(minutes <= double(longestEstimate)))
        return std::nullopt;
    return std::max<qint64>(qint64(minutes), 1);
}

QString eta(std::optional<qint64> minutes, const QDateTime &now, bool russian)
{
    if (!minutes || *minutes > longestEstimate || *minutes < -longestEstimate)
        return QStringLiteral("—");
    const qint64 n = *minutes;
    const QString unit = russian ? QStringLiteral(" мин") : QStringLiteral(" min");
    QString duration;
    if (n < 60)
        duration = QString::number(n) + unit;
    else
        duration = QString::number(n / 60) + (russian ? QStringLiteral(" ч ") : QStringLiteral(" h "))
            + QString::number(n % 60) + unit;
    const QString clock = now.addSecs(n * 60).toLocalTime().toString(QStringLiteral("HH:mm"));
    if (russian)
        return QStringLiteral("≈ осталось ") + duration + QStringLiteral(" · к ") + clock;
    return QStringLiteral("≈ ") + duration + QStringLiteral(" left · by ") + clock;
}

QString eta(const QList<VLSpecStage> &stages, const QDateTime &now, bool russian)
{
    return eta(etaMinutes(stages, now), now, russian);
}

} // namespace VLProgress
