/*
 * Pins down how the VLSpecsBuilder functions turn raw titles, notes, readme and ТЗ texts, tasks
 * and decisions into the short texts and ordered lists of a project card. Small text helpers are
 * tested first, then ordering and selection, and last comments() and timeline(), whose expected
 * results show clipping, first sentences, dropped duplicates and newest-first order combined.
 * Table tests take their rows from the slot of the same name ending in _data. The tests share one
 * piece of state, the memo behind improved(), which keeps its entries from one test to the next.
 */
#include "Velmora/specs/SpecsBuilder.h"

#include "Velmora/core/Graphemes.h"
#include "platform/Home.h"

#include <QTest>

#include <optional>

using namespace VLSpecsBuilder;

namespace {

QString repeated(const QString &piece, int times)
{
    return piece.repeated(times);
}

// Sets just the three fields that the ordering tests vary: light, update time and name. A nullopt
// time makes an undated card.
VLSpec card(const QString &light, std::optional<QDateTime> updated, const QString &name)
{
    VLSpec spec;
    spec.light = light;
    spec.dates.updated = std::move(updated);
    spec.name = name;
    return spec;
}

// Small numbers of seconds after the epoch are enough, since the tests care about which time is
// earlier and not about the calendar day.
QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls a matching _data slot
// first to fill the rows. QFETCH finds a column by its name, so the variable and the column must
// be spelled alike and have the same type.
class TestSpecsBuilder : public QObject
{
    Q_OBJECT

private slots:
    void clipLimits_data();
    void clipLimits();
    void shortTitles_data();
    void shortTitles();
    void summaries_data();
    void summaries();
    void cleanLines_data();
    void cleanLines();
    void readmeTitles_data();
    void readmeTitles();
    void tzTitles_data();
    void tzTitles();
    void names_data();
    void names();
    void firstSentences_data();
    void firstSentences();
    void understoodTexts_data();
    void understoodTexts();
    void dedupeKeepsFirstText();
    void labels_data();
    void labels();
    void improvedLists_data();
    void improvedLists();
    void improvedKeepsFifteenDistinct();
    void improvedMemoEmptiesPastFourHundred();
    void projectDirs_data();
    void projectDirs();
    void cardOrder_data();
    void cardOrder();
    void stateTexts_data();
    void stateTexts();
    void sortsAreStable();
    void selections();
    void decisionFile();
    void decisionFileKeepsLastTen();
    void datesIn_data();
    void datesIn();
    void commentsOfProject();
    void questionsAndAnswers_data();
    void questionsAndAnswers();
    void timelineOfProject();
};

// The limit includes the ellipsis: six letters at limit 5 keep four letters plus the sign, while a
// text of exactly five is left untouched.
void TestSpecsBuilder::clipLimits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("expected");
    QTest::newRow("exactly N") << QStringLiteral("абвгд") << 5 << QStringLiteral("абвгд");
    QTest::newRow("N + 1") << QStringLiteral("абвгде") << 5 << QStringLiteral("абвг…");
    // The first four characters are "ab" and two spaces; the spaces are dropped before the
    // ellipsis is added, so the result is shorter than the limit.
    QTest::newRow("spaces before the cut go") << QStringLiteral("ab  cdef") << 5 << QStringLiteral("ab…");
    QTest::newRow("no-break space is a space") << QStringLiteral("abc\u00a0def") << 5 << QStringLiteral("abc…");
    // A letter with its combining mark and a CR LF pair are one character each.
    QTest::newRow("graphemes") << QStringLiteral("e\u0301e\u0301\r\ne\u0301") << 4
                               << QStringLiteral("e\u0301e\u0301\r\ne\u0301");
    // Four visible characters at limit 3 keep two and the ellipsis. Cutting by QString units could
    // separate a letter from its combining mark.
    QTest::newRow("grapheme cut") << QStringLiteral("e\u0301e\u0301e\u0301x") << 3 << QStringLiteral("e\u0301e\u0301…");
    QTest::newRow("empty") << QString() << 3 << QString();
}

void TestSpecsBuilder::clipLimits()
{
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, expected);
    const QString clipped = clip(text, limit);
    QCOMPARE(clipped, expected);
    // The length is counted in graphemes, because size() counts UTF-16 units and would exceed the
    // limit for letters with combining marks.
    QVERIFY(VLGraphemes::count(clipped) <= limit);
}

// A leading P with digits and a dot is removed, with or without a space before the dot. Other text
// before a dot stays, and so does a program number that is not at the start.
void TestSpecsBuilder::shortTitles_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");
    QTest::newRow("program number") << QStringLiteral("P12 · Починить вход") << QStringLiteral("Починить вход");
    QTest::newRow("no space before dot") << QStringLiteral("P12· Починить вход") << QStringLiteral("Починить вход");
    QTest::newRow("no program") << QStringLiteral("Проект · задача") << QStringLiteral("Проект · задача");
    QTest::newRow("not at start") << QStringLiteral("x P1 · y") << QStringLiteral("x P1 · y");
    // The limit is 120 with the ellipsis, hence 119 letters from 121.
    QTest::newRow("121 characters") << repeated(QStringLiteral("я"), 121) << repeated(QStringLiteral("я"), 119) + u'…';
}

void TestSpecsBuilder::shortTitles()
{
    QFETCH(QString, title);
    QFETCH(QString, expected);
    QCOMPARE(shortTitle(title), expected);
}

