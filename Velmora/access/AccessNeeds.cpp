/*
 * Keeps the tables of which app needs which permissions and why, and answers lookups in them by
 * bundle identifier. A question for a reason goes from the bundle to its row, then to the row's
 * own text for that kind, and falls back to the general text of the kind when either step finds
 * nothing. The tables are function-local statics, built at the first call and handed out by const
 * reference, so callers share them and must not expect to alter them.
 */
#include "Velmora/access/AccessNeeds.h"

#include "Velmora/access/AccessTexts.h"
#include "platform/Bundle.h"

#include <QFileInfo>

namespace {

using K = VLAccessKind;
using Reasons = QHash<QString, QHash<QString, QString>>;

// Builds one language map. The three arguments have the same type, so swapping two of them
// compiles and shows the wrong language. The keys "ru" and "en" must stay as spelled, since
// reason() falls back to exactly these codes.
QHash<QString, QString> texts(const QString &ru, const QString &en, const QString &id)
{
    return { { QStringLiteral("ru"), ru }, { QStringLiteral("en"), en }, { QStringLiteral("id"), id } };
}

} // namespace

// Picks the app's own text for the kind if the row has one, else the general text. Within the own
// texts the order is the requested language, then English, then Russian: asking for "de" in a row
// filled by texts() finds no "de" and returns the "en" text.
QString VLAccessNeed::reason(VLAccessKind kind, const QString &language) const
{
    // The bare name why is the row's own map, keyed by the kind's raw value. A key that is
    // misspelled in a table raises no error; the lookup just misses and the general text appears
    // instead.
    const auto entry = why.constFind(VLAccess::rawValue(kind));
    // The end check has to come first, since the entry is dereferenced after it. The qualified
    // VLAccess::why is the general text function, which the member of the same name would
    // otherwise hide.
    if (entry == why.constEnd() || entry->isEmpty())
        return VLAccess::why(kind);
    // Presence of the key decides, not its content: an empty string stored under the requested
    // language is returned as it is and stops the search.
    for (const QString &code : { language, QStringLiteral("en"), QStringLiteral("ru") }) {
        const auto text = entry->constFind(code);
        if (text != entry->constEnd())
            return *text;
    }
    // Reached when an own entry holds neither the requested language nor "en" nor "ru". Entries
    // made by texts() carry both fallbacks, so they return inside the loop.
    return VLAccess::why(kind);
}

