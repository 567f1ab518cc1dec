/*
 * Supplies the pairing panel's words and the small decisions behind it, as functions that keep no
 * state between calls. A text set is picked by language and handed to the status function, which
 * turns the latest loaded state and a time into one line and a flag. The search for a new phone
 * compares a load's list with ids from an earlier load, which the caller has to keep.
 */
#include "Velmora/devices/Pair.h"

#include "platform/QrCode.h"

#include <cmath>

using namespace Qt::StringLiterals;

QString VLPairText::blocked(qint64 minutes) const
{
    // The fragments carry their own spaces, since none are added here: 3 in English ends in "wait
    // 3 min".
    return m_blockedBefore + QString::number(minutes) + m_blockedAfter;
}

VLPairText VLPairText::of(const QString &lang)
{
    VLPairText t;
    if (lang == u"en"_s) {
        t.title = u"Connect phone"_s;
        t.connected = u"Connected"_s;
        t.allow = u"Allow"_s;
        t.allowWhy = u"Opens entry for phones on this network"_s;
        t.newCode = u"New code"_s;
        t.address = u"Address"_s;
        t.code = u"Code"_s;
        t.phones = u"Connected phones"_s;
        t.waiting = u"Waiting for the phone: point its camera at the QR"_s;
        t.closed = u"Entry is closed. Press Allow"_s;
        t.noNet = u"The Mac is offline: connect to Wi-Fi"_s;
        t.wrong = u"The code did not match. Scan the QR again"_s;
        t.core = u"Waiting for the app…"_s;
        t.left = u"Code valid for"_s;
        t.m_blockedBefore = u"Too many wrong attempts: wait "_s;
        t.m_blockedAfter = u" min"_s;
    } else if (lang == u"id"_s) {
        t.title = u"Hubungkan ponsel"_s;
        t.connected = u"Terhubung"_s;
        t.allow = u"Izinkan"_s;
        t.allowWhy = u"Membuka akses ponsel di jaringan ini"_s;
        t.newCode = u"Kode baru"_s;
        t.address = u"Alamat"_s;
        t.code = u"Kode"_s;
        t.phones = u"Ponsel terhubung"_s;
        t.waiting = u"Menunggu ponsel: arahkan kamera ke QR"_s;
        t.closed = u"Akses tertutup. Tekan Izinkan"_s;
        t.noNet = u"Mac tidak terhubung: sambungkan Wi-Fi"_s;
        t.wrong = u"Kode tidak cocok. Pindai QR lagi"_s;
        t.core = u"Menunggu aplikasi…"_s;
        t.left = u"Kode berlaku"_s;
        t.m_blockedBefore = u"Terlalu banyak percobaan: tunggu "_s;
        t.m_blockedAfter = u" menit"_s;
    } else {
        t.title = u"Подключить телефон"_s;
        t.connected = u"Подключено"_s;
        t.allow = u"Разрешить"_s;
        t.allowWhy = u"Откроет вход для телефонов в этой сети"_s;
        t.newCode = u"Новый код"_s;
        t.address = u"Адрес"_s;
        t.code = u"Код"_s;
        t.phones = u"Подключённые телефоны"_s;
        t.waiting = u"Жду телефон: наведи камеру на QR"_s;
        t.closed = u"Вход закрыт. Нажми «Разрешить»"_s;
        t.noNet = u"Мак не в сети: подключи Wi-Fi"_s;
        t.wrong = u"Код не подошёл. Отсканируй QR ещё раз"_s;
        t.core = u"Жду программу…"_s;
        t.left = u"Код действует"_s;
        t.m_blockedBefore = u"Много неверных попыток: подожди "_s;
        t.m_blockedAfter = u" мин"_s;
    }
    return t;
}

QString VLPair::clock(qint64 seconds)
{
    // Clamped before the split, because the remainder of a negative number would print its own
    // minus sign. 125 gives 2:05 and 3725 gives 62:05.
    seconds = std::max<qint64>(seconds, 0);
    return QString::number(seconds / 60) + u':' + QString::number(seconds % 60).rightJustified(2, u'0');
}

std::optional<VLPairPhone> VLPair::fresh(const std::optional<QSet<QString>> &known, const QList<VLPairPhone> &now)
{
    // An absent set means there is no earlier load to compare with, so phones paired long ago are
    // not taken for new. An empty set differs: then any phone is new.
    if (!known)
        return std::nullopt;
    for (auto it = now.crbegin(); it != now.crend(); ++it) {
        if (!known->contains(it->id))
            return *it;
    }
    return std::nullopt;
}

// The order of the checks decides which message wins when several apply: a block, for example, is
// shown even while the Mac has no address.
VLPair::Status VLPair::status(const std::optional<VLPairData> &data, const VLPairText &text, const QDateTime &now)
{
    if (!data)
        return { text.core, false };
    if (!data->on)
        return { text.closed, false };
    if (data->blockedUntil && *data->blockedUntil > now) {
        // Rounded up so that the wait is not understated: 61 s left gives 2 minutes, and 1 ms left
        // still gives 1, never 0.
        const double minutes = std::ceil(double(now.msecsTo(*data->blockedUntil)) / 1000.0 / 60.0);
        return { text.blocked(qint64(minutes)), false };
    }
    if (!data->addr)
        return { text.noNet, false };
    if (data->tries < 1)
        return { text.waiting, true };
    return { text.wrong, false };
}

std::optional<QImage> VLPair::qr(const QString &text)
{
    return VLQrCode::image(text, 12);
}
