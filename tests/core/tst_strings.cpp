/*
 * Checks how keys turn into texts, how the first language is picked, and how numbers and dates are
 * written. Functions ending in _data supply rows of inputs with expected results, and the test of
 * the same name runs once per row: it selects a language, then compares what VL or VLAccess
 * returns. The chosen languages, the text tables and the list of preferred languages are state
 * shared by all tests, reached through free or static calls. For that reason init sets a known
 * starting point before each run and cleanup drops it afterwards. Expected texts are spelled out
 * here instead of being read from the tables, so a changed wording shows up as a failure.
 */
#include "Velmora/core/AccessLanguage.h"
#include "Velmora/core/Strings.h"
#include "platform/PreferredLanguages.h"

#include <QTest>
#include <QTimeZone>

namespace {

// One expected text for one key in one language. Plain pointers to string literals keep the type
// usable in a constexpr array, and the literals live as long as the program, so no row owns
// anything.
struct ScreenText {
    const char *key;
    const char *language;
    // Holds UTF-8 bytes, not characters: Cyrillic letters, quotes and the ellipsis take several
    // bytes each. It has to go through QString::fromUtf8 before a comparison; a Latin-1 conversion
    // would turn each of those bytes into a character of its own.
    const char *text;
};

// The texts that the screens, menus and panels show, letter for letter: typographic quotes,
// dashes and ellipsis characters included.
constexpr ScreenText screenText[] = {
    { "look.hue", "ru", "Оттенок" },
    { "look.hue", "en", "Hue" },
    { "look.glass", "ru", "Прозрачность фона" },
    { "look.glass", "en", "Background transparency" },
    { "look.tint", "ru", "Окраска фона" },
    { "look.tint", "en", "Background tint" },
    { "look.theme", "ru", "Тема" },
    { "look.theme", "en", "Theme" },
    { "look.system", "ru", "Как в системе" },
    { "look.system", "en", "System" },
    { "look.light", "ru", "Светлая" },
    { "look.light", "en", "Light" },
    { "look.dark", "ru", "Тёмная" },
    { "look.dark", "en", "Dark" },
    { "look.together", "ru", "Вместе со всей средой" },
    { "look.together", "en", "Together with all apps" },
    { "look.together.note", "ru",
        "Тема меняется сразу во всех программах. Выключите — у этой программы будет свой вид." },
    { "look.together.note", "en", "The theme changes in every app at once. Turn off to give this app its own look." },
    { "look.tab.image", "ru", "Фон" },
    { "look.tab.image", "en", "Backdrop" },
    { "look.undo", "ru", "Откатить" },
    { "look.undo", "en", "Undo" },
    { "look.title.panel", "ru", "Оформление" },
    { "look.title.panel", "en", "Appearance" },
    { "look.gear", "ru", "Оформление всей среды" },
    { "look.gear", "en", "Appearance of the whole environment" },
    { "look.mine", "ru", "Мои" },
    { "look.mine", "en", "Mine" },
    { "look.mine.save", "ru", "Сохранить как мой пресет" },
    { "look.mine.save", "en", "Save as my preset" },
    { "look.mine.name", "ru", "Название" },
    { "look.mine.name", "en", "Name" },
    { "look.mine.empty", "ru", "Настрой всё как нравится и сохрани — пресет появится здесь и на телефоне." },
    { "look.mine.empty", "en", "Set everything up and save it: the preset appears here and on the phone." },
    { "look.mine.del", "ru", "Удалить" },
    { "look.mine.del", "en", "Delete" },
    { "look.own.accent", "ru", "Свой акцент" },
    { "look.own.accent", "en", "Own accent" },
    { "look.own.bg", "ru", "Свой фон" },
    { "look.own.bg", "en", "Own background" },
    { "look.own.ink", "ru", "Свой текст" },
    { "look.own.ink", "en", "Own text" },
    { "look.own.off", "ru", "Убрать" },
    { "look.own.off", "en", "Remove" },
    { "look.own.fixed", "ru", "Цвет чуть сдвинут, чтобы читался" },
    { "look.own.fixed", "en", "Colour shifted slightly to stay readable" },
    { "look.own.ratio", "ru", "Контраст текста" },
    { "look.own.ratio", "en", "Text contrast" },
    { "look.auto", "ru", "По времени" },
    { "look.auto", "en", "By time" },
    { "look.font", "ru", "Шрифт" },
    { "look.font", "en", "Font" },
    { "look.working", "ru", "Индикатор «Работает»" },
    { "look.working", "en", "“Working” indicator" },
    { "look.image.none", "ru", "Без картинки" },
    { "look.image.none", "en", "No picture" },
    { "look.image.pick", "ru", "Своя из файла…" },
    { "look.image.pick", "en", "From file…" },
    { "look.image.gen", "ru", "Сгенерировать" },
    { "look.image.gen", "en", "Generate" },
    { "look.image.prompt", "ru", "Опиши фон: «море на рассвете»" },
    { "look.image.prompt", "en", "Describe it: “sea at dawn”" },
    { "look.image.blur", "ru", "Размытие" },
    { "look.image.blur", "en", "Blur" },
    { "look.image.veil", "ru", "Затемнение под текст" },
    { "look.image.veil", "en", "Dim under text" },
    { "look.image.note", "ru", "Текст сам подстраивается под любую картинку." },
    { "look.image.note", "en", "Text adapts to any picture by itself." },
    { "look.image.notool", "ru", "Нет инструмента генерации на этом Маке." },
    { "look.image.notool", "en", "No generation tool on this Mac." },
    { "look.image.wait", "ru", "Рисую…" },
    { "look.image.wait", "en", "Drawing…" },
    { "look.image.badfile", "ru", "Этот файл не открывается как картинка." },
    { "look.image.badfile", "en", "This file does not open as a picture." },
    { "look.note", "ru", "Текст остаётся чётким: прозрачным становится только фон." },
    { "look.note", "en", "Text stays crisp: only the background becomes transparent." },
    { "look.reset", "ru", "Как было" },
    { "look.reset", "en", "Reset" },
    { "look.reset", "id", "Atur ulang" },
    { "look.own", "ru", "Свой" },
    { "look.own", "en", "Custom" },
    { "look.title", "ru", "Оформление" },
    { "look.title", "en", "Appearance" },
    { "look.main", "ru", "Основные" },
    { "look.main", "en", "Main" },
    { "look.tab.themes", "ru", "Темы" },
    { "look.tab.themes", "en", "Themes" },
    { "look.tab.color", "ru", "Цвет" },
    { "look.tab.color", "en", "Color" },
    { "look.tab.text", "ru", "Текст" },
    { "look.tab.text", "en", "Text" },
    { "look.tab.shape", "ru", "Форма" },
    { "look.tab.shape", "en", "Shape" },
    { "look.accent", "ru", "Акцент" },
    { "look.accent", "en", "Accent" },
    { "look.text", "ru", "Размер текста" },
    { "look.text", "en", "Text size" },
    { "look.contrast", "ru", "Контраст" },
    { "look.contrast", "en", "Contrast" },
    { "look.radius", "ru", "Скругления" },
    { "look.radius", "en", "Corners" },
    { "look.density", "ru", "Плотность" },
    { "look.density", "en", "Density" },
    { "look.compact", "ru", "Плотно" },
    { "look.compact", "en", "Compact" },
    { "look.normal", "ru", "Обычно" },
    { "look.normal", "en", "Normal" },
    { "look.roomy", "ru", "Просторно" },
    { "look.roomy", "en", "Roomy" },
    { "look.pv.title", "ru", "Пример окна" },
    { "look.pv.title", "en", "Sample window" },
    { "look.pv.body", "ru", "Обычный текст в программе" },
    { "look.pv.body", "en", "Regular text in the app" },
    { "look.pv.dim", "ru", "подпись · 5,9 ГБ" },
    { "look.pv.dim", "en", "caption · 5.9 GB" },
    { "look.pv.button", "ru", "Кнопка" },
    { "look.pv.button", "en", "Button" },
    { "look.pv.second", "ru", "Ещё" },
    { "look.pv.second", "en", "More" },
    { "look.text.note", "ru", "Меняется текст во всём окне, а не только здесь." },
    { "look.text.note", "en", "Changes text in the whole window, not just here." },
    { "look.contrast.note", "ru", "Чётче подписи и обводка, меньше прозрачности." },
    { "look.contrast.note", "en", "Crisper captions and borders, less transparency." },
    { "about.version", "ru", "Версия" },
    { "about.version", "en", "Version" },
    { "about.velmora", "ru", "Сделано на основе «Вельмора»" },
    { "about.velmora", "en", "Built on «Velmora»" },
    { "about.title", "ru", "О программе" },
    { "about.title", "en", "About" },
    { "settings.title", "ru", "Настройки" },
    { "settings.title", "en", "Settings" },
    { "common.quit", "ru", "Выйти" },
    { "common.quit", "en", "Quit" },
    { "common.open", "ru", "Открыть" },
    { "common.open", "en", "Open" },
    { "common.copy", "ru", "Копировать" },
    { "common.copy", "en", "Copy" },
    { "common.copied", "ru", "Скопировано" },
    { "common.copied", "en", "Copied" },
    { "common.cancel", "ru", "Отмена" },
    { "common.cancel", "en", "Cancel" },
    { "common.ok", "ru", "Готово" },
    { "common.ok", "en", "Done" },
    { "common.error", "ru", "Ошибка" },
    { "common.error", "en", "Error" },
    { "common.error", "id", "Kesalahan" },
    { "common.settings", "ru", "Настройки…" },
    { "common.settings", "en", "Settings…" },
    { "menu.look", "ru", "Вид…" },
    { "menu.look", "en", "Appearance…" },
    { "menu.look", "id", "Tampilan…" },
    { "menu.look.hint", "ru", "Тема, прозрачность, цвет" },
    { "menu.look.hint", "en", "Theme, transparency, color" },
    { "menu.look.hint", "id", "Tema, transparansi, warna" },
    { "menu.search", "ru", "Найти программу" },
    { "menu.search", "en", "Find an app" },
    { "menu.search", "id", "Cari program" },
    { "menu.search.empty", "ru", "Ничего не найдено" },
    { "menu.search.empty", "en", "Nothing found" },
    { "menu.search.empty", "id", "Tidak ada" },
    { "onboarding.skip", "ru", "Пропустить" },
    { "onboarding.skip", "en", "Skip" },
    { "onboarding.next", "ru", "Дальше" },
    { "onboarding.next", "en", "Next" },
    { "onboarding.start", "ru", "Начать" },
    { "onboarding.start", "en", "Start" },
    { "signal.excellent", "ru", "отличный" },
    { "signal.excellent", "en", "excellent" },
    { "signal.good", "ru", "хороший" },
    { "signal.good", "en", "good" },
    { "signal.fair", "ru", "средний" },
    { "signal.fair", "en", "fair" },
    { "signal.weak", "ru", "слабый" },
    { "signal.weak", "en", "weak" },
    { "modules.title", "ru", "Модули" },
    { "modules.title", "en", "Modules" },
    { "modules.title", "id", "Modul" },
    { "modules.empty", "ru", "У модулей нет настроек." },
    { "modules.empty", "en", "Modules have no settings." },
    { "modules.empty", "id", "Modul tidak punya pengaturan." },
};

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order they are
// declared. It pairs a test with its rows by name alone, so lookup_data feeds lookup; renaming one
// without the other leaves the test without data, and its QFETCH calls then fail. init and cleanup
// are names that Qt Test reserves and are not run as tests.
class TestStrings : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void tablesHoldEveryKey();
    void lookup_data();
    void lookup();
    void screenTexts_data();
    void screenTexts();
    void firstLanguage_data();
    void firstLanguage();
    void settingLanguageSetsPermissionLanguage();
    void addCreatesNewLanguage();
    void addReplacesOnlyNamedKeys();
    void setTableReplacesEverything();
    void number_data();
    void number();
    void numberHasOnlyOrdinarySpaces();
    void numberInAGivenLanguage_data();
    void numberInAGivenLanguage();
    void date_data();
    void date();
};

