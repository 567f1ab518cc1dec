/*
 * Serves the health views' short texts in Russian and English and holds the code of the current
 * language. The constant rows are turned once into a hash from language to key to text, and a
 * lookup tries the current language, then Russian, then gives back the key. The current language
 * is one optional for the whole process behind one mutex; it stays empty until somebody asks, and
 * setting or resetting it takes the same lock. Number formatting is handed the same language, so
 * texts and numbers follow one setting.
 */
#include "Velmora/operations/StatStrings.h"

#include "Velmora/core/Names.h"
#include "Velmora/core/Strings.h"

#include <QMutex>

#include <optional>

namespace {

// One text in both languages. The pointers refer to string literals, which live as long as the
// program, so nothing here is owned or freed. build() reads each one up to its terminating zero.
struct Row {
    const char16_t *key;
    const char16_t *ru;
    const char16_t *en;
};

// "%@" takes a number or a name, "%d" a speed, "%p" a percentage, "%e", "%s", "%b" and "%c" the
// studio's counts; the callers replace them. "Wi‑Fi" holds a non-breaking hyphen.
constexpr Row rows[] = {
    { u"stats.title", u"Состояние Мака", u"Mac status" },
    { u"stats.open", u"Подробно", u"Details" },
    { u"stats.launch", u"Запустить «Гауген»", u"Launch Gaugen" },
    { u"stats.ok", u"всё в порядке", u"all good" },
    { u"stats.attention", u"есть на что посмотреть", u"worth a look" },
    { u"stats.notrunning", u"Гауген не запущен", u"Gaugen is not running" },
    { u"stats.notinstalled", u"Гауген не установлен", u"Gaugen is not installed" },
    { u"stats.notrunning.short", u"Гауген выкл", u"Gaugen off" },
    { u"stats.notinstalled.short", u"нет Гаугена", u"no Gaugen" },
    { u"stats.nodata", u"нет данных", u"no data" },
    { u"stats.top", u"Больше всего нагружают", u"Top load" },
    { u"stats.cpu", u"Процессор", u"CPU" },
    { u"stats.temp", u"Температура", u"Temperature" },
    { u"stats.fan", u"Вентилятор", u"Fan" },
    { u"stats.memory", u"Память", u"Memory" },
    { u"stats.swap", u"Подкачка", u"Swap" },
    { u"stats.net", u"Сеть", u"Network" },
    { u"stats.battery", u"Батарея", u"Battery" },
    { u"stats.gpu", u"Видеокарта", u"GPU" },
    { u"stats.studio", u"Студия", u"Studio" },
    { u"stats.swap.ok", u"Подкачка %@ ГБ — это нормально, памяти хватает.", u"Swap %@ GB — fine, memory is enough." },
    { u"stats.swap.bad", u"Подкачка %@ ГБ: памяти не хватает, Мак использует диск — от этого тормозит.",
        u"Swap %@ GB: not enough memory, the Mac uses the disk — that is why it is slow." },
    { u"stats.swap.who", u"Больше всего занимает %@ — закройте, если не нужен.",
        u"Biggest user: %@ — close it if not needed." },
    { u"stats.temp.ok", u"Процессор %@ °C — прохладно, до 70° всё в порядке.",
        u"CPU %@ °C — cool, up to 70° is fine." },
    { u"stats.temp.warm",
        u"Процессор %@ °C — тепло, это нормально под нагрузкой; выше 90° Мак начнёт сбрасывать частоту.",
        u"CPU %@ °C — warm, normal under load; above 90° the Mac throttles." },
    { u"stats.temp.hot", u"Процессор %@ °C — горячо, Мак сбрасывает частоту от нагрева. Дайте ему остыть.",
        u"CPU %@ °C — hot, the Mac is throttling. Let it cool down." },
    { u"stats.fan.none", u"Вентиляторов нет.", u"No fans." },
    { u"stats.fan.quiet", u"Вентилятор тихий: %d об/мин (%p% от максимума).", u"Fan is quiet: %d rpm (%p% of max)." },
    { u"stats.fan.working", u"Вентилятор работает: %d об/мин (%p%). Шумит, потому что Мак греется.",
        u"Fan is working: %d rpm (%p%). Noisy because the Mac is warm." },
    { u"stats.fan.full", u"Вентилятор на полную: %d об/мин (%p%). Мак сильно греется.",
        u"Fan at full speed: %d rpm (%p%). The Mac is very hot." },
    { u"stats.fan.who", u"Греет больше всего: %@.", u"Heating most: %@." },
    { u"stats.pressure.ok", u"Давление памяти зелёное: Мак справляется, даже если занято много — это важнее процента.",
        u"Memory pressure green: the Mac copes, even if a lot is used." },
    { u"stats.pressure.warn",
        u"Давление памяти жёлтое: Мак сжимает память и начинает использовать диск. Закройте что-нибудь тяжёлое.",
        u"Memory pressure yellow: compressing and swapping. Close something heavy." },
    { u"stats.pressure.bad",
        u"Давление памяти красное: Мак задыхается, всё тормозит. Закройте эмуляторы и лишние сессии.",
        u"Memory pressure red: everything is slow. Close emulators and extra sessions." },
    { u"stats.cpu.ok", u"Процессор загружен на %@% — есть запас.", u"CPU at %@% — headroom left." },
    { u"stats.cpu.busy", u"Процессор загружен на %@% — всё занято, программы ждут друг друга.",
        u"CPU at %@% — fully busy, apps wait for each other." },
    { u"stats.battery.ac", u"Мак от сети.", u"On power." },
    { u"stats.battery.on", u"Мак на батарее, %@%.", u"On battery, %@%." },
    { u"stats.battery.studio", u"Мак на батарее (%@%), студия работает — подключите зарядку.",
        u"On battery (%@%) while the studio works — plug in." },
    { u"stats.gpu.line", u"Загрузка видеокарты. Кто именно грузит — macOS без прав администратора не отдаёт.",
        u"GPU load. macOS does not tell which app without admin rights." },
    { u"stats.net.line", u"Приём и отдача сейчас (Wi‑Fi, Ethernet, модем).", u"Download and upload right now." },
    { u"stats.studio.line", u"Эмуляторов %e, симуляторов %s, сборок %b, Claude %c.",
        u"Emulators %e, simulators %s, builds %b, Claude %c." },
};

// A static inside the function is made on the first call, so the lock is ready even for a caller
// that runs while other globals are still being initialised.
QMutex &languageLock()
{
    static QMutex lock;
    return lock;
}

// Empty means "not worked out yet". The bare reference carries no protection of its own: hold
// languageLock() for as long as it is used.
std::optional<QString> &storedLanguage()
{
    static std::optional<QString> value;
    return value;
}

// Each row goes into both languages, which keeps their key sets equal. insert() replaces, so if a
// key stood twice in the rows, the later text would win.
VLStatStrings::Table build()
{
    VLStatStrings::Table table;
    auto &ru = table[QStringLiteral("ru")];
    auto &en = table[QStringLiteral("en")];
    for (const Row &row : rows) {
        const QString key = QString::fromUtf16(row.key);
        ru.insert(key, QString::fromUtf16(row.ru));
        en.insert(key, QString::fromUtf16(row.en));
    }
    return table;
}

} // namespace

