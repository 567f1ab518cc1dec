#include "Velmora/core/IsoDate.h"

#include <QRegularExpression>

namespace {

// The whole text, never a prefix: "$" would also match before a final line feed.
const QRegularExpression &form()
{
    static const QRegularExpression pattern(QStringLiteral("\\A([0-9]{4}-[0-9]{2}-[0-9]{2})T([0-9]{2}:[0-9]{2}:[0-9]{2}"
                                                           ")(?:\\.([0-9]{1,9}))?(Z|[+-][0-9]{2}:[0-9]{2})\\z"));
    return pattern;
}

std::optional<QDateTime> read(const QString &text, bool fraction, VLIsoDate::Zone zone)
{
    const QRegularExpressionMatch match = form().match(text);
    if (!match.hasMatch() || match.hasCaptured(3) != fraction)
        return std::nullopt;
    const QString offset = match.captured(4);
    if (offset != QLatin1String("Z") && zone == VLIsoDate::Zone::utcOnly)
        return std::nullopt;

    // The date and time fields are read as they are written: a local reading could fall into a
    // daylight-saving gap.
    const QDate day = QDate::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd"));
    QTime time = QTime::fromString(match.captured(2), QStringLiteral("HH:mm:ss"));
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    // ".25" is 250 ms: the digits are read as the first three places of a fraction.
    if (fraction)
        time = time.addMSecs(QString(match.captured(3) + QStringLiteral("00")).left(3).toInt());

    int seconds = 0;
    if (offset != QLatin1String("Z")) {
        const int hours = offset.mid(1, 2).toInt();
        const int minutes = offset.mid(4, 2).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        seconds = (hours * 60 + minutes) * 60 * (offset.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    return QDateTime(day, time, Qt::UTC).addSecs(-seconds);
}

} // namespace

namespace VLIsoDate {

std::optional<QDateTime> parse(const QString &text, Zone zone)
{
    return read(text, false, zone);
}

std::optional<QDateTime> parseFractional(const QString &text, Zone zone)
{
    return read(text, true, zone);
}

} // namespace VLIsoDate