// Runs before each test and, in a test with data, before each row. Without it, a language set by
// one row would still be in force in the next one.
void TestStrings::init()
{
    // The machine's own preferences would make results differ from one computer to another. With
    // ru-RU in front, a test that sets no language starts in Russian, both for the interface and
    // for permission texts.
    PreferredLanguages::setForTesting(QStringList { QStringLiteral("ru-RU") });
    // A language is fixed when it is first asked for, so replacing the preferences is not enough
    // once that has happened. Both modules keep their own choice and each needs its own reset.
    VL::resetForTesting();
    VLAccess::resetLanguageForTesting();
}

// Qt Test calls this after a failed row too, so an early return from a comparison macro does not
// leave altered state behind.
void TestStrings::cleanup()
{
    // nullopt means that no replacement list is given. An empty list is something else: it stands
    // for a user who names no language, a case that firstLanguage_data covers.
    PreferredLanguages::setForTesting(std::nullopt);
    VL::resetForTesting();
    VLAccess::resetLanguageForTesting();
}

// Guards the tables as a whole, where screenTexts looks at single rows. A key that is in the
// tables but absent from screenText goes unnoticed there, while the counts here catch it. Adding a
// key therefore means adding it to both ru and en and raising the counts, including those in
// addReplacesOnlyNamedKeys.
void TestStrings::tablesHoldEveryKey()
{
    const VL::Table table = VL::table();
    // The three languages are ru, en and id. A further built-in language has to be counted here.
    QCOMPARE(table.size(), 3);
    // Kept in a local because value returns a copy: taking keyBegin from one call and keyEnd from
    // another would pair iterators of two different objects.
    const auto ru = table.value(QStringLiteral("ru"));
    const auto en = table.value(QStringLiteral("en"));
    QCOMPARE(ru.size(), 91);
    QCOMPARE(en.size(), 91);
    // Equal sizes do not prove equal keys: a key misspelled in one language leaves both at 91.
    // Comparing sets finds that, and sets also make the order of the keys irrelevant.
    QCOMPARE(QSet<QString>(ru.keyBegin(), ru.keyEnd()), QSet<QString>(en.keyBegin(), en.keyEnd()));
    for (auto it = ru.constBegin(); it != ru.constEnd(); ++it) {
        // The key is passed as the message, since a bare failure inside the loop would not tell
        // which entry is blank.
        QVERIFY2(!it.value().isEmpty(), qPrintable(it.key()));
        QVERIFY2(!en.value(it.key()).isEmpty(), qPrintable(it.key()));
    }
    // Indonesian is deliberately partial here: its keys are compared with a fixed list of eight,
    // not with ru. Other keys fall back when looked up, so a new Indonesian text needs its key in
    // this list.
    const auto id = table.value(QStringLiteral("id"));
    const QStringList idKeys { "modules.title", "modules.empty", "look.reset", "common.error", "menu.look",
        "menu.look.hint", "menu.search", "menu.search.empty" };
    QCOMPARE(QSet<QString>(id.keyBegin(), id.keyEnd()), QSet<QString>(idKeys.begin(), idKeys.end()));
}