// Acceptance marks are dropped part by part, and what remains must still say something: a note of
// nothing but marks gives an empty summary. Markdown signs are removed and line feeds become
// spaces.
void TestSpecsBuilder::summaries_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("expected");
    QTest::newRow("accepted check") << QStringLiteral("принято вручную · принято · ✓ всё хорошо") << QString();
    QTest::newRow("accepted text") << QStringLiteral("принято · Сделал экспорт в **PDF**")
                                   << QStringLiteral("Сделал экспорт в PDF");
    QTest::newRow("checking") << QStringLiteral("проверяю сборку на машине") << QString();
    // Eleven characters are too few for a summary and twelve are enough; these two rows hold the
    // boundary.
    QTest::newRow("11 characters") << QStringLiteral("абвгдежзийк") << QString();
    QTest::newRow("12 characters") << QStringLiteral("абвгдежзийкл") << QStringLiteral("абвгдежзийкл");
    QTest::newRow("backquotes and lines")
        << QStringLiteral("Поправил `main`\nи тесты") << QStringLiteral("Поправил main и тесты");
    // The limit is 500 with the ellipsis, so 499 letters remain.
    QTest::newRow("501 characters") << repeated(QStringLiteral("ж"), 501) << repeated(QStringLiteral("ж"), 499) + u'…';
}

void TestSpecsBuilder::summaries()
{
    QFETCH(QString, note);
    QFETCH(QString, expected);
    QCOMPARE(summary(note), expected);
}

// The line is trimmed first, then the lower-case label is removed, then the capitalised one, each
// at most once.
void TestSpecsBuilder::cleanLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    QTest::newRow("both labels") << QStringLiteral("  значок: Значок: x") << QStringLiteral("x");
    // The lower-case label is not at the start when it is looked for. After the capitalised one
    // goes, it is not tried again and stays in the result.
    QTest::newRow("wrong order") << QStringLiteral("Значок: значок: x") << QStringLiteral("значок: x");
    // Trimming comes before the label is removed, so the second space after the colon survives.
    QTest::newRow("nothing trimmed after") << QStringLiteral("значок:  x") << QStringLiteral(" x");
    QTest::newRow("plain") << QStringLiteral("\tТекст\u00a0") << QStringLiteral("Текст");
}

void TestSpecsBuilder::cleanLines()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QCOMPARE(clean(line), expected);
}

// The title comes from the first level-one heading, which needs a space after the sign. A generic
// heading gives an empty title.
void TestSpecsBuilder::readmeTitles_data()
{
    QTest::addColumn<QString>("readme");
    QTest::addColumn<QString>("expected");
    // A heading that says "open me" ends the search, so the good heading after it is not used. The
    // next row shows that case and the missing space make no difference.
    QTest::newRow("open me stops") << QStringLiteral("# Открой меня\n\n# Погода\n") << QString();
    QTest::newRow("open me joined") << QStringLiteral("# ОТКРОЙМЕНЯ\n") << QString();
    QTest::newRow("remark") << QStringLiteral("# Мой проект (черновик)\n") << QStringLiteral("Мой проект");
    QTest::newRow("dash") << QStringLiteral("# Мой проект — заметки\n") << QStringLiteral("Мой проект");
    // The bracketed remark is removed when it ends the heading. Here the dash part ends it, so the
    // remark stays when that part is cut off.
    QTest::newRow("remark not at end") << QStringLiteral("# Мой проект (черновик) — заметки")
                                       << QStringLiteral("Мой проект (черновик)");
    QTest::newRow("readme dash") << QStringLiteral("# README — Погода") << QString();
    QTest::newRow("about") << QStringLiteral("# О проекте") << QString();
    QTest::newRow("second level skipped") << QStringLiteral("## Раздел\n# Погода") << QStringLiteral("Погода");
    QTest::newRow("no heading") << QStringLiteral("Погода\n#Погода") << QString();
    // The limit is 80 with the ellipsis, counted without the heading sign.
    QTest::newRow("81 characters") << QStringLiteral("# ") + repeated(QStringLiteral("ы"), 81)
                                   << repeated(QStringLiteral("ы"), 79) + u'…';
    // CR LF is one grapheme and does not count as a line feed, so the heading runs on through the
    // second line until the dash cuts it.
    QTest::newRow("CR LF is one line") << QStringLiteral("# Погода\r\nВторая — строка\r\n")
                                       << QStringLiteral("Погода\r\nВторая");
    // For the same reason the heading sign here lies in the middle of a line that begins with
    // ordinary text, and no title is found.
    QTest::newRow("CR LF not a heading") << QStringLiteral("Текст\r\n# Погода\r\n") << QString();
}

void TestSpecsBuilder::readmeTitles()
{
    QFETCH(QString, readme);
    QFETCH(QString, expected);
    QCOMPARE(titleOfReadme(readme), expected);
}

// The ТЗ prefix goes together with the colon, dash or space after it, and this must happen before
// the text is cut at a dash: cutting "ТЗ — «А» и «Б»" first would lose the title.
void TestSpecsBuilder::tzTitles_data()
{
    QTest::addColumn<QString>("tz");
    QTest::addColumn<QString>("expected");
    QTest::newRow("colon and quotes") << QStringLiteral("# ТЗ: «Погода»\n") << QStringLiteral("Погода");
    // Quotes are removed when a single pair encloses the title. With two pairs, stripping the
    // outer signs would leave unbalanced quotes.
    QTest::newRow("two quotes kept") << QStringLiteral("# ТЗ — «А» и «Б»") << QStringLiteral("«А» и «Б»");
    QTest::newRow("no space") << QStringLiteral("#Заголовок\nтекст") << QString();
    QTest::newRow("bare prefix") << QStringLiteral("# ТЗ Погода — детали") << QStringLiteral("Погода");
    QTest::newRow("no prefix") << QStringLiteral("текст\n\n# Вход по коду") << QStringLiteral("Вход по коду");
}