namespace VLStatStrings {

// Returns a copy, so the caller's text stays valid when another thread changes the language after
// the lock is released.
QString language()
{
    QMutexLocker locker(&languageLock());
    // The test and the assignment share one lock, so the preference is worked out once even if two
    // threads ask together. The mutex is not recursive: prefersRussian() must not lead back into
    // language().
    if (!storedLanguage())
        storedLanguage() = VLName::prefersRussian() ? QStringLiteral("ru") : QStringLiteral("en");
    return *storedLanguage();
}

// Takes the code as it is, even one without texts. From then on the optional holds a value, so the
// system preference is not consulted again until a reset.
void setLanguage(const QString &code)
{
    QMutexLocker locker(&languageLock());
    storedLanguage() = code;
}

void resetLanguageForTesting()
{
    QMutexLocker locker(&languageLock());
    storedLanguage().reset();
}

// Initialising a local static is thread-safe, and the table is constant afterwards, so readers
// need no lock and may keep references into it.
const Table &table()
{
    static const Table texts = build();
    return texts;
}

// With "id" the first pass finds no texts for the language and moves on, and the second finds the
// Russian text. An unknown key comes back unchanged, so it shows up as its own name instead of a
// blank.
QString t(const QString &key)
{
    const Table &all = table();
    for (const QString &code : { language(), QStringLiteral("ru") }) {
        const auto texts = all.constFind(code);
        if (texts == all.constEnd())
            continue;
        const auto text = texts->constFind(key);
        if (text != texts->constEnd())
            return *text;
    }
    return key;
}

// The language is asked for on each call, so a change applies from the next number on; texts
// already made keep their old format.
QString num(double value, int digits)
{
    return VL::num(value, digits, language());
}

} // namespace VLStatStrings