void TestStrings::lookup_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");

    QTest::newRow("unknown key") << "ru"
                                 << "x.y"
                                 << "x.y";
    QTest::newRow("unknown key en") << "en"
                                    << "x.y"
                                    << "x.y";
    QTest::newRow("ru quit") << "ru"
                             << "common.quit"
                             << "Выйти";
    QTest::newRow("en quit") << "en"
                             << "common.quit"
                             << "Quit";
    QTest::newRow("id search") << "id"
                               << "menu.search"
                               << "Cari program";
    // The fallback is Russian even though English has this key too, so an Indonesian user sees
    // "Оформление" here and not "Appearance".
    QTest::newRow("id falls back to Russian") << "id"
                                              << "look.title"
                                              << "Оформление";
    // A language without a table can still be selected. Each lookup then goes on to Russian, as in
    // the partial case.
    QTest::newRow("no table falls back to Russian") << "de"
                                                    << "common.open"
                                                    << "Открыть";
    QTest::newRow("about ru") << "ru"
                              << "about.velmora"
                              << "Сделано на основе «Вельмора»";
    QTest::newRow("about en") << "en"
                              << "about.velmora"
                              << "Built on «Velmora»";
    QTest::newRow("settings ellipsis") << "en"
                                       << "common.settings"
                                       << "Settings…";
    QTest::newRow("note") << "en"
                          << "look.together.note"
                          << "The theme changes in every app at once. Turn off to give this app its own look.";
    QTest::newRow("dim ru") << "ru"
                            << "look.pv.dim"
                            << "подпись · 5,9 ГБ";
    QTest::newRow("id error") << "id"
                              << "common.error"
                              << "Kesalahan";
}

