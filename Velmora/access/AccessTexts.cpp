/*
 * Supplies the interface wording for the permissions screens from one hand-written list, in which
 * a row holds a key with its Russian, English and Indonesian text. On first use the list is turned
 * into one hash per language for lookup, and separately into a key list that keeps the written
 * order. Lookups go through t(), which starts with the current language and falls back step by
 * step until it returns the key itself. The helpers for kinds and states put a prefix before a raw
 * value and use the same lookup, so the keys in the list have to match those raw values exactly.
 */
#include "Velmora/access/AccessTexts.h"

namespace {

// One line of the text list. The rows are filled by position, so the order of the fields is the
// order in which the texts are written: two swapped languages would still compile and simply show
// up under the wrong code.
struct TextRow {
    // Plain ASCII, as it is read through QLatin1String later. It points to a string literal, which
    // lives as long as the program, so nobody has to free it.
    const char *key;
    QString ru;
    QString en;
    // The last field, so a row that leaves it out still compiles and gets an empty QString here.
    // t() would count that as a found text and show nothing instead of falling back to English, so
    // a row needs its three texts.
    QString id;
};

// The single source for both table() and textKeys(). It hands out a reference to a function-local
// static, which is built on the first call and lives on until the program exits, so callers may
// keep references to its rows.
const QList<TextRow> &rows()
{
    // Being local to the function, the list is ready whenever it is asked for, even from the
    // initialisation of a static in another source file, and C++ guarantees that concurrent first
    // calls build it once. A new text needs just a new row here; the hashes and the key list pick
    // it up by themselves.
    static const QList<TextRow> list {
        { "access.title", QStringLiteral("Доступы среды"), QStringLiteral("Environment permissions"),
            QStringLiteral("Izin lingkungan") },
        { "access.intro",
            QStringLiteral(
                "macOS спрашивает у каждой программы отдельно. Здесь всё в одном месте: что нужно, кому и дано ли уже. "
                "Каждый пункт — требование Apple, включается один раз на новом Маке, потом вопросов не будет."),
            QStringLiteral("macOS asks every app separately. Here it's one list: what is needed, by whom, and whether "
                           "it's already granted. Each item is an Apple requirement — switched on once on a new Mac, "
                           "no questions afterwards."),
            QStringLiteral("macOS bertanya ke setiap aplikasi secara terpisah. Di sini satu daftar: apa yang "
                           "dibutuhkan, oleh siapa, dan apakah sudah diberikan. Setiap butir adalah syarat Apple — "
                           "dinyalakan sekali di Mac baru, setelah itu tidak ada pertanyaan.") },
        { "access.agent", QStringLiteral("Агент среды"), QStringLiteral("Environment agent"),
            QStringLiteral("Agen lingkungan") },
        { "access.agent.text",
            QStringLiteral(
                "Единственная программа с «Полным доступом к диску». Рабочий стол, Документы, Загрузки, iCloud Drive и "
                "внешние диски все программы среды читают через него — и ни одна не спрашивает."),
            QStringLiteral("The only program with Full Disk Access. Desktop, Documents, Downloads, iCloud Drive and "
                           "external disks are read through it by every app — so none of them asks."),
            QStringLiteral("Satu-satunya program dengan Akses Disk Penuh. Desktop, Dokumen, Unduhan, iCloud Drive dan "
                           "disk eksternal dibaca lewat agen oleh semua aplikasi — jadi tak satu pun bertanya.") },
        { "access.agent.none", QStringLiteral("агент не поставлен"), QStringLiteral("agent not installed"),
            QStringLiteral("agen belum dipasang") },
        { "access.agent.down", QStringLiteral("агент не запущен"), QStringLiteral("agent not running"),
            QStringLiteral("agen tidak berjalan") },
        { "access.agent.nofda", QStringLiteral("дай агенту «Полный доступ к диску»: «+» → Программы → Orlin Agent"),
            QStringLiteral("give the agent Full Disk Access: “+” → Applications → Orlin Agent"),
            QStringLiteral("beri agen Akses Disk Penuh: “+” → Aplikasi → Orlin Agent") },
        { "access.agent.ok", QStringLiteral("работает, доступ есть"), QStringLiteral("running, access granted"),
            QStringLiteral("berjalan, akses ada") },
        { "access.agent.install", QStringLiteral("Поставить агента"), QStringLiteral("Install agent"),
            QStringLiteral("Pasang agen") },
        { "access.agent.restart", QStringLiteral("Перезапустить агента"), QStringLiteral("Restart agent"),
            QStringLiteral("Mulai ulang agen") },
        { "access.agent.how",
            QStringLiteral(
                "Открой настройку, затем перетащи Orlin Agent из Finder в список (кнопка «Показать в Finder») или "
                "нажми «+» → ⌘⇧G → ~/Applications → Orlin Agent. Включи переключатель и нажми «Проверить снова». Если "
                "статус не стал ✓ — выйди из системы и войди снова: агент получит собственные права."),
            QStringLiteral("Open the setting, then drag Orlin Agent from Finder into the list (“Show in Finder”) or "
                           "press “+” → ⌘⇧G → ~/Applications → Orlin Agent. Turn it on and press “Check again”. Still "
                           "✗ — log out and back in: the agent gets its own rights."),
            QStringLiteral("Buka pengaturan, lalu seret Orlin Agent dari Finder ke daftar (“Tampilkan di Finder”) atau "
                           "tekan “+” → ⌘⇧G → ~/Applications → Orlin Agent. Nyalakan dan tekan “Periksa lagi”. Masih ✗ "
                           "— keluar dan masuk lagi: agen mendapat haknya sendiri.") },
        { "access.agent.reveal", QStringLiteral("Показать в Finder"), QStringLiteral("Show in Finder"),
            QStringLiteral("Tampilkan di Finder") },
        { "access.open", QStringLiteral("Открыть настройку"), QStringLiteral("Open setting"),
            QStringLiteral("Buka pengaturan") },
        { "access.recheck", QStringLiteral("Проверить снова"), QStringLiteral("Check again"),
            QStringLiteral("Periksa lagi") },
        { "access.done", QStringLiteral("Готово"), QStringLiteral("Done"), QStringLiteral("Selesai") },
        { "access.for", QStringLiteral("для"), QStringLiteral("for"), QStringLiteral("untuk") },
        { "access.once", QStringLiteral("Это требование Apple — один раз."),
            QStringLiteral("Apple requirement — once."), QStringLiteral("Syarat Apple — sekali saja.") },
        { "access.noreport", QStringLiteral("программа ещё не запускалась с новой версией — статус неизвестен"),
            QStringLiteral("the app hasn't run with the new version yet — status unknown"),
            QStringLiteral("aplikasi belum dijalankan dengan versi baru — status tidak diketahui") },
        { "access.lan.note",
            QStringLiteral(
                "система заранее не показывает; при первом поиске телефона спросит один раз — нажми «Разрешить»"),
            QStringLiteral("macOS doesn't show it in advance; it asks once on the first phone search — press “Allow”"),
            QStringLiteral("macOS tidak menampilkannya lebih dulu; akan bertanya sekali saat pencarian ponsel pertama "
                           "— tekan “Izinkan”") },
        { "access.all", QStringLiteral("Все доступы на месте"), QStringLiteral("All permissions in place"),
            QStringLiteral("Semua izin sudah ada") },
        { "access.pending", QStringLiteral("Осталось включить: %d"), QStringLiteral("Left to enable: %d"),
            QStringLiteral("Tersisa untuk dinyalakan: %d") },
        { "access.checking", QStringLiteral("Проверяю…"), QStringLiteral("Checking…"), QStringLiteral("Memeriksa…") },
        { "access.s.granted", QStringLiteral("есть"), QStringLiteral("granted"), QStringLiteral("ada") },
        { "access.s.denied", QStringLiteral("запрещено"), QStringLiteral("denied"), QStringLiteral("ditolak") },
        { "access.s.notDetermined", QStringLiteral("не дано"), QStringLiteral("not granted"),
            QStringLiteral("belum diberikan") },
        { "access.s.unknown", QStringLiteral("неизвестно"), QStringLiteral("unknown"),
            QStringLiteral("tidak diketahui") },
        { "access.k.fullDisk", QStringLiteral("Полный доступ к диску"), QStringLiteral("Full Disk Access"),
            QStringLiteral("Akses Disk Penuh") },
        { "access.k.localNetwork", QStringLiteral("Локальная сеть"), QStringLiteral("Local Network"),
            QStringLiteral("Jaringan Lokal") },
        { "access.k.notifications", QStringLiteral("Уведомления"), QStringLiteral("Notifications"),
            QStringLiteral("Notifikasi") },
        { "access.k.accessibility", QStringLiteral("Универсальный доступ"), QStringLiteral("Accessibility"),
            QStringLiteral("Aksesibilitas") },
        { "access.k.screen", QStringLiteral("Запись экрана"), QStringLiteral("Screen Recording"),
            QStringLiteral("Perekaman Layar") },
        { "access.k.microphone", QStringLiteral("Микрофон"), QStringLiteral("Microphone"), QStringLiteral("Mikrofon") },
        { "access.k.camera", QStringLiteral("Камера"), QStringLiteral("Camera"), QStringLiteral("Kamera") },
        { "access.why.fullDisk", QStringLiteral("Рабочий стол, Документы, Загрузки для всех программ — через агента"),
            QStringLiteral("Desktop, Documents, Downloads for all apps — via the agent"),
            QStringLiteral("Desktop, Dokumen, Unduhan untuk semua aplikasi — lewat agen") },
        { "access.why.localNetwork", QStringLiteral("телефон находит Мак в домашней Wi-Fi"),
            QStringLiteral("the phone finds the Mac on home Wi-Fi"),
            QStringLiteral("ponsel menemukan Mac di Wi-Fi rumah") },
        { "access.why.notifications", QStringLiteral("«готово» и «ошибка» без открытого окна"),
            QStringLiteral("“done” and “error” without an open window"),
            QStringLiteral("“selesai” dan “galat” tanpa jendela terbuka") },
        { "access.why.accessibility", QStringLiteral("горячие клавиши и нажатия за тебя из любого места"),
            QStringLiteral("hotkeys and clicks for you from anywhere"),
            QStringLiteral("tombol pintas dan klik untukmu dari mana saja") },
        { "access.why.screen", QStringLiteral("снимки экранов для отчётов"), QStringLiteral("screenshots for reports"),
            QStringLiteral("tangkapan layar untuk laporan") },
        { "access.why.microphone", QStringLiteral("голос: диктовка и голосовые команды"),
            QStringLiteral("voice: dictation and voice commands"), QStringLiteral("suara: dikte dan perintah suara") },
        { "access.why.camera", QStringLiteral("QR-код телефона и видео"), QStringLiteral("phone QR code and video"),
            QStringLiteral("kode QR ponsel dan video") },
        { "access.k.automation", QStringLiteral("Автоматизация"), QStringLiteral("Automation"),
            QStringLiteral("Otomatisasi") },
        { "access.why.automation", QStringLiteral("управлять другими программами: открыть папку, закрыть симулятор"),
            QStringLiteral("control other apps: open a folder, close a simulator"),
            QStringLiteral("mengendalikan aplikasi lain: membuka folder, menutup simulator") },
        { "access.denied.note",
            QStringLiteral(
                "отказ при первом запуске — включи переключатель в Настройках (или «Спросить снова» в Семмике)"),
            QStringLiteral("denied on first launch — turn the switch on in Settings (or “Ask again” in Semmic)"),
            QStringLiteral(
                "ditolak saat pertama dibuka — nyalakan sakelarnya di Pengaturan (atau “Tanya lagi” di Semmic)") },
        { "first.title", QStringLiteral("Нужные доступы"), QStringLiteral("Permissions needed"),
            QStringLiteral("Izin yang dibutuhkan") },
        { "first.intro",
            QStringLiteral("«%@» спрашивает один раз, сейчас. На каждый вопрос macOS нажми «Разрешить». Передумаешь — "
                           "поменяешь в Настройках или в Семмике."),
            QStringLiteral("“%@” asks once, right now. Press “Allow” on each macOS question. Changed your mind — "
                           "switch it in Settings or in Semmic."),
            QStringLiteral("“%@” bertanya sekali, sekarang. Tekan “Izinkan” pada setiap pertanyaan macOS. Berubah "
                           "pikiran — ubah di Pengaturan atau di Semmic.") },
        { "first.asking", QStringLiteral("спрашиваю…"), QStringLiteral("asking…"), QStringLiteral("bertanya…") },
        { "first.lan.later", QStringLiteral("проверю при первом подключении телефона"),
            QStringLiteral("I'll check when a phone first connects"),
            QStringLiteral("akan kuperiksa saat ponsel pertama kali terhubung") },
        { "first.allow", QStringLiteral("Разрешить"), QStringLiteral("Allow"), QStringLiteral("Izinkan") },
        { "first.later", QStringLiteral("Позже"), QStringLiteral("Later"), QStringLiteral("Nanti") },
        { "first.done", QStringLiteral("Готово"), QStringLiteral("Done"), QStringLiteral("Selesai") },
        { "first.all", QStringLiteral("Всё на месте — можно работать"), QStringLiteral("All set — ready to work"),
            QStringLiteral("Semua siap — bisa bekerja") },
        { "first.fda.hint",
            QStringLiteral(
                "Путь к программе уже в буфере: в Настройках нажми «+», затем ⌘⇧G, ⌘V и Enter. Включение я увижу сам."),
            QStringLiteral("The app's path is on the clipboard: in Settings press “+”, then ⌘⇧G, ⌘V and Enter. I'll "
                           "notice when it's on."),
            QStringLiteral("Jalur aplikasi sudah di papan klip: di Pengaturan tekan “+”, lalu ⌘⇧G, ⌘V dan Enter. Aku "
                           "akan melihat saat sudah menyala.") },
        { "first.wait", QStringLiteral("жду включения в Настройках…"),
            QStringLiteral("waiting for the switch in Settings…"), QStringLiteral("menunggu sakelar di Pengaturan…") },
        { "first.restart", QStringLiteral("после включения macOS попросит перезапустить программу — соглашайся"),
            QStringLiteral("after you turn it on, macOS asks to restart the app — agree"),
            QStringLiteral("setelah dinyalakan, macOS meminta membuka ulang aplikasi — setujui") },
        { "settings.access", QStringLiteral("Доступы среды"), QStringLiteral("Environment permissions"),
            QStringLiteral("Izin lingkungan") },
        { "settings.access.hint", QStringLiteral("Разрешения macOS для всех программ среды — одним списком"),
            QStringLiteral("macOS permissions for all environment apps — one list"),
            QStringLiteral("Izin macOS untuk semua aplikasi lingkungan — satu daftar") },
    };
    return list;
}

} // namespace