namespace VLAccess {

// A row gives the bundle identifier, the display name, the kinds and the app's own reasons; an
// empty last field means the general texts apply to its kinds. Keep identifiers unique, because
// need() stops at the first match and a second row would be unreachable through it. When adding an
// own reason, list its kind in the row as well: reason() does not consult the kinds list, so a
// mismatch between the two goes unnoticed.
const QList<VLAccessNeed> &macNeeds()
{
    // Initialised once, even if several threads make the first call together, and unchanged
    // afterwards, so the returned reference stays valid until static destruction at exit.
    static const QList<VLAccessNeed> rows {
        { QStringLiteral("app.orlin.agent"), QStringLiteral("Агент среды"), { K::fullDisk }, {} },
        { QStringLiteral("app.orlin.os"), QStringLiteral("Rodor Орлина"),
            { K::localNetwork, K::notifications, K::camera }, {} },
        { QStringLiteral("app.orlin.dralen"), QStringLiteral("Дрален"), { K::accessibility, K::screen, K::automation },
            {
                { QStringLiteral("accessibility"),
                    texts(QStringLiteral("горячие клавиши Дралена из любого места"),
                        QStringLiteral("Dralen hotkeys from anywhere"),
                        QStringLiteral("tombol pintas Dralen dari mana saja")) },
            } },
        { QStringLiteral("app.orlin.zeyn"), QStringLiteral("Зейн"), { K::microphone, K::screen, K::automation },
            {
                { QStringLiteral("microphone"),
                    texts(QStringLiteral("голос для Зейна (диктовка заданий)"),
                        QStringLiteral("voice for Zeyn (dictating tasks)"),
                        QStringLiteral("suara untuk Zeyn (mendikte tugas)")) },
                { QStringLiteral("automation"),
                    texts(QStringLiteral("закрывать симуляторы и окна после проверки задач"),
                        QStringLiteral("close simulators and windows after checking tasks"),
                        QStringLiteral("menutup simulator dan jendela setelah memeriksa tugas")) },
            } },
        { QStringLiteral("app.orlin.korvid"), QStringLiteral("Корвид"), { K::localNetwork, K::notifications },
            {
                { QStringLiteral("localNetwork"),
                    texts(QStringLiteral("находить телефоны в Wi-Fi и ставить на них сборки"),
                        QStringLiteral("find phones on Wi-Fi and install builds on them"),
                        QStringLiteral("menemukan ponsel di Wi-Fi dan memasang build")) },
                { QStringLiteral("notifications"),
                    texts(QStringLiteral("«сборка установлена» и «ошибка» без открытого окна"),
                        QStringLiteral("“build installed” and “error” without an open window"),
                        QStringLiteral("“build terpasang” dan “galat” tanpa jendela terbuka")) },
            } },
        { QStringLiteral("app.semmic"), QStringLiteral("Семмик"), { K::fullDisk, K::automation },
            {
                { QStringLiteral("fullDisk"),
                    texts(QStringLiteral("видеть галочки разрешений у других программ"),
                        QStringLiteral("see other apps' permission switches"),
                        QStringLiteral("melihat sakelar izin aplikasi lain")) },
            } },
        { QStringLiteral("app.sweepo"), QStringLiteral("Свипо"),
            { K::fullDisk, K::automation, K::localNetwork, K::notifications }, {} },
        { QStringLiteral("app.orlin.bulwen"), QStringLiteral("Бульвен"), { K::fullDisk }, {} },
        { QStringLiteral("app.orlin.lorven"), QStringLiteral("Лорвен"), { K::accessibility, K::screen }, {} },
        { QStringLiteral("app.orlin.zandor"), QStringLiteral("Зандор"),
            { K::accessibility, K::screen, K::localNetwork }, {} },
        { QStringLiteral("app.orlin.mirrel"), QStringLiteral("Миррель"), { K::accessibility }, {} },
        { QStringLiteral("app.orlin.pevra"), QStringLiteral("Певра"),
            { K::camera, K::microphone, K::automation, K::notifications, K::accessibility },
            {
                { QStringLiteral("camera"),
                    texts(QStringLiteral("зеркало в вырезе, только по нажатию"),
                        QStringLiteral("a mirror in the notch, only when you turn it on"),
                        QStringLiteral("cermin di notch, hanya saat dinyalakan")) },
                { QStringLiteral("microphone"),
                    texts(QStringLiteral("сказать задачу голосом"), QStringLiteral("dictate a task"),
                        QStringLiteral("mendikte tugas")) },
                { QStringLiteral("automation"),
                    texts(QStringLiteral("музыка в Spotify и Apple Music"),
                        QStringLiteral("music in Spotify and Apple Music"),
                        QStringLiteral("musik di Spotify dan Apple Music")) },
                { QStringLiteral("notifications"),
                    texts(QStringLiteral("одно предупреждение, если вырез заняла чужая программа"),
                        QStringLiteral("one warning if another app takes the notch"),
                        QStringLiteral("satu peringatan jika aplikasi lain memakai notch")) },
                { QStringLiteral("accessibility"),
                    texts(QStringLiteral("свои значки громкости и яркости"),
                        QStringLiteral("your own volume and brightness marks"),
                        QStringLiteral("tanda volume dan kecerahan sendiri")) },
            } },
        { QStringLiteral("app.orlin.webbo"), QStringLiteral("Веббо"), { K::localNetwork, K::camera }, {} },
        { QStringLiteral("app.orlin.hestor"), QStringLiteral("Хестор"), { K::automation, K::notifications }, {} },
        { QStringLiteral("app.orlin.parcelo"), QStringLiteral("Тосслайн"), { K::automation }, {} },
        { QStringLiteral("app.orlin.ulmar"), QStringLiteral("Ульмар"), { K::automation }, {} },
        { QStringLiteral("app.orlin.vessa"), QStringLiteral("Весса"), { K::automation }, {} },
        { QStringLiteral("app.orlin.orvane"), QStringLiteral("Орван"), { K::automation }, {} },
        { QStringLiteral("app.orlin.kimbu"), QStringLiteral("Кимбу"), { K::automation }, {} },
        { QStringLiteral("app.orlin.celna"), QStringLiteral("Цельна"), { K::microphone }, {} },
        { QStringLiteral("app.orlin.wendle"), QStringLiteral("Вендл"), { K::microphone }, {} },
        { QStringLiteral("app.orlin.sorrin"), QStringLiteral("Соррин"), { K::microphone }, {} },
        { QStringLiteral("app.orlin.brakka"), QStringLiteral("Brakka"), { K::microphone }, {} },
        { QStringLiteral("app.orlin.tilvo"), QStringLiteral("Тильво"), { K::camera, K::microphone }, {} },
        { QStringLiteral("app.orlin.ombrel"), QStringLiteral("Омбрель"), { K::localNetwork, K::notifications }, {} },
        { QStringLiteral("app.orlin.gaugen"), QStringLiteral("Гауген"), { K::localNetwork }, {} },
        { QStringLiteral("app.orlin.replix"), QStringLiteral("Репликс"), { K::localNetwork, K::notifications }, {} },
        { QStringLiteral("app.orlin.fendra"), QStringLiteral("Фендра"), { K::localNetwork, K::notifications }, {} },
        { QStringLiteral("app.orlin.talvo"), QStringLiteral("Тальво"), { K::localNetwork, K::notifications }, {} },
        { QStringLiteral("app.orlin.plaxo"), QStringLiteral("Плаксо"), { K::localNetwork }, {} },
        { QStringLiteral("app.orlin.volten"), QStringLiteral("Вольтен"), { K::notifications }, {} },
        { QStringLiteral("app.orlin.harlo"), QStringLiteral("Харло"), { K::notifications }, {} },
        { QStringLiteral("app.orlin.zorbex"), QStringLiteral("Зорбекс"), { K::notifications }, {} },
        { QStringLiteral("app.orlin.mellic"), QStringLiteral("Меллик"), { K::notifications }, {} },
        { QStringLiteral("app.orlin.scanto"), QStringLiteral("Сканто"), { K::notifications }, {} },
        { QStringLiteral("app.orlin.quorra"), QStringLiteral("Куорра"), { K::notifications }, {} },
    };
    return rows;
}

// Returns the Mac table itself, not a copy. need() reads macNeeds() directly, so pointing this
// function at another table would leave need(), kinds() and reason() answering from the Mac rows.
const QList<VLAccessNeed> &needs()
{
    return macNeeds();
}

// Kept apart from the Mac table because the same identifiers occur in both with different kinds:
// "app.orlin.os" has localNetwork, notifications and camera there, but notifications and camera
// here. need() does not search these rows, so kinds("app.orlin.os") gives the three Mac kinds.
// Code that wants the phone's needs has to walk this list itself.
const QList<VLAccessNeed> &phoneNeeds()
{
    static const QList<VLAccessNeed> rows {
        { QStringLiteral("app.orlin.os"), QStringLiteral("Rodor (телефон)"), { K::notifications, K::camera },
            {
                { QStringLiteral("camera"),
                    texts(QStringLiteral("QR-код Мака, чтобы подключить телефон"),
                        QStringLiteral("the Mac's QR code to pair the phone"),
                        QStringLiteral("kode QR Mac untuk menghubungkan ponsel")) },
            } },
        { QStringLiteral("app.orlin.webbo"), QStringLiteral("Веббо (телефон)"), { K::camera, K::localNetwork }, {} },
    };
    return rows;
}

// Maps a kind's raw value to its texts by language code, in full sentences, unlike the short
// phrases of the rows above. Four kinds have an entry; a lookup for another, such as "fullDisk",
// finds nothing, so callers must be ready for a missing key. need() and VLAccessNeed::reason() do
// not read this table.
const QHash<QString, QHash<QString, QString>> &plistTexts()
{
    static const Reasons table {
        { QStringLiteral("localNetwork"),
            texts(QStringLiteral("Чтобы находить твои телефоны и Маки в домашней Wi-Fi."),
                QStringLiteral("To find your phones and Macs on your home Wi-Fi."),
                QStringLiteral("Untuk menemukan ponsel dan Mac kamu di Wi-Fi rumah.")) },
        { QStringLiteral("microphone"),
            texts(QStringLiteral("Чтобы слышать твой голос: диктовка и голосовые команды."),
                QStringLiteral("To hear your voice: dictation and voice commands."),
                QStringLiteral("Untuk mendengar suaramu: dikte dan perintah suara.")) },
        { QStringLiteral("camera"),
            texts(QStringLiteral("Чтобы видеть камеру: QR-код телефона и видео."),
                QStringLiteral("To use the camera: phone QR code and video."),
                QStringLiteral("Untuk memakai kamera: kode QR ponsel dan video.")) },
        { QStringLiteral("automation"),
            texts(QStringLiteral("Чтобы управлять другими программами за тебя: открыть папку, закрыть симулятор."),
                QStringLiteral("To control other apps for you: open a folder, close a simulator."),
                QStringLiteral("Untuk mengendalikan aplikasi lain untukmu: membuka folder, menutup simulator.")) },
    };
    return table;
}

// Scans the Mac rows from the top with a case-sensitive comparison, so "App.Sweepo" does not find
// "app.sweepo". The match is returned by value, which keeps it independent of the table; Qt's
// implicit sharing makes that copy cheap. An unknown or empty identifier gives nothing.
std::optional<VLAccessNeed> need(const QString &bundle)
{
    for (const VLAccessNeed &row : macNeeds()) {
        if (row.bundle == bundle)
            return row;
    }
    return std::nullopt;
}

// Keeps the order written in the row. Since the table has no row without kinds, an empty list
// means that the bundle is unknown.
QList<VLAccessKind> kinds(const QString &bundle)
{
    const auto row = need(bundle);
    // The empty list needs its type spelled out, because a bare pair of braces cannot be an
    // operand of the conditional operator.
    return row ? row->kinds : QList<VLAccessKind> {};
}

// Resolves in two steps: without a bundle, or with one that has no row, the general text is used;
// otherwise the row decides, and it may still fall back to that same text. The language is asked
// for at each call and nothing is remembered here. The kind is not checked against the row's list,
// so asking about a kind the app does not need still yields a text.
QString reason(VLAccessKind kind, const std::optional<QString> &bundle)
{
    if (bundle) {
        if (const auto row = need(*bundle))
            return row->reason(kind, language());
    }
    return why(kind);
}

bool isApp()
{
    // The app says so itself: its bundle path is the executable's folder, which carries no
    // ".app" extension on Linux. A real bundle location ending in "app" counts as well.
    const Bundle &bundle = Bundle::main();
    // Without an identifier the answer is no, whatever the flag or the path says, so this test
    // must stay ahead of the other two.
    if (bundle.identifier.isEmpty())
        return false;
    // The suffix is taken from the path's text after the last dot, without touching the disk:
    // "/Applications/Name.app" gives "app" and counts, while "Name.APP" does not, and a trailing
    // slash leaves an empty file name and so no suffix.
    return bundle.app || QFileInfo(bundle.path).suffix() == QLatin1String("app");
}

} // namespace VLAccess