// Setting the language explicitly overrides the Russian start from init, so a row does not depend
// on the preferred languages.
void TestStrings::lookup()
{
    QFETCH(QString, language);
    QFETCH(QString, key);
    QFETCH(QString, text);
    VL::setLanguage(language);
    QCOMPARE(VL::t(key), text);
}

void TestStrings::screenTexts_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");

    // addRow builds the row name from a printf pattern, giving names such as "look.reset id". The
    // language is part of the name because one key occurs in several languages, and a failure or a
    // run of a single row has to tell them apart.
    for (const ScreenText &row : screenText)
        QTest::addRow("%s %s", row.key, row.language)
            << QString::fromUtf8(row.key) << QString::fromUtf8(row.language) << QString::fromUtf8(row.text);
}

// Checks each text twice, once as stored and once as looked up.
void TestStrings::screenTexts()
{
    QFETCH(QString, key);
    QFETCH(QString, language);
    QFETCH(QString, text);
    // Reading the table directly involves no fallback: an absent entry gives an empty string. A
    // failure here points at the stored text, while a failure of the last comparison alone points
    // at the lookup.
    QCOMPARE(VL::table().value(language).value(key), text);
    VL::setLanguage(language);
    QCOMPARE(VL::t(key), text);
}

// The interface and the permission texts choose separately, hence two expected columns. For the
// interface, ru-RU gives Russian and the other named languages in these rows give English.
// Permission texts also know Indonesian, so id-ID gives "en" for one and "id" for the other.
void TestStrings::firstLanguage_data()
{
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("access");

    QTest::newRow("ru-RU") << QStringList { "ru-RU", "en-GB" } << "ru"
                           << "ru";
    // The first entry decides. Russian in second place does not win, although it is a language the
    // tables hold; the de-DE row shows the same.
    QTest::newRow("uk-UA") << QStringList { "uk-UA", "ru-RU" } << "en"
                           << "en";
    QTest::newRow("en-GB") << QStringList { "en-GB" } << "en"
                           << "en";
    QTest::newRow("id-ID") << QStringList { "id-ID" } << "en"
                           << "id";
    // "in" is the older ISO 639 code for Indonesian, which some systems still report. It has to
    // lead to the same permission language as "id", and it comes without a region.
    QTest::newRow("in") << QStringList { "in" } << "en"
                        << "id";
    QTest::newRow("de-DE") << QStringList { "de-DE", "ru-RU" } << "en"
                           << "en";
    // The interface shows Russian to a user who names no language; permission texts English.
    QTest::newRow("empty") << QStringList {} << "ru"
                           << "en";
}

