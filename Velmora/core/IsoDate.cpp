#include "Velmora/core/IsoDate.h"

#include <QRegularExpression>

namespace {

// Reads the date and time fields as UTC: a local reading could fall into a daylight-saving gap.
std::optional<QDateTime> utc(const QString &text, int milliseconds)
{
    const QDate day = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11, 8), QStringLiteral("HH:mm:ss"));
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(day, time.addMSecs(milliseconds), Qt::UTC);
}

} // namespace

namespace VLIsoDate {

std::optional<QDateTime> parse(const QString &text)
{
    // Qt::ISODate alone would also take fractions and offsets.
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    return utc(text, 0);
}

std::optional<QDateTime> parseFractional(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.(\\d{1,9})Z$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // ".25" is 250 ms: the digits are read as the first three places of a fraction.
    const QString places = QString(match.captured(1) + QStringLiteral("00")).left(3);
    return utc(text, places.toInt());
}

} // namespace VLIsoDate