void TestSpecsBuilder::tzTitles()
{
    QFETCH(QString, tz);
    QFETCH(QString, expected);
    QCOMPARE(titleOfTz(tz), expected);
}

// The text after the last colon is the name when a program number comes first. Without a colon the
// part before the dot is used, and a title with neither gives an empty name.
void TestSpecsBuilder::names_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");
    QTest::newRow("after colon") << QStringLiteral("P3 · Лаборатория: Вход по коду") << QStringLiteral("Вход по коду");
    QTest::newRow("last colon") << QStringLiteral("P3 · А: Б: В") << QStringLiteral("В");
    QTest::newRow("program only") << QStringLiteral("P3 · Вход по коду") << QStringLiteral("P3");
    QTest::newRow("nothing") << QStringLiteral("Вход по коду") << QString();
    // The part before the dot is not a program number, so it wins over the text after the colon.
    QTest::newRow("project dot") << QStringLiteral("Погода · экран: настройки") << QStringLiteral("Погода");
}

void TestSpecsBuilder::names()
{
    QFETCH(QString, title);
    QFETCH(QString, expected);
    QCOMPARE(nameFromTitle(title), expected);
}

// A sentence ends at a mark followed by a space, but an end that comes very early is passed over
// so that a bare "Да." does not stand for the whole text.
void TestSpecsBuilder::firstSentences_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("expected");
    const QString whole = QStringLiteral("Да. Это длинное предложение без точки в конце");
    // The text is exactly 45 characters long, so the limit does not cut it. With the early end
    // ignored and no later one, all of it is returned.
    QTest::newRow("early end keeps all") << whole << 45 << whole;
    QTest::newRow("first sentence") << QStringLiteral("Это первое длинное предложение. Второе.") << 200
                                    << QStringLiteral("Это первое длинное предложение.");
    // Leading blanks go and the line feed becomes a space, so a sentence may run across lines.
    QTest::newRow("line feeds") << QStringLiteral("\n  Первая строка текста\nидёт дальше! Ещё") << 200
                                << QStringLiteral("Первая строка текста идёт дальше!");
    QTest::newRow("point inside word") << QStringLiteral("Версия 1.2 вышла сегодня утром. Потом") << 200
                                       << QStringLiteral("Версия 1.2 вышла сегодня утром.");
    // The limit applies to the found sentence as well: nine characters and the ellipsis make ten.
    QTest::newRow("cut") << QStringLiteral("Очень длинное первое предложение здесь.") << 10
                         << QStringLiteral("Очень дли…");
}

void TestSpecsBuilder::firstSentences()
{
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, expected);
    QCOMPARE(firstSentence(text, limit), expected);
}

// The card text is preferred to the ТЗ, but its first line is treated as a title. A card of one
// line has nothing more to offer, so the ТЗ answers instead.
void TestSpecsBuilder::understoodTexts_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("tz");
    QTest::addColumn<QString>("expected");
    const QString tz = QStringLiteral("# ТЗ\n\nПриложение показывает погоду на неделю. Подробно.");
    QTest::newRow("card second line") << QStringLiteral("Погода\n\n  Показывает прогноз на завтра утром. Ещё") << tz
                                      << QStringLiteral("Показывает прогноз на завтра утром.");
    QTest::newRow("one-line card uses ТЗ")
        << QStringLiteral("Погода") << tz << QStringLiteral("Приложение показывает погоду на неделю.");
    // A paragraph labelled "Суть." is taken even though an ordinary one stands before it. The
    // label and the markup are removed, the lines are joined, and the first sentence is kept.
    QTest::newRow("essence label")
        << QString()
        << QStringLiteral(
               "# ТЗ\n\nВступление здесь длинное.\n\n**Суть.**  Бот `отвечает`\nна **вопросы** клиентов. Да.")
        << QStringLiteral("Бот отвечает на вопросы клиентов.");
    // Table rows, quotes, rules and fenced code are not prose, so the search goes on to the first
    // real paragraph.
    QTest::newRow("table and quote skipped")
        << QString()
        << QStringLiteral(
               "# ТЗ\n\n| a | b |\n|---|---|\n\n> цитата\n\n---\n\n```\nкод\n```\n\nНастоящий текст задачи тут.")
        << QStringLiteral("Настоящий текст задачи тут.");
    QTest::newRow("only headings") << QString() << QStringLiteral("# ТЗ\n\n## Раздел\n\n### Ещё") << QString();
}

void TestSpecsBuilder::understoodTexts()
{
    QFETCH(QString, card);
    QFETCH(QString, tz);
    QFETCH(QString, expected);
    QCOMPARE(understood(card, tz), expected);
}

// Notes are the same when their texts are equal, whatever their date and kind: the third goes
// because of the first. The comparison respects case, so the capital letter at the end stays.
void TestSpecsBuilder::dedupeKeepsFirstText()
{
    const QList<VLSpecNote> notes { { at(1), QStringLiteral("а"), QStringLiteral("x") },
        { at(2), QStringLiteral("б"), QStringLiteral("y") }, { at(3), QStringLiteral("а"), QStringLiteral("z") },
        { std::nullopt, QStringLiteral("А"), QStringLiteral("x") } };
    const QList<VLSpecNote> expected { notes.at(0), notes.at(1), notes.at(3) };
    QCOMPARE(dedupe(notes), expected);
}

