#pragma once

#include "Velmora/operations/Economy.h"

#include <QString>
#include <QUrl>

#include <optional>

// What a suite app shows of the savings summary: the words in Russian, English and Indonesian,
// the money, count and percent texts, and the address of the savings module's board page.
namespace VLEconomy {

struct Words {
    QString saving;
    QString tokens;
    QString perDay;
    QString collecting;
    QString spend;
    QString old;
    QString perTask;
    QString perDayLong;
    QString tasks;
    QString since;
    QString services;
    QString day;
    QString week;
    QString month;
    QString left;

    bool operator==(const Words &other) const = default;
};

// Chosen by the code's first two characters: "en" English, "id" Indonesian, anything else Russian.
const Words &words(const QString &language);

// Dollars with "." as the separator whatever the locale: "$0.50", "$12", "$151".
QString usd(double amount);
// A short token count: "950", "1.5K", "11K", "2.5M".
QString tokens(double count);
// A saving as a signed percent: a positive saving shows "−" (U+2212), a negative one "+".
QString pct(double saving);

// The board page: the summary's `url` when it has an http, https or file scheme, else the
// index.html beside the summary file when one is there.
std::optional<QUrl> pageURL(const std::optional<VLEconomySummary> &summary, const QString &file);

} // namespace VLEconomy