// Covers the automatic choice, so it must not call setLanguage, which would replace the very
// result under test.
void TestStrings::firstLanguage()
{
    QFETCH(QStringList, preferred);
    QFETCH(QString, language);
    QFETCH(QString, access);
    PreferredLanguages::setForTesting(preferred);
    // The resets follow the new list so that the next question about the language is answered from
    // it and not from an earlier choice.
    VL::resetForTesting();
    VLAccess::resetLanguageForTesting();
    // Permission texts are asked first, before the interface language has been worked out, which
    // shows that they do not depend on it. They are asked again at the end: in the id-ID row the
    // interface has settled on "en" by then, and the permission language must still be "id".
    QCOMPARE(VLAccess::language(), access);
    QCOMPARE(VL::language(), language);
    // Fixed on first use: a later change of the preferences does not move it.
    PreferredLanguages::setForTesting(QStringList { "de-DE" });
    QCOMPARE(VL::language(), language);
    QCOMPARE(VLAccess::language(), access);
}

// An explicit choice, unlike the automatic one, is passed on from VL to VLAccess. The link runs in
// one direction.
void TestStrings::settingLanguageSetsPermissionLanguage()
{
    // Besides checking the start value, this call fixes the permission language. The following
    // steps thus prove that VL::setLanguage replaces a choice already made.
    QCOMPARE(VLAccess::language(), QStringLiteral("ru"));
    VL::setLanguage(QStringLiteral("en"));
    QCOMPARE(VL::language(), QStringLiteral("en"));
    QCOMPARE(VLAccess::language(), QStringLiteral("en"));
    // Indonesian is accepted for the interface when set explicitly, although the automatic choice
    // gives English for id-ID.
    VL::setLanguage(QStringLiteral("id"));
    QCOMPARE(VLAccess::language(), QStringLiteral("id"));
    // The other way round nothing follows.
    VLAccess::setLanguage(QStringLiteral("ru"));
    QCOMPARE(VL::language(), QStringLiteral("id"));
}