// The two functions treat an unknown word differently: label() returns the word itself, while
// labelFor() falls back to the text for no tasks. Each word goes through both, so the rows also
// show that statuses are not lights.
void TestSpecsBuilder::labels_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("light");
    QTest::newRow("working/blue") << QStringLiteral("working") << QStringLiteral("делается")
                                  << QStringLiteral("нет задач");
    QTest::newRow("review") << QStringLiteral("review") << QStringLiteral("готово, ждёт проверки")
                            << QStringLiteral("нет задач");
    QTest::newRow("error") << QStringLiteral("error") << QStringLiteral("ошибка") << QStringLiteral("нет задач");
    QTest::newRow("blue") << QStringLiteral("blue") << QStringLiteral("blue") << QStringLiteral("делается");
    QTest::newRow("gray") << QStringLiteral("gray") << QStringLiteral("gray") << QStringLiteral("пауза");
    QTest::newRow("violet") << QStringLiteral("violet") << QStringLiteral("violet") << QStringLiteral("нет задач");
}

void TestSpecsBuilder::labels()
{
    QFETCH(QString, word);
    QFETCH(QString, status);
    QFETCH(QString, light);
    QCOMPARE(label(word), status);
    QCOMPARE(labelFor(word), light);
}

// Items are collected from readme sections whose heading speaks of extras, and from notes that
// mention such work.
void TestSpecsBuilder::improvedLists_data()
{
    QTest::addColumn<QString>("readme");
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<QStringList>("expected");
    // The short plain line is not an item and is dropped. The next heading closes the section even
    // though it is one level deeper, so its item is left out too.
    QTest::newRow("section items") << QStringLiteral(
        "# Погода\n## Что я сделал дополнительно\n- Тёмная тема\nКоротко\n### Детали\n- Просто пункт\n")
                                   << QStringList() << QStringList { QStringLiteral("Тёмная тема") };
    // A plain line without a bullet is accepted when it is long enough. Numbered items count like
    // bullets, and markup is removed.
    QTest::newRow("long line in section")
        << QStringLiteral("## Бонус\nЭта строка длиннее двадцати символов\n\n1) **Экспорт** в `CSV`\n") << QStringList()
        << QStringList { QStringLiteral("Эта строка длиннее двадцати символов"), QStringLiteral("Экспорт в CSV") };
    // Outside such a section an item is kept if its own words mark it as an extra, which is true
    // of just the first one.
    QTest::newRow("item outside section") << QStringLiteral("## Возможности\n- Бонус: экспорт\n- Просто экспорт\n")
                                          << QStringList() << QStringList { QStringLiteral("Бонус: экспорт") };
    // A note is examined line by line. The bullet with real content is kept, while the two very
    // short ones are dropped.
    QTest::newRow("note bullet") << QString()
                                 << QStringList { QStringLiteral("Готово.\n• улучшил кэширование запросов\n- улучшил")
                                        + QStringLiteral(" \n* кратко улучшил") }
                                 << QStringList { QStringLiteral("улучшил кэширование запросов") };
    // The note begins like the readme item but goes on, so it is more than a case variant and both
    // are kept, readme first.
    QTest::newRow("case duplicates") << QStringLiteral("## Улучшения\n- Тёмная тема\n")
                                     << QStringList { QStringLiteral("тёмная тема — сделал также, сам") }
                                     << QStringList { QStringLiteral("Тёмная тема"),
                                            QStringLiteral("тёмная тема — сделал также, сам") };
    // Here CR LF does separate lines, unlike in titleOfReadme().
    QTest::newRow("CR LF readme") << QStringLiteral("## Дополнительно\r\n- Тёмная тема\r\n") << QStringList()
                                  << QStringList { QStringLiteral("Тёмная тема") };
}

void TestSpecsBuilder::improvedLists()
{
    QFETCH(QString, readme);
    QFETCH(QStringList, notes);
    QFETCH(QStringList, expected);
    QCOMPARE(improved(readme, notes), expected);
    // The remembered answer is the same.
    QCOMPARE(improved(readme, notes), expected);
}

// The readme holds 17 items, 16 of them distinct because "пункт a" repeats "Пункт A" in another
// case. The cap of 15 then keeps A and 1 to 14. If duplicates were counted against the cap, the
// list would end earlier.
void TestSpecsBuilder::improvedKeepsFifteenDistinct()
{
    QString readme = QStringLiteral("## Дополнительно\n- Пункт A\n- пункт a\n");
    for (int i = 1; i <= 15; ++i)
        readme += QStringLiteral("- Пункт %1\n").arg(i);
    const QStringList list = improved(readme, {});
    QCOMPARE(list.size(), 15);
    QCOMPARE(list.first(), QStringLiteral("Пункт A"));
    QCOMPARE(list.last(), QStringLiteral("Пункт 14"));
}

void TestSpecsBuilder::improvedMemoEmptiesPastFourHundred()
{
    // The loop is steered by the memo size and not by a fixed count, because earlier tests have
    // already left entries. It ends because each new readme text adds one.
    for (int i = 0; improvedMemoSize() <= 400; ++i)
        improved(QStringLiteral("memo %1").arg(i), {});
    QCOMPARE(improvedMemoSize(), 401);
    // The memo may reach 401 entries; the next new input finds it over 400, empties it and is then
    // stored, which leaves one.
    improved(QStringLiteral("one more"), { QStringLiteral("note") });
    QCOMPARE(improvedMemoSize(), 1);
    // The count of notes is part of the input: an empty note list differs from one empty note.
    improved(QStringLiteral("one more"), { QString() });
    QCOMPARE(improvedMemoSize(), 2);
}

