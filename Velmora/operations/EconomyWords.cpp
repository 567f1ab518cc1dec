/*
 * Turns a loaded savings summary into the text a suite app displays and into the address of its
 * board page. The status line and the detail lines each pick a word table by language, then join
 * its words with figures formatted by usd(), tokens() and pct(). Larger figures pass through
 * nearest(), which keeps wild values inside 64 bits on the way to whole digits. Nothing is
 * remembered between calls except the constant word tables, so the calls can come in any order.
 */
#include "Velmora/operations/EconomyWords.h"

#include <QFileInfo>

#include <cmath>
#include <limits>

namespace {

// The nearest whole number, halves away from zero; nothing is 0, and what lies beyond the 64-bit
// range is held at its ends.
qint64 nearest(double x)
{
    if (std::isnan(x))
        return 0;
    const double r = std::round(x);
    // 2^63 is exact as a double but the largest qint64 is not, so the upper test is `>=`; -2^63
    // itself still fits, so the lower test is `<`. Converting a double outside the range would be
    // undefined.
    constexpr double past = 9223372036854775808.0; // 2^63
    if (r >= past)
        return std::numeric_limits<qint64>::max();
    if (r < -past)
        return std::numeric_limits<qint64>::min();
    return qint64(r);
}

const QString dot = QStringLiteral(" · ");
const QString arrow = QStringLiteral(" → ");
const QString minus = QStringLiteral("−");

} // namespace

namespace VLEconomy {

const Words &words(const QString &language)
{
    // The texts are matched to the fields of Words by position. A field added or moved there must
    // be added or moved in all three tables, and since every field is a QString the compiler
    // cannot notice a swap.
    static const Words ru { QStringLiteral("Экономия"), QStringLiteral("Токены"), QStringLiteral("/день"),
        QStringLiteral("копим данные"), QStringLiteral("расходы"), QStringLiteral("данные старые"),
        QStringLiteral("На задачу"), QStringLiteral("В день"), QStringLiteral("Задач"), QStringLiteral("«после» с"),
        QStringLiteral("Платные сервисы"), QStringLiteral("сегодня"), QStringLiteral("неделя"), QStringLiteral("месяц"),
        QStringLiteral("осталось") };
    static const Words en { QStringLiteral("Savings"), QStringLiteral("Tokens"), QStringLiteral("/day"),
        QStringLiteral("collecting data"), QStringLiteral("spend"), QStringLiteral("data is old"),
        QStringLiteral("Per task"), QStringLiteral("Per day"), QStringLiteral("Tasks"), QStringLiteral("after since"),
        QStringLiteral("Paid services"), QStringLiteral("today"), QStringLiteral("week"), QStringLiteral("month"),
        QStringLiteral("left") };
    static const Words id { QStringLiteral("Hemat"), QStringLiteral("Token"), QStringLiteral("/hari"),
        QStringLiteral("mengumpulkan data"), QStringLiteral("biaya"), QStringLiteral("data lama"),
        QStringLiteral("Per tugas"), QStringLiteral("Per hari"), QStringLiteral("Tugas"),
        QStringLiteral("sesudah sejak"), QStringLiteral("Layanan berbayar"), QStringLiteral("hari ini"),
        QStringLiteral("minggu"), QStringLiteral("bulan"), QStringLiteral("sisa") };
    // The match is case-sensitive: "en-US" gives English, while "EN" or an empty code gets the
    // Russian table.
    const QString code = language.left(2);
    if (code == QLatin1String("en"))
        return en;
    if (code == QLatin1String("id"))
        return id;
    return ru;
}

QString usd(double amount)
{
    // Not `amount < 0`: a NaN must become 0 too.
    const double x = amount >= 0 ? amount : 0;
    // The band is chosen before rounding, so 9.999 still prints with cents, as "$10.00".
    if (x < 10)
        return QString::asprintf("$%.2f", x);
    if (x < 100)
        return QString::asprintf("$%.0f", x);
    return QLatin1Char('$') + QString::number(nearest(x));
}

QString tokens(double count)
{
    // Largest unit first, so the first size that the count reaches wins. 11200 gives q = 11.2 and
    // "11K"; 2000 gives "2.0", which loses its ".0" and becomes "2K".
    static const struct {
        double size;
        QChar letter;
    } steps[] = { { 1e9, QLatin1Char('B') }, { 1e6, QLatin1Char('M') }, { 1e3, QLatin1Char('K') } };
    for (const auto &step : steps) {
        if (count < step.size)
            continue;
        const double q = count / step.size;
        if (q < 10)
            return QString::asprintf("%.1f", q).remove(QLatin1String(".0")) + step.letter;
        return QString::number(nearest(q)) + step.letter;
    }
    // Counts below 1000 end up here, and so do negative ones, which show as 0.
    return QString::number(std::max<qint64>(nearest(count), 0));
}

QString pct(double saving)
{
    const qint64 r = nearest(std::fabs(saving));
    // Testing the rounded figure keeps a sign off zero: 0.4 and -0.4 both give "0%".
    if (r == 0)
        return QStringLiteral("0%");
    return QString(saving > 0 ? minus : QStringLiteral("+")) + QString::number(r) + QLatin1Char('%');
}

std::optional<QUrl> pageURL(const std::optional<VLEconomySummary> &summary, const QString &file)
{
    // An address that is missing, invalid or of another scheme is no error; control falls through
    // to the index.html lookup.
    if (summary && summary->url) {
        const QUrl url(*summary->url, QUrl::StrictMode);
        // Only a web or file address opens; any other scheme counts as none.
        const QString scheme = url.scheme().toLower();
        if (url.isValid()
            && (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("file")))
            return url;
    }
    const QString index = QFileInfo(file).path() + QStringLiteral("/index.html");
    if (!QFileInfo::exists(index))
        return std::nullopt;
    return QUrl::fromLocalFile(index);
}

} // namespace VLEconomy