// A language can be added with a single text. Its remaining keys behave as in any partial table.
void TestStrings::addCreatesNewLanguage()
{
    VL::add({ { QStringLiteral("de"), { { QStringLiteral("common.quit"), QStringLiteral("Beenden") } } } });
    VL::setLanguage(QStringLiteral("de"));
    QCOMPARE(VL::t(QStringLiteral("common.quit")), QStringLiteral("Beenden"));
    QCOMPARE(VL::t(QStringLiteral("common.open")), QStringLiteral("Открыть"));
    // The Russian text found for common.open is not copied into the German table: after both
    // lookups it still holds the one added key.
    QCOMPARE(VL::table().value(QStringLiteral("de")).size(), 1);
}

// Adding to an existing language merges key by key: a known key gets the new text, an unknown one
// is inserted, and the others stay.
void TestStrings::addReplacesOnlyNamedKeys()
{
    VL::add({ { QStringLiteral("en"),
        { { QStringLiteral("common.quit"), QStringLiteral("Leave") },
            { QStringLiteral("x.new"), QStringLiteral("New") } } } });
    VL::setLanguage(QStringLiteral("en"));
    QCOMPARE(VL::t(QStringLiteral("common.quit")), QStringLiteral("Leave"));
    QCOMPARE(VL::t(QStringLiteral("x.new")), QStringLiteral("New"));
    QCOMPARE(VL::t(QStringLiteral("common.open")), QStringLiteral("Open"));
    // common.quit is overwritten and x.new is new, so 91 becomes 92. Russian stays at 91, because
    // an addition touches just the language it names.
    QCOMPARE(VL::table().value(QStringLiteral("en")).size(), 92);
    QCOMPARE(VL::table().value(QStringLiteral("ru")).size(), 91);
}

// In contrast to add, setTable discards what was there. English is selected but has no table any
// more, so "a" is found through Russian, and common.quit, now in no table, comes back as its own
// key.
void TestStrings::setTableReplacesEverything()
{
    VL::setTable({ { QStringLiteral("ru"), { { QStringLiteral("a"), QStringLiteral("б") } } } });
    VL::setLanguage(QStringLiteral("en"));
    QCOMPARE(VL::t(QStringLiteral("a")), QStringLiteral("б"));
    QCOMPARE(VL::t(QStringLiteral("common.quit")), QStringLiteral("common.quit"));
}

// Russian groups with spaces and uses a decimal comma; the other languages here write numbers the
// English way, with or without a table of their own. The digit count is an upper limit: 2.5 with
// three digits stays "2.5", and 42.0 with two gives "42".
void TestStrings::number_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("text");

    QTest::newRow("ru grouped") << "ru" << 1234567.891 << 2 << "1 234 567,89";
    QTest::newRow("en grouped") << "en" << 1234567.891 << 2 << "1,234,567.89";
    QTest::newRow("ru no digits") << "ru" << 5.9 << 0 << "6";
    QTest::newRow("en no digits") << "en" << 1234.4 << 0 << "1,234";
    QTest::newRow("ru one digit") << "ru" << 5.94 << 1 << "5,9";
    QTest::newRow("no trailing zeros") << "en" << 2.5 << 3 << "2.5";
    // Written as 42.0 because Qt Test requires the streamed type to match the column, and a plain
    // 42 would be an int.
    QTest::newRow("whole number") << "ru" << 42.0 << 2 << "42";
    // The value lies exactly halfway between -1500.2 and -1500.3, and 1500.25 has an exact binary
    // form, so this row pins how ties are resolved: the result is the even digit 2. Rounding
    // halves away from zero would give "-1,500.3".
    QTest::newRow("negative") << "en" << -1500.25 << 1 << "-1,500.2";
    QTest::newRow("id uses English") << "id" << 1234.5 << 1 << "1,234.5";
    QTest::newRow("de uses English") << "de" << 0.5 << 2 << "0.5";
    // A negative digit count acts like zero, so 3.7 is rounded to "4" and not to tens.
    QTest::newRow("negative digits") << "en" << 3.7 << -1 << "4";
}