// The result is the first folder below the root on the way to the path, or nothing if the path
// does not lead into one. Expected paths are built from the real home folder, so the rows hold for
// whichever account runs them.
void TestSpecsBuilder::projectDirs_data()
{
    const QString home = Home::account();
    const QString root = home + QStringLiteral("/Projects");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("root");
    QTest::addColumn<std::optional<QString>>("expected");
    QTest::newRow("tilde") << QStringLiteral("~/Projects/App/src/main") << root
                           << std::optional<QString>(root + QStringLiteral("/App"));
    // A slash at the end of the root must not change the result or show up twice in it.
    QTest::newRow("root slash") << root + QStringLiteral("/Погода мой/x") << root + u'/'
                                << std::optional<QString>(root + QStringLiteral("/Погода мой"));
    QTest::newRow("double slash") << root + QStringLiteral("//App") << root
                                  << std::optional<QString>(root + QStringLiteral("/App"));
    QTest::newRow("root itself") << root << root << std::optional<QString>();
    QTest::newRow("hidden") << root + QStringLiteral("/.cache/x") << root << std::optional<QString>();
    QTest::newRow("elsewhere") << home + QStringLiteral("/Other/App") << root << std::optional<QString>();
    // The root has to match as a whole folder name: "ProjectsOld" begins with the same letters but
    // is a different folder.
    QTest::newRow("prefix of a name") << root + QStringLiteral("Old/App") << root << std::optional<QString>();
    // Upper-casing changes at least the letters of "/Projects", so this path differs from the root
    // in case alone and must not match.
    QTest::newRow("case kept") << root.toUpper() + QStringLiteral("/App") << root << std::optional<QString>();
    // The path is not normalised: the first folder name after the root is App, and the step back
    // to B is not followed.
    QTest::newRow("dots kept") << root + QStringLiteral("/App/../B") << root
                               << std::optional<QString>(root + QStringLiteral("/App"));
}

void TestSpecsBuilder::projectDirs()
{
    QFETCH(QString, path);
    QFETCH(QString, root);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(projectDir(path, root), expected);
}

// Cards are compared by light, then newest update, then name. Green and gray share a rank, so
// between them the date decides.
void TestSpecsBuilder::cardOrder_data()
{
    QTest::addColumn<VLSpec>("first");
    QTest::addColumn<VLSpec>("second");
    QTest::addColumn<bool>("before");
    QTest::addColumn<bool>("after");
    QTest::newRow("blue before orange") << card(QStringLiteral("blue"), at(1), QStringLiteral("b"))
                                        << card(QStringLiteral("orange"), at(9), QStringLiteral("a")) << true << false;
    QTest::newRow("green and gray by date")
        << card(QStringLiteral("gray"), at(9), QStringLiteral("b"))
        << card(QStringLiteral("green"), at(1), QStringLiteral("a")) << true << false;
    // Time zero is a real date and comes before a missing one. If a missing date were read as
    // zero, the two would tie and the name "a" would go first.
    QTest::newRow("undated last") << card(QStringLiteral("green"), at(0), QStringLiteral("b"))
                                  << card(QStringLiteral("green"), std::nullopt, QStringLiteral("a")) << true << false;
    // The dates are equal and the red card goes first although its name sorts later, so the light
    // has already decided before names are compared.
    QTest::newRow("then name") << card(QStringLiteral("violet"), at(5), QStringLiteral("Альфа"))
                               << card(QStringLiteral("red"), at(5), QStringLiteral("Бета")) << false << true;
    // Equal cards must give false both ways; a comparison that says true in both directions breaks
    // the sort algorithms.
    QTest::newRow("equal") << card(QStringLiteral("green"), at(5), QStringLiteral("a"))
                           << card(QStringLiteral("gray"), at(5), QStringLiteral("a")) << false << false;
    // Code points, not UTF-16 units: U+FF21 comes before U+1F600.
    QTest::newRow("code points") << card(QStringLiteral("gray"), at(5), QStringLiteral("\uff21"))
                                 << card(QStringLiteral("gray"), at(5), QStringLiteral("\U0001F600")) << true << false;
}

// Each pair is asked in both directions, which catches a comparison that contradicts itself.
void TestSpecsBuilder::cardOrder()
{
    QFETCH(VLSpec, first);
    QFETCH(VLSpec, second);
    QFETCH(bool, before);
    QFETCH(bool, after);
    QCOMPARE(order(first, second), before);
    QCOMPARE(order(second, first), after);
}

// The rows follow the order of priority: a stop, then the current task, then the program step,
// then the light. A stop of either sort hides the task, which is present in both of the first
// rows.
void TestSpecsBuilder::stateTexts_data()
{
    QTest::addColumn<bool>("hasProgram");
    QTest::addColumn<bool>("programStopped");
    QTest::addColumn<bool>("keyStopped");
    QTest::addColumn<bool>("hasTask");
    QTest::addColumn<QString>("expected");
    QTest::newRow("stopped program") << true << true << false << true << QStringLiteral("остановлен");
    QTest::newRow("stopped key") << false << false << true << true << QStringLiteral("остановлен");
    QTest::newRow("task") << true << false << false << true << QStringLiteral("делается: Починить вход");
    QTest::newRow("program step") << true << false << false << false << QStringLiteral("ждёт решения: Шаг 2");
    QTest::newRow("light") << false << false << false << false << QStringLiteral("в очереди");
}

