/*
 * Turns a savings summary into menu entries: a status line coloured by its tone, then a row that
 * opens the page when pageURL finds one. The same `now` goes to the line and the tone, so both
 * describe one moment. Nothing is kept between calls.
 */
#include "Velmora/operations/views/EconomyMenu.h"

#include "Velmora/operations/EconomyWords.h"

namespace {

VLMenuTone menuTone(VLEconomySummary::Tone tone)
{
    switch (tone) {
    case VLEconomySummary::Tone::good:
        return VLMenuTone::green;
    case VLEconomySummary::Tone::warn:
        return VLMenuTone::yellow;
    case VLEconomySummary::Tone::bad:
        return VLMenuTone::red;
    case VLEconomySummary::Tone::idle:
        break;
    }
    return VLMenuTone::gray;
}

// Matches by prefix, so "en-US" counts as English; a language that is neither "en" nor "id" gets
// Russian.
QString openTitle(const QString &language)
{
    if (language.startsWith(QLatin1String("en")))
        return QStringLiteral("Open Thrifta");
    if (language.startsWith(QLatin1String("id")))
        return QStringLiteral("Buka Thrifta");
    return QStringLiteral("Открыть Трифту");
}

} // namespace

namespace VLEconomy {

VLMenuEntries menuEntries(const QString &language, const std::optional<VLEconomySummary> &summary, double now,
    const std::function<void(const QUrl &)> &open)
{
    VLMenuEntries entries;
    if (!summary)
        return entries;
    entries.push_back(VLMenuEntry::info(summary->line(language, now), menuTone(summary->tone(now)),
        QStringLiteral("chart.line.downtrend.xyaxis"), true));
    if (const std::optional<QUrl> page = pageURL(summary, file())) {
        VLMenuRow row;
        row.id = QStringLiteral("economy.open");
        row.title = openTitle(language);
        row.symbol = QStringLiteral("arrow.up.right.square");
        row.enabled = true;
        row.keepOpen = false;
        // The row can outlive this call, so the callback and the address are captured by value. An
        // empty callback makes the click do nothing.
        row.run = [open, url = *page] {
            if (open)
                open(url);
        };
        entries.push_back(VLMenuEntry::action(row));
    }
    return entries;
}

} // namespace VLEconomy