namespace VLAccess {

// Turns the rows on their side: from one row with three languages to three dictionaries with one
// text per key. The work is done on the first call and later calls return the same object.
const TextTable &table()
{
    // The lambda is called on the spot, which lets the table be filled by a loop and still be
    // const afterwards. The static's initialisation runs once, so the loop does too.
    static const TextTable built = [] {
        TextTable out;
        for (const TextRow &row : rows()) {
            // Converted once per row and then shared by the three inserts, as QString copies share
            // their data.
            const QString key = QLatin1String(row.key);
            // operator[] creates the empty dictionary for the language at the first row and finds
            // it again at the later ones. insert() replaces an existing entry, so if a key were
            // written twice the later row would win. The row "access.done", for example, ends up
            // as "Готово" here, "Done" under "en" and "Selesai" under "id". A further language
            // needs a field in TextRow and an insert beside these.
            out[QStringLiteral("ru")].insert(key, row.ru);
            out[QStringLiteral("en")].insert(key, row.en);
            out[QStringLiteral("id")].insert(key, row.id);
        }
        return out;
    }();
    return built;
}

// Goes back to the rows rather than asking the finished table for its keys, because QHash keeps no
// order of its own. The list therefore starts with "access.title" and "access.intro", as written
// above.
const QStringList &textKeys()
{
    static const QStringList keys = [] {
        QStringList out;
        // Takes the keys as they come, without looking for duplicates: a key written twice would
        // stand twice in this list but once in each dictionary.
        for (const TextRow &row : rows())
            out << QLatin1String(row.key);
        return out;
    }();
    return keys;
}

// The lookup behind the other text functions. The language is asked for at each call, so a change
// applies to the next text fetched, while a label that was filled earlier keeps its words until
// someone sets them again. Placeholders such as "%d" come back untouched.
QString t(const QString &key)
{
    const TextTable &texts = table();
    // The order is the fallback order. With the language "fr", which has no dictionary, the first
    // round is skipped and the English text is returned. With "en" the same dictionary may be
    // tried twice, which costs a lookup for an unknown key and changes nothing in the result.
    for (const QString &language : { VLAccess::language(), QStringLiteral("en"), QStringLiteral("ru") }) {
        // constFind() rather than operator[], since the table is const and an unknown language
        // must not add an empty dictionary to it.
        const auto dictionary = texts.constFind(language);
        if (dictionary == texts.constEnd())
            continue;
        // The test is whether the key is present, not whether its text has any characters. That is
        // how a missing key is told apart from an empty text: the first moves on to the next
        // language, the second is returned.
        const auto text = dictionary->constFind(key);
        if (text != dictionary->constEnd())
            return *text;
    }
    // No dictionary has the key. Returning it keeps the label from being blank and shows on screen
    // which entry is missing; "access.foo" would appear as just that.
    return key;
}

// Builds the key from the kind's raw value, so the raw value "camera" leads to "access.k.camera"
// and in English to "Camera". A new kind needs a matching "access.k." row, or its users see the
// bare key.
QString title(VLAccessKind kind)
{
    return t(QStringLiteral("access.k.") + rawValue(kind));
}

// Works like title() with the "access.s." rows. The comparison is case-sensitive, so a raw value
// has to be spelled like the row's ending, as in "notDetermined".
QString stateText(VLAccessState state)
{
    return t(QStringLiteral("access.s.") + rawValue(state));
}

// Depends on the kind alone, so two apps that need the same kind get the same sentence. A new kind
// needs its row here as well as the one for title().
QString why(VLAccessKind kind)
{
    return t(QStringLiteral("access.why.") + rawValue(kind));
}

} // namespace VLAccess