void TestSpecsBuilder::stateTexts()
{
    QFETCH(bool, hasProgram);
    QFETCH(bool, programStopped);
    QFETCH(bool, keyStopped);
    QFETCH(bool, hasTask);
    QFETCH(QString, expected);
    VLSpecProgram program;
    program.stopped = programStopped;
    // The program has a step in each row that uses it, so the task row proves that a task is
    // preferred to the step.
    program.stepNow = QStringLiteral("Шаг 2");
    program.nowStatus = QStringLiteral("needsDecision");
    VLSpecTask task;
    task.status = QStringLiteral("working");
    // The expected text lacks "P7 · ", so the title is shortened before it follows the status
    // label.
    task.title = QStringLiteral("P7 · Починить вход");
    QMap<QString, QString> stopped;
    // The key is the project path passed to stateText(). The reason stored with it does not appear
    // in the state text.
    if (keyStopped)
        stopped.insert(QStringLiteral("/p/App"), QStringLiteral("причина"));
    QCOMPARE(stateText(hasProgram ? &program : nullptr, stopped, QStringLiteral("/p/App"), hasTask ? &task : nullptr,
                 QStringLiteral("yellow")),
        expected);
}

// Tasks go oldest first with undated ones in front, notes newest first with undated ones at the
// end. Equal dates keep their input order, as c before d and old before old2 show.
void TestSpecsBuilder::sortsAreStable()
{
    auto task = [](const QString &id, std::optional<QDateTime> created) {
        VLSpecTask t;
        t.id = id;
        t.created = std::move(created);
        return t;
    };
    QList<VLSpecTask> tasks { task(QStringLiteral("c"), at(5)), task(QStringLiteral("a"), std::nullopt),
        task(QStringLiteral("d"), at(5)), task(QStringLiteral("b"), at(1)) };
    sortTasks(tasks);
    QStringList ids;
    for (const VLSpecTask &t : tasks)
        ids << t.id;
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    QCOMPARE(ids, (QStringList { "a", "b", "c", "d" }));

    QList<VLSpecNote> notes { { std::nullopt, QStringLiteral("u"), {} }, { at(1), QStringLiteral("old"), {} },
        { at(9), QStringLiteral("new"), {} }, { at(1), QStringLiteral("old2"), {} } };
    sortNotes(notes);
    QStringList texts;
    for (const VLSpecNote &n : notes)
        texts << n.text;
    QCOMPARE(texts, (QStringList { "new", "old", "old2", "u" }));

    QStringList names { QStringLiteral("ТЗ-2.md"), QStringLiteral("ТЗ-1.md"), QStringLiteral("ТЗ.md"),
        QStringLiteral("ТЗ-10.md") };
    sortTzNames(names);
    // The name without a number comes first, though plain text order would put it last, since a
    // hyphen sorts before a point. The others follow text order, so 10 stands before 2.
    QCOMPARE(names,
        (QStringList { QStringLiteral("ТЗ.md"), QStringLiteral("ТЗ-1.md"), QStringLiteral("ТЗ-10.md"),
            QStringLiteral("ТЗ-2.md") }));
}

void TestSpecsBuilder::selections()
{
    const QList<VLSpecNote> notes { { at(1), QStringLiteral("a"), QStringLiteral("commit") },
        { std::nullopt, QStringLiteral("b"), QStringLiteral("note") },
        { at(2), QStringLiteral("c"), QStringLiteral("note") } };
    // The first note is left out for its commit kind and the second for its missing date; a
    // timeline needs dated notes and gets commits from elsewhere.
    QCOMPARE(timelineNotes(notes), QList<VLSpecNote> { notes.at(2) });

    QList<VLSpecTask> tasks;
    for (const char *status : { "done", "postponed", "review", "working", "review" }) {
        VLSpecTask t;
        t.status = QString::fromLatin1(status);
        // The id is the index in the list, so the expected ids show which tasks were chosen and
        // that their order was kept.
        t.id = QString::number(tasks.size());
        tasks << t;
    }
    auto ids = [](const QList<VLSpecTask> &list) {
        QStringList out;
        for (const VLSpecTask &t : list)
            out << t.id;
        return out;
    };
    // A task awaiting review already counts as finished, so 2 and 4 appear here as well as in the
    // last selection.
    QCOMPARE(ids(finishedTasks(tasks)), (QStringList { "0", "2", "4" }));
    QCOMPARE(ids(tasksNotPostponed(tasks)), (QStringList { "0", "2", "3", "4" }));
    QCOMPARE(ids(tasksAwaitingReview(tasks)), (QStringList { "2", "4" }));
}