QString VLEconomySummary::line(const QString &language, double now) const
{
    const VLEconomy::Words &w = VLEconomy::words(language);
    QStringList parts;
    if (ready()) {
        // The wording carries the direction, so the figure is absolute: 35 reads "Savings −35%",
        // -12 reads "Tokens +12%".
        const double p = savedPct();
        const QString r = QString::number(nearest(std::fabs(p)));
        if (p >= 0)
            parts << w.saving + QLatin1Char(' ') + minus + r + QLatin1Char('%');
        else
            parts << w.tokens + QStringLiteral(" +") + r + QLatin1Char('%');
        // usd() turns negative amounts into 0, so the sign is written here and the amount is
        // passed as absolute. Going from $2.00 to $0.50 a day reads "$1.50/day"; the reverse reads
        // "+$1.50/day".
        const double d = before.usdPerDay - after.usdPerDay;
        parts << QString(d < 0 ? QStringLiteral("+") : QString()) + VLEconomy::usd(std::fabs(d)) + w.perDay;
    } else {
        // With one task after the change this reads "Savings: collecting data (1/3)".
        parts << w.saving + QStringLiteral(": ") + w.collecting + QStringLiteral(" (") + QString::number(after.tasks)
                + QLatin1Char('/') + QString::number(VLEconomy::minTasks) + QLatin1Char(')');
    }
    parts << w.spend + QLatin1Char(' ') + VLEconomy::usd(spend.day);
    if (const QStringList names = low(); !names.isEmpty())
        parts << QStringLiteral("💳 ") + names.join(QStringLiteral(", "));
    if (stale(now))
        parts << w.old;
    return parts.join(dot);
}

// Unlike line(), this prints the before and after figures even when ready() is false, and it says
// nothing about old data.
QStringList VLEconomySummary::details(const QString &language) const
{
    using VLEconomy::tokens;
    using VLEconomy::usd;
    const VLEconomy::Words &w = VLEconomy::words(language);
    QStringList lines;
    lines << w.perTask + QStringLiteral(": ") + tokens(before.tokensPerTask) + arrow + tokens(after.tokensPerTask)
            + QStringLiteral(" (") + VLEconomy::pct(savedPct()) + QLatin1Char(')') + dot + usd(before.usdPerTask)
            + arrow + usd(after.usdPerTask);
    lines << w.perDayLong + QStringLiteral(": ") + tokens(before.tokensPerDay) + arrow + tokens(after.tokensPerDay)
            + QStringLiteral(" (") + VLEconomy::pct(savedDayPct()) + QLatin1Char(')') + dot + usd(before.usdPerDay)
            + arrow + usd(after.usdPerDay);
    QString tasks
        = w.tasks + QStringLiteral(": ") + QString::number(before.tasks) + arrow + QString::number(after.tasks);
    if (since)
        tasks += dot + w.since + QLatin1Char(' ') + *since;
    lines << tasks;
    lines << w.services + QStringLiteral(": ") + usd(spend.day) + QLatin1Char(' ') + w.day + dot + usd(spend.week)
            + QLatin1Char(' ') + w.week + dot + usd(spend.month) + QLatin1Char(' ') + w.month;
    for (const VLEconomyService &service : spend.services) {
        const bool low = service.low.value_or(false);
        // A service with neither a remaining amount nor a low mark gets no line. One marked low
        // without an amount still does, with a dash in the amount's place.
        if (!service.left && !low)
            continue;
        lines << QString(low ? QStringLiteral("💳") : QStringLiteral("•")) + QLatin1Char(' ') + service.name
                + QStringLiteral(": ") + w.left + QLatin1Char(' ') + service.left.value_or(QStringLiteral("—"));
    }
    return lines;
}
