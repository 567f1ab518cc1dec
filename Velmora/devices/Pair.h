#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// One phone paired with this Mac, as the host app reports it.
struct VLPairPhone {
    QString id; // stays the same for a pairing across loads
    QString name;
    QString detail; // short text at the right end of the phone's row

    friend bool operator==(const VLPairPhone &, const VLPairPhone &) = default;
};

// The pairing state as the host app sees it at one moment.
struct VLPairData {
    bool on = false; // entry for phones is open
    std::optional<QString> addr; // the Mac's address on the local network; absent when offline
    QString link; // what the QR code encodes
    QString code;
    QDateTime expires; // when the code stops being valid
    QList<VLPairPhone> phones; // in the host's order
    qint64 tries = 0; // failed attempts against the current code
    std::optional<QDateTime> blockedUntil; // attempts are refused until then
    QString note; // an extra line under the status when not empty
    QStringList help; // troubleshooting lines for a long wait

    friend bool operator==(const VLPairData &, const VLPairData &) = default;
};

// Every text of the pairing panel in one language.
struct VLPairText {
    QString title;
    QString connected;
    QString allow;
    QString allowWhy;
    QString newCode;
    QString address;
    QString code;
    QString phones;
    QString waiting;
    QString closed;
    QString noNet;
    QString wrong;
    QString core;
    QString left;

    // The request to wait `minutes` whole minutes after too many wrong attempts.
    QString blocked(qint64 minutes) const;

    // "en" and "id" give their own sets; every other code, compared whole and case-sensitively,
    // gives Russian.
    static VLPairText of(const QString &lang);

private:
    QString m_blockedBefore;
    QString m_blockedAfter;
};

namespace VLPair {
struct Status {
    QString text;
    bool good = false; // only the waiting state is good
};

// Minutes and two-digit seconds of a remaining time, never below 0:00 and without an hour field.
QString clock(qint64 seconds);
// The newly paired phone: the last one in `now` whose id is not in `known`; nothing when `known`
// is absent.
std::optional<VLPairPhone> fresh(const std::optional<QSet<QString>> &known, const QList<VLPairPhone> &now);
// The status line for the state `data` at the time `now`.
Status status(const std::optional<VLPairData> &data, const VLPairText &text, const QDateTime &now);
// The QR code of `text`, 12 pixels a module; nothing when the text does not fit one.
std::optional<QImage> qr(const QString &text);
} // namespace VLPair