// Each section becomes one note: its heading, a line feed and the trimmed body. Text before the
// first section forms its own undated note, while the level-one heading leaves no trace.
void TestSpecsBuilder::decisionFile()
{
    const QString text = QStringLiteral("Вступление проекта\n# Решения\n## 12.03.2025 Выбор базы\nБерём SQLite.\n"
                                        "## Без даты\n\n   \n");
    const QList<VLSpecNote> notes = decisionsMD(text);
    const QList<VLSpecNote> expected {
        { std::nullopt, QStringLiteral("Вступление проекта"), QStringLiteral("decision") },
        { QDateTime(QDate(2025, 3, 12), QTime(0, 0)), QStringLiteral("12.03.2025 Выбор базы\nБерём SQLite."),
            QStringLiteral("decision") },
        { std::nullopt, QStringLiteral("Без даты\n"), QStringLiteral("decision") },
    };
    QCOMPARE(notes, expected);
    // QDateTime equality compares instants, so the comparison above could not tell local midnight
    // from the same moment stored as UTC.
    QCOMPARE(notes.at(1).date->timeSpec(), Qt::LocalTime);
    // Blank text before the first section is dropped, and so is an empty file.
    QCOMPARE(decisionsMD(QStringLiteral("\n  \n### Одно\nтекст")).size(), 1);
    QVERIFY(decisionsMD(QString()).isEmpty());
}

// Of twelve sections the last ten in file order remain, so the list starts at 3. The long body
// pushes the last note over 700 characters, and the cut includes the ellipsis.
void TestSpecsBuilder::decisionFileKeepsLastTen()
{
    QString text;
    for (int i = 1; i <= 12; ++i)
        text += QStringLiteral("## Раздел %1\n%2\n")
                    .arg(i)
                    .arg(i == 12 ? repeated(QStringLiteral("я"), 800) : QString());
    const QList<VLSpecNote> notes = decisionsMD(text);
    QCOMPARE(notes.size(), 10);
    QCOMPARE(notes.first().text, QStringLiteral("Раздел 3\n"));
    QCOMPARE(VLGraphemes::count(notes.last().text), 700);
    QVERIFY(notes.last().text.endsWith(u'…'));
}

// The form with points is looked for first, so it wins even when an ISO date stands earlier in the
// text. A date is returned as local midnight.
void TestSpecsBuilder::datesIn_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QDateTime>>("expected");
    QTest::newRow("day first preferred") << QStringLiteral("2025-03-12 и 01.02.2024")
                                         << std::optional(QDateTime(QDate(2024, 2, 1), QTime(0, 0)));
    QTest::newRow("iso") << QStringLiteral("Итог 2025-03-12")
                         << std::optional(QDateTime(QDate(2025, 3, 12), QTime(0, 0)));
    // The first match is 31 February, which does not exist. The search stops there and the valid
    // date after it is not tried.
    QTest::newRow("first match only") << QStringLiteral("31.02.2024 и 01.02.2024") << std::optional<QDateTime>();
    // Day and month need two digits each.
    QTest::newRow("none") << QStringLiteral("12.3.2025") << std::optional<QDateTime>();
}

void TestSpecsBuilder::datesIn()
{
    QFETCH(QString, text);
    QFETCH(std::optional<QDateTime>, expected);
    QCOMPARE(dateIn(text), expected);
}

// Gathers notes from decisions, the owner log, the decision file and the stop reason, and checks
// which of them belong to a project with code P7 and name app.
void TestSpecsBuilder::commentsOfProject()
{
    VLSpecsInput input;
    input.decisions = { { at(10), QStringLiteral("По ключу P7"), QStringLiteral("decision") },
        { at(20), QStringLiteral("Упомянут P7 в тексте"), QStringLiteral("decision") },
        { at(30), QStringLiteral("Для App берём тёмную тему"), QStringLiteral("decision") },
        { at(40), QStringLiteral("Чужое"), QStringLiteral("decision") } };
    // Keys pair with decisions by position, so the first has P7, the second P8 and the last two
    // none. The second mentions P7 in its text but is not taken, because the code is compared with
    // the key. The third is found by the project name, ignoring case.
    input.decisionKeys = { QStringLiteral("P7"), QStringLiteral("P8") };
    input.ownerLog = { { at(50), QStringLiteral("про APP и app"), QStringLiteral("owner") },
        { at(60), QStringLiteral("Для App берём тёмную тему"), QStringLiteral("owner") },
        { at(70), QStringLiteral("про другое"), QStringLiteral("owner") } };
    input.stopped.insert(QStringLiteral("/p/app"), QStringLiteral("нет денег"));
    VLSpecFiles files;
    // A date before 1970 has a negative time, yet it must still come ahead of the undated stop
    // note.
    files.decisions = QStringLiteral("## 01.01.1960 Выбор базы\nБерём SQLite.");
    const QList<VLSpecNote> notes
        = comments({}, input, QStringLiteral("/p/app"), QStringLiteral("P7"), QStringLiteral("app"), files);
    QStringList texts;
    for (const VLSpecNote &note : notes)
        texts << note.text;
    // Newest first, undated last, a repeated text once (the decision, listed first, stays).
    QCOMPARE(texts,
        (QStringList { QStringLiteral("про APP и app"), QStringLiteral("Для App берём тёмную тему"),
            QStringLiteral("По ключу P7"), QStringLiteral("01.01.1960 Выбор базы\nБерём SQLite."),
            QStringLiteral("Остановлен: нет денег") }));
    // The owner note at 60 has the same text as the decision at 30. The decision survives, so
    // duplicates are removed before sorting; in newest-first order the owner note would have been
    // kept.
    QCOMPARE(notes.at(1).kind, QStringLiteral("decision"));
    QCOMPARE(notes.last().kind, QStringLiteral("stop"));

    // An empty code never matches an empty key.
    const QList<VLSpecNote> none = comments({}, input, QStringLiteral("/p/x"), QString(), QStringLiteral("xy"), {});
    QVERIFY(none.isEmpty());

    // At most 30, the newest.
    input = {};
    for (int i = 0; i < 35; ++i)
        input.ownerLog.append({ at(i), QStringLiteral("app %1").arg(i), QStringLiteral("owner") });
    const QList<VLSpecNote> many = comments({}, input, QString(), QString(), QStringLiteral("app"), {});
    // Of the times 0 to 34 the newest 30 remain, which are 34 down to 5. Cutting before sorting
    // would have kept the oldest.
    QCOMPARE(many.size(), 30);
    QCOMPARE(many.first().text, QStringLiteral("app 34"));
    QCOMPARE(many.last().text, QStringLiteral("app 5"));
}

