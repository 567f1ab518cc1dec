/*
 * Finds interface texts by key in the current language and formats numbers and dates for it. The
 * language and the table of texts are each computed on first use, the language from the user's
 * preferences and the table from the rows below, and then kept for the whole process. A lookup
 * falls back from the current language to Russian and then to the key itself. Callers may replace
 * or extend the table and switch the language, and later lookups follow. Numbers go through ICU
 * and dates through Qt, both with either Russian or US English conventions.
 */
#include "Velmora/core/Strings.h"

#include "Velmora/core/AccessLanguage.h"
#include "platform/PreferredLanguages.h"

#include <QLocale>
#include <QMutex>

#include <unicode/unum.h>

#include <algorithm>
#include <optional>

namespace {

// The texts are UTF-8 literals. Both languages have to be filled in: a row without its English
// would store an empty text, which t() returns as found instead of falling back to Russian. If a
// key stands in two rows, the later one wins.
struct Row {
    const char *key;
    const char *ru;
    const char *en;
};

// The Russian and English tables share their keys; this is their order.
constexpr Row builtIn[] = {
    { "look.presets", "Пресеты", "Presets" },
    { "look.custom", "Свой", "Custom" },
    { "look.hue", "Оттенок", "Hue" },
    { "look.glass", "Прозрачность фона", "Background transparency" },
    { "look.tint", "Окраска фона", "Background tint" },
    { "look.theme", "Тема", "Theme" },
    { "look.system", "Как в системе", "System" },
    { "look.light", "Светлая", "Light" },
    { "look.dark", "Тёмная", "Dark" },
    { "look.together", "Вместе со всей средой", "Together with all apps" },
    { "look.together.note", "Тема меняется сразу во всех программах. Выключите — у этой программы будет свой вид.",
        "The theme changes in every app at once. Turn off to give this app its own look." },
    { "look.tab.image", "Фон", "Backdrop" },
    { "look.undo", "Откатить", "Undo" },
    { "look.title.panel", "Оформление", "Appearance" },
    { "look.gear", "Оформление всей среды", "Appearance of the whole environment" },
    { "look.mine", "Мои", "Mine" },
    { "look.mine.save", "Сохранить как мой пресет", "Save as my preset" },
    { "look.mine.name", "Название", "Name" },
    { "look.mine.empty", "Настрой всё как нравится и сохрани — пресет появится здесь и на телефоне.",
        "Set everything up and save it: the preset appears here and on the phone." },
    { "look.mine.del", "Удалить", "Delete" },
    { "look.own.accent", "Свой акцент", "Own accent" },
    { "look.own.bg", "Свой фон", "Own background" },
    { "look.own.ink", "Свой текст", "Own text" },
    { "look.own.off", "Убрать", "Remove" },
    { "look.own.fixed", "Цвет чуть сдвинут, чтобы читался", "Colour shifted slightly to stay readable" },
    { "look.own.ratio", "Контраст текста", "Text contrast" },
    { "look.auto", "По времени", "By time" },
    { "look.font", "Шрифт", "Font" },
    { "look.working", "Индикатор «Работает»", "“Working” indicator" },
    { "look.image.none", "Без картинки", "No picture" },
    { "look.image.pick", "Своя из файла…", "From file…" },
    { "look.image.gen", "Сгенерировать", "Generate" },
    { "look.image.prompt", "Опиши фон: «море на рассвете»", "Describe it: “sea at dawn”" },
    { "look.image.blur", "Размытие", "Blur" },
    { "look.image.veil", "Затемнение под текст", "Dim under text" },
    { "look.image.note", "Текст сам подстраивается под любую картинку.", "Text adapts to any picture by itself." },
    { "look.image.notool", "Нет инструмента генерации на этом Маке.", "No generation tool on this Mac." },
    { "look.image.fail", "Не удалось нарисовать картинку. Проверьте связь и остаток на счёте сервиса картинок.",
        "Could not generate the picture. Check the connection and the image service’s remaining balance." },
    { "look.image.wait", "Рисую…", "Drawing…" },
    { "look.image.badfile", "Этот файл не открывается как картинка.", "This file does not open as a picture." },
    { "look.note", "Текст остаётся чётким: прозрачным становится только фон.",
        "Text stays crisp: only the background becomes transparent." },
    { "look.reset", "Как было", "Reset" },
    { "look.own", "Свой", "Custom" },
    { "look.title", "Оформление", "Appearance" },
    { "look.main", "Основные", "Main" },
    { "look.tab.themes", "Темы", "Themes" },
    { "look.tab.color", "Цвет", "Color" },
    { "look.tab.text", "Текст", "Text" },
    { "look.tab.shape", "Форма", "Shape" },
    { "look.accent", "Акцент", "Accent" },
    { "look.text", "Размер текста", "Text size" },
    { "look.contrast", "Контраст", "Contrast" },
    { "look.radius", "Скругления", "Corners" },
    { "look.density", "Плотность", "Density" },
    { "look.compact", "Плотно", "Compact" },
    { "look.normal", "Обычно", "Normal" },
    { "look.roomy", "Просторно", "Roomy" },
    { "look.preview", "Пример", "Preview" },
    { "look.pv.title", "Пример окна", "Sample window" },
    { "look.pv.body", "Обычный текст в программе", "Regular text in the app" },
    { "look.pv.dim", "подпись · 5,9 ГБ", "caption · 5.9 GB" },
    { "look.pv.button", "Кнопка", "Button" },
    { "look.pv.second", "Ещё", "More" },
    { "look.pv.toggle", "Переключатель", "Switch" },
    { "look.text.note", "Меняется текст во всём окне, а не только здесь.",
        "Changes text in the whole window, not just here." },
    { "look.contrast.note", "Чётче подписи и обводка, меньше прозрачности.",
        "Crisper captions and borders, less transparency." },
    { "about.version", "Версия", "Version" },
    { "about.velmora", "Сделано на основе «Вельмора»", "Built on «Velmora»" },
    { "about.title", "О программе", "About" },
    { "settings.title", "Настройки", "Settings" },
    { "common.quit", "Выйти", "Quit" },
    { "common.open", "Открыть", "Open" },
    { "common.copy", "Копировать", "Copy" },
    { "common.copied", "Скопировано", "Copied" },
    { "common.cancel", "Отмена", "Cancel" },
    { "common.ok", "Готово", "Done" },
    { "common.error", "Ошибка", "Error" },
    { "common.settings", "Настройки…", "Settings…" },
    { "menu.look", "Вид…", "Appearance…" },
    { "menu.look.hint", "Тема, прозрачность, цвет", "Theme, transparency, color" },
    { "menu.search", "Найти программу", "Find an app" },
    { "menu.search.empty", "Ничего не найдено", "Nothing found" },
    { "onboarding.skip", "Пропустить", "Skip" },
    { "onboarding.next", "Дальше", "Next" },
    { "onboarding.start", "Начать", "Start" },
    { "signal.excellent", "отличный", "excellent" },
    { "signal.good", "хороший", "good" },
    { "signal.fair", "средний", "fair" },
    { "signal.weak", "слабый", "weak" },
    { "modules.title", "Модули", "Modules" },
    { "modules.empty", "У модулей нет настроек.", "Modules have no settings." },
};

// Covers only some of the keys. The others fall back to Russian, not English: with the language
// id, look.hue gives "Оттенок". That language is never picked from the preferences and has to be
// set through setLanguage().
constexpr std::pair<const char *, const char *> indonesian[] = {
    { "modules.title", "Modul" },
    { "modules.empty", "Modul tidak punya pengaturan." },
    { "look.reset", "Atur ulang" },
    { "common.error", "Kesalahan" },
    { "menu.look", "Tampilan…" },
    { "menu.look.hint", "Tema, transparansi, warna" },
    { "menu.search", "Cari program" },
    { "menu.search.empty", "Tidak ada" },
};

VL::Table builtInTable()
{
    VL::Table table;
    auto &ru = table[QStringLiteral("ru")];
    auto &en = table[QStringLiteral("en")];
    for (const Row &row : builtIn) {
        const QString key = QString::fromUtf8(row.key);
        ru.insert(key, QString::fromUtf8(row.ru));
        en.insert(key, QString::fromUtf8(row.en));
    }
    auto &id = table[QStringLiteral("id")];
    for (const auto &[key, text] : indonesian)
        id.insert(QString::fromUtf8(key), QString::fromUtf8(text));
    return table;
}

// Only the first preference counts, so a list of de, ru gives English. The prefix test accepts ru
// as well as ru-RU, and an empty list means Russian.
QString firstLanguage()
{
    const QStringList preferred = PreferredLanguages::list();
    if (preferred.isEmpty() || preferred.first().startsWith(QLatin1String("ru")))
        return QStringLiteral("ru");
    return QStringLiteral("en");
}

// The first computation of each value is guarded so that threads reading at once agree;
// later reads and writes belong to the main thread.
QMutex &initLock()
{
    // Not recursive: code that holds it must not call tables() or language(), which take it
    // themselves.
    static QMutex lock;
    return lock;
}

// Empty until the language is first asked for or set. This and storedTable() do no locking, so the
// caller must hold initLock().
std::optional<QString> &storedLanguage()
{
    static std::optional<QString> value;
    return value;
}

std::optional<VL::Table> &storedTable()
{
    static std::optional<VL::Table> value;
    return value;
}

// The lock covers only the filling. The reference is used after it is released, and setTable() and
// resetForTesting() change the very object it points to, so do not keep it across those calls.
VL::Table &tables()
{
    QMutexLocker locker(&initLock());
    if (!storedTable())
        storedTable() = builtInTable();
    return *storedTable();
}

// An exact comparison: ru-RU, id or any other code gets the English form, so 1234.5 is written
// 1,234.5 for Indonesian too.
const char *formatLocale(const QString &language)
{
    return language == QLatin1String("ru") ? "ru_RU" : "en_US";
}

const char *formatLocale()
{
    return formatLocale(VL::language());
}

std::optional<QString> icuNumber(double value, int digits, const char *locale)
{
    // ICU calls return at once when handed a status that already holds a failure, so it must start
    // out as success.
    UErrorCode status = U_ZERO_ERROR;
    UNumberFormat *format = unum_open(UNUM_DECIMAL, nullptr, 0, locale, nullptr, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    // With no minimum, trailing zeros vanish: at two digits 5.90 gives 5.9 and 5.0 gives 5. ICU
    // rounds halves to even by default, so 2.5 with no digits becomes 2.
    unum_setAttribute(format, UNUM_MIN_FRACTION_DIGITS, 0);
    unum_setAttribute(format, UNUM_MAX_FRACTION_DIGITS, digits);
    unum_setAttribute(format, UNUM_GROUPING_USED, 1);
    // Room for the longest whole part of a double: 309 digits and 102 group separators make 411
    // units. A longer result would set a failing status and end in nothing.
    UChar buffer[512];
    const int32_t length = unum_formatDouble(format, value, buffer, 512, nullptr, &status);
    // Closed before the status is checked, so that the failing path releases the formatter too.
    unum_close(format);
    if (U_FAILURE(status) || length <= 0)
        return std::nullopt;
    // The length is passed along, so no terminator is needed, and the text is copied out of the
    // local buffer. UChar and QChar are both 16 bits wide.
    return QString(reinterpret_cast<const QChar *>(buffer), length);
}

} // namespace

namespace VL {

QString t(const QString &key)
{
    const Table &all = tables();
    // A language the table does not know is no error; the lookup simply goes on to Russian, just
    // as for a single missing key.
    const auto current = all.constFind(language());
    if (current != all.constEnd()) {
        const auto text = current->constFind(key);
        if (text != current->constEnd())
            return *text;
    }
    const auto russian = all.constFind(QStringLiteral("ru"));
    if (russian != all.constEnd()) {
        const auto text = russian->constFind(key);
        if (text != russian->constEnd())
            return *text;
    }
    // Reached when Russian lacks the key as well, or when setTable() put in a table without
    // Russian. The key then shows up in the interface, which makes a missing text easy to spot.
    return key;
}

QString language()
{
    QMutexLocker locker(&initLock());
    if (!storedLanguage())
        storedLanguage() = firstLanguage();
    return *storedLanguage();
}

void setLanguage(const QString &code)
{
    {
        // The inner block ends the lock before VLAccess is called, so code reached from there can
        // ask for language() without waiting on itself.
        QMutexLocker locker(&initLock());
        storedLanguage() = code;
    }
    VLAccess::setLanguage(code);
}

// Returned by value: changing the result leaves the lookups alone until it is handed to
// setTable(), which also makes it a way to save the texts and restore them.
Table table()
{
    return tables();
}

// Replaces everything, the built-in rows included. Since the stored table is then filled, tables()
// does not build them again until resetForTesting().
void setTable(const Table &table)
{
    QMutexLocker locker(&initLock());
    storedTable() = table;
}

void add(const Table &more)
{
    // Fetching the table first makes sure the built-in texts are in place, so the additions land
    // on top of them. A key that already exists gets the new text, and a language not seen before
    // is created by the subscript below.
    Table &all = tables();
    for (auto language = more.constBegin(); language != more.constEnd(); ++language) {
        auto &texts = all[language.key()];
        for (auto text = language->constBegin(); text != language->constEnd(); ++text)
            texts.insert(text.key(), text.value());
    }
}

QString num(double value, int digits)
{
    return num(value, digits, language());
}

QString num(double value, int digits, const QString &language)
{
    // A negative count becomes 0, so -1 gives a whole number.
    digits = std::clamp(digits, 0, 340);
    // The fallback ignores both the digit count and the language: it writes the shortest form that
    // reads back as the same double, always with a point.
    QString text = icuNumber(value, digits, formatLocale(language))
                       .value_or(QString::number(value, 'g', QLocale::FloatingPointShortest));
    // ICU groups Russian digits with a no-break space, and some locales use the narrow one. Both
    // become ordinary spaces, so 1234567.891 at two digits reads 1 234 567,89 and matches text
    // typed with the space bar.
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    text.replace(QChar(0x202F), QLatin1Char(' '));
    return text;
}

QString date(const QDateTime &when, bool time)
{
    const QLocale locale(QString::fromLatin1(formatLocale()));
    // The day-first pattern is fixed for both locales, so English shows 31.12.2030 too. The moment
    // is converted to the system's time zone first, which can shift the day: 23:30 UTC falls on
    // the next date in a zone two hours ahead.
    return locale.toString(
        when.toLocalTime(), time ? QStringLiteral("dd.MM.yyyy HH:mm") : QStringLiteral("dd.MM.yyyy"));
}

// Empties both values so that the next read computes them afresh, picking up changed preferences
// and dropping added texts. The code last passed to VLAccess stays as it is.
void resetForTesting()
{
    QMutexLocker locker(&initLock());
    storedLanguage().reset();
    storedTable().reset();
}

} // namespace VL