void TestStrings::number()
{
    QFETCH(QString, language);
    QFETCH(double, value);
    QFETCH(int, digits);
    QFETCH(QString, text);
    VL::setLanguage(language);
    QCOMPARE(VL::num(value, digits), text);
}

// Locale data for Russian commonly separates groups with a no-break space, which looks like an
// ordinary one but compares as different. The texts here must contain U+0020 instead.
void TestStrings::numberHasOnlyOrdinarySpaces()
{
    VL::setLanguage(QStringLiteral("ru"));
    const QString text = VL::num(98765432.5, 1);
    // U+00A0 is the no-break space and U+202F its narrow form. Testing for them by code tells at
    // once which one slipped in, where two printed strings would look alike.
    QVERIFY(!text.contains(QChar(0x00A0)));
    QVERIFY(!text.contains(QChar(0x202F)));
    QCOMPARE(text, QStringLiteral("98 765 432,5"));
}

// The language passed to num counts, not that of the interface, so each row makes the two differ.
void TestStrings::numberInAGivenLanguage_data()
{
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");

    QTest::newRow("ru under an English interface") << "en"
                                                   << "ru"
                                                   << "1 234,5";
    QTest::newRow("en under a Russian interface") << "ru"
                                                  << "en"
                                                  << "1,234.5";
    QTest::newRow("id writes the American way") << "ru"
                                                << "id"
                                                << "1,234.5";
    // An empty language does not mean "use the interface language": under a Russian interface that
    // would give "1 234,5".
    QTest::newRow("empty writes the American way") << "ru"
                                                   << ""
                                                   << "1,234.5";
}

void TestStrings::numberInAGivenLanguage()
{
    QFETCH(QString, interface);
    QFETCH(QString, language);
    QFETCH(QString, text);
    VL::setLanguage(interface);
    QCOMPARE(VL::num(1234.5, 1, language), text);
    // Formatting in another language must not switch the interface as a side effect.
    QCOMPARE(VL::language(), interface);
}

// Dates look the same in the languages tested: day, month and year with leading zeros, separated
// by dots. The flag adds hours and minutes.
void TestStrings::date_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("time");
    QTest::addColumn<QString>("text");

    QTest::newRow("ru time") << "ru" << true << "05.03.2024 09:07";
    QTest::newRow("ru day") << "ru" << false << "05.03.2024";
    QTest::newRow("en time") << "en" << true << "05.03.2024 09:07";
    QTest::newRow("en day") << "en" << false << "05.03.2024";
    QTest::newRow("id time") << "id" << true << "05.03.2024 09:07";
}

void TestStrings::date()
{
    QFETCH(QString, language);
    QFETCH(bool, time);
    QFETCH(QString, text);
    VL::setLanguage(language);
    // Single-digit day, month, hour and minute make missing zeros visible, and 5 March shows a
    // swapped day and month. The 42 seconds are cut off, not rounded: rounding would give 09:08.
    const QDateTime when(QDate(2024, 3, 5), QTime(9, 7, 42), Qt::LocalTime);
    QCOMPARE(VL::date(when, time), text);
    // The same moment given in another zone is shown in the local one.
    QCOMPARE(VL::date(when.toTimeZone(QTimeZone(QByteArrayLiteral("Asia/Tokyo"))), time), text);
}

// Starts a QCoreApplication, so the tests run without a display. The moc output is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestStrings)
#include "tst_strings.moc"