// A question and its answer form one note, and a missing question or answer leaves out its line.
// The kind depends on the answer: a phrase handing over the choice makes it automatic, in whatever
// case it is written.
void TestSpecsBuilder::questionsAndAnswers_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kind");
    QTest::newRow("left to agent") << QStringLiteral("Какой цвет?") << QStringLiteral("ок, реши сама")
                                   << QStringLiteral("Вопрос: Какой цвет?\nАвто-решение «Думай сама»: ок, реши сама")
                                   << QStringLiteral("auto");
    QTest::newRow("capital phrase") << QString() << QStringLiteral("ДОВЕРИЛ тебе")
                                    << QStringLiteral("Авто-решение «Думай сама»: ДОВЕРИЛ тебе")
                                    << QStringLiteral("auto");
    // The answer is reduced to its first sentence, so the remark after it is lost.
    QTest::newRow("answer") << QStringLiteral("Какой цвет?")
                            << QStringLiteral("Синий, как у логотипа компании. Подробнее потом.")
                            << QStringLiteral("Вопрос: Какой цвет?\nОтвет: Синий, как у логотипа компании.")
                            << QStringLiteral("answer");
    QTest::newRow("question only") << QStringLiteral("Какой цвет?") << QString()
                                   << QStringLiteral("Вопрос: Какой цвет?") << QStringLiteral("question");
}

void TestSpecsBuilder::questionsAndAnswers()
{
    QFETCH(QString, question);
    QFETCH(QString, answer);
    QFETCH(QString, text);
    QFETCH(QString, kind);
    VLSpecTask task;
    task.question = question;
    task.answer = answer;
    // The note takes its date from the last update of the task.
    task.updated = at(100);
    // A task with neither question nor answer yields no note, although it is the newer one.
    VLSpecTask silent;
    silent.updated = at(200);
    const QList<VLSpecNote> notes = comments({ task, silent }, {}, QString(), QString(), QString(), {});
    QCOMPARE(notes, (QList<VLSpecNote> { { at(100), text, kind } }));
}

// Merges task events, commits and comments into one list, newest first, and checks both the
// wording and the cap on length.
void TestSpecsBuilder::timelineOfProject()
{
    auto task = [](const QString &title, qint64 created, std::optional<qint64> finished) {
        VLSpecTask t;
        t.title = title;
        t.created = at(created);
        if (finished)
            t.finished = at(*finished);
        return t;
    };
    // Both tasks give the text "Поставлено: Вход", and the one at 10 is kept. Duplicates are
    // therefore removed while the tasks are still in list order; after the sort the one at 20
    // would have stayed.
    const QList<VLSpecTask> tasks { task(QStringLiteral("P7 · Вход"), 10, 40),
        task(QStringLiteral("P7 · Вход"), 20, {}) };
    VLSpecFiles files;
    files.commits = { { QStringLiteral("abc"), QStringLiteral("Первый экран"), at(30) } };
    files.firstCommit = at(5);
    // The undated comment has no place in a timeline, and the commit comment is dropped because
    // commits come from the files. This variable hides the function comments() for the rest of the
    // test.
    const QList<VLSpecNote> comments {
        { at(50), QStringLiteral("Решили так: берём базу SQLite, потому что она проще. Потом посмотрим."),
            QStringLiteral("decision") },
        { std::nullopt, QStringLiteral("Без даты"), QStringLiteral("decision") },
        { at(60), QStringLiteral("Коммит из комментариев"), QStringLiteral("commit") },
        { at(70), repeated(QStringLiteral("д"), 150), QStringLiteral("owner") },
    };
    const QList<VLSpecNote> expected {
        { at(70), repeated(QStringLiteral("д"), 119) + u'…', QStringLiteral("owner") },
        { at(50), QStringLiteral("Решили так: берём базу SQLite, потому что она проще."), QStringLiteral("decision") },
        { at(40), QStringLiteral("Сделано: Вход"), QStringLiteral("task") },
        { at(30), QStringLiteral("Коммит: Первый экран"), QStringLiteral("commit") },
        { at(10), QStringLiteral("Поставлено: Вход"), QStringLiteral("task") },
        { at(5), QStringLiteral("Первый коммит"), QStringLiteral("commit") },
    };
    QCOMPARE(timeline(tasks, files, comments), expected);

    QList<VLSpecTask> many;
    for (int i = 0; i < 25; ++i)
        many.append(task(QStringLiteral("Задача %1").arg(i), i, {}));
    const QList<VLSpecNote> cut = timeline(many, {}, {});
    // Each of the 25 tasks gives one event, as none is finished. The newest 20 stay, beginning
    // with task 24.
    QCOMPARE(cut.size(), 20);
    QCOMPARE(cut.first().text, QStringLiteral("Поставлено: Задача 24"));
}

QTEST_GUILESS_MAIN(TestSpecsBuilder)
#include "tst_specsbuilder.moc"
