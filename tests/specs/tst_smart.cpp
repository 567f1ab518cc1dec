/*
 * Checks the highlighter in widening steps: the kind of a line, the styled runs of a line, whole
 * texts, the colours in both themes, and then threads, speed and agreement with a reference
 * pattern. Styled results mostly pass through describe(), which turns a VLSmartString into plain
 * text after checking that its runs cover everything in order, so a table row can state its
 * expectation as one string. Rows come from the _data slot of the same name. Runs are measured in
 * UTF-16 units, while the rules for a line count characters as a reader sees them, and several
 * rows exist to keep the two apart.
 */
#include "Velmora/core/IcuRegex.h"
#include "Velmora/specs/Smart.h"

#include "support/TimeBound.h"

#include <QRandomGenerator>
#include <QTest>

#include <thread>
#include <vector>

// The highlighter's line kinds and rendered runs. A rendering is written as its runs in order,
// each as «text» followed by its colour and font when it has them.
class TestSmart : public QObject
{
    Q_OBJECT
private slots:
    void kinds();
    void classify_data();
    void classify();
    void line_data();
    void line();
    void attributed_data();
    void attributed();
    void colors_data();
    void colors();
    void fromManyThreads();
    void longRunsStayQuick_data();
    void longRunsStayQuick();
    void moneyFollowsThePattern();
    void megabytesOfProse();
};

namespace {

// Names the role rather than the shade, so the expected strings hold in both themes. The switch
// has no default, which lets a compiler warn about an unhandled role; such a role would come out
// as an empty name.
QString roleName(VLSmartColor color)
{
    switch (color.role()) {
    case VLSmartColor::Role::accent:
        return QStringLiteral("accent");
    case VLSmartColor::Role::warn:
        return QStringLiteral("warn");
    case VLSmartColor::Role::wait:
        return QStringLiteral("wait");
    case VLSmartColor::Role::done:
        return QStringLiteral("done");
    case VLSmartColor::Role::money:
        return QStringLiteral("money");
    case VLSmartColor::Role::key:
        return QStringLiteral("key");
    }
    return {};
}

// Gives "bad runs" when runs overlap, leave a gap or stop short; no row expects that text, so
// wrong positions show up as an ordinary mismatch. An empty text without runs gives an empty
// string.
QString describe(const VLSmartString &smart)
{
    QStringList parts;
    qsizetype covered = 0;
    for (const VLSmartRun &run : smart.runs) {
        // The runs cover the text in order, without gaps.
        if (run.start != covered || run.length <= 0)
            return QStringLiteral("bad runs");
        // The sum is where the next run has to begin: after a run of 5 units from 0, the next must
        // start at 5.
        covered += run.length;
        QString part = u'«' + smart.piece(run) + u'»';
        if (run.color)
            part += u' ' + roleName(*run.color);
        // Whatever is not bold is printed as semibold, so a third font would need its own branch
        // here.
        if (run.font)
            part += *run.font == VLSmartFont::bold ? QStringLiteral(" bold") : QStringLiteral(" semibold");
        parts << part;
    }
    // Catches text left over behind the last run, which the loop cannot see.
    if (covered != smart.text.size())
        return QStringLiteral("bad runs");
    return parts.join(u' ');
}

} // namespace

void TestSmart::kinds()
{
    // These stand in the order of allKinds(), since the loop below pairs the two lists by index.
    const QStringList raws { QStringLiteral("heading"), QStringLiteral("warn"), QStringLiteral("wait"),
        QStringLiteral("done"), QStringLiteral("money"), QStringLiteral("key"), QStringLiteral("important"),
        QStringLiteral("plain") };
    const QList<VLSmartKind> all = VLSmart::allKinds();
    // The sizes are compared first because the loop indexes both lists with one counter.
    QCOMPARE(all.size(), raws.size());
    for (qsizetype i = 0; i < all.size(); ++i) {
        QCOMPARE(VLSmart::rawValue(all.at(i)), raws.at(i));
        QCOMPARE(VLSmart::kindFromRaw(raws.at(i)), std::optional(all.at(i)));
    }
    // The lookup respects case, and an unknown or null name gives no kind instead of falling back
    // to plain.
    QCOMPARE(VLSmart::kindFromRaw(QStringLiteral("Heading")), std::nullopt);
    QCOMPARE(VLSmart::kindFromRaw(QString()), std::nullopt);

    // Only the lines' own colours; important and plain colour words, not lines.
    QCOMPARE(VLSmart::color(VLSmartKind::heading), VLSmartColor(VLSmartColor::Role::accent));
    QCOMPARE(VLSmart::color(VLSmartKind::warn), VLSmart::warnColor());
    QCOMPARE(VLSmart::color(VLSmartKind::wait), VLSmart::waitColor());
    QCOMPARE(VLSmart::color(VLSmartKind::done), VLSmart::doneColor());
    QCOMPARE(VLSmart::color(VLSmartKind::money), VLSmart::moneyColor());
    QCOMPARE(VLSmart::color(VLSmartKind::key), VLSmart::keyColor());
    // The accent is the desktop's, opaque, and resolves even in a program without a desktop.
    QCOMPARE(VLSmart::color(VLSmartKind::heading)->resolved(true).alpha(), 255);
    QCOMPARE(VLSmart::color(VLSmartKind::important), std::nullopt);
    QCOMPARE(VLSmart::color(VLSmartKind::plain), std::nullopt);
}

void TestSmart::classify_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("kind");

    // The colon counts towards the limit: 59 letters and the colon make 60, the longest heading of
    // this form.
    const QString upper60 = QString(59, u'Ж') + u':';
    const QString upper61 = QString(60, u'Ж') + u':';
    // The four stars count as well: 2 + 76 + 2 = 80 is still a heading, and one letter more is
    // not.
    const QString stars80 = QStringLiteral("**") + QString(76, u'б') + QStringLiteral("**");
    const QString stars81 = QStringLiteral("**") + QString(77, u'б') + QStringLiteral("**");

    QTest::newRow("empty") << QString() << "plain";
    QTest::newRow("ordinary") << QStringLiteral("Обычная строка") << "plain";
    QTest::newRow("hash") << QStringLiteral("## Итоги") << "heading";
    // The indentation and the bullet are passed over before the marker is looked for.
    QTest::newRow("bullet and warn marker") << QStringLiteral(u"  - \u26A0\uFE0F Сборка упала") << "warn";
    QTest::newRow("warn without selector") << QStringLiteral(u"\u26A0 Осторожно") << "warn";
    QTest::newRow("stop sign") << QStringLiteral(u"\U0001F6D1 Стоп") << "warn";
    QTest::newRow("double bang") << QStringLiteral(u"\u203C\uFE0F Срочно") << "warn";
    // Only the form with the emoji selector is a marker: the bare symbol is another character.
    QTest::newRow("double bang without selector") << QStringLiteral(u"\u203C Срочно") << "plain";
    QTest::newRow("ballot box") << QStringLiteral(u"\u2611\uFE0F Принято") << "done";
    QTest::newRow("ballot box without selector") << QStringLiteral(u"\u2611 Принято") << "plain";
    // An hourglass with the emoji selector is another character than the listed bare one.
    QTest::newRow("hourglass with selector") << QStringLiteral(u"\u23F3\uFE0F Жду сборку") << "plain";
    QTest::newRow("hourglass") << QStringLiteral(u"\u23F3 Жду сборку") << "wait";
    QTest::newRow("question") << QStringLiteral(u"\u2753 Какой порт?") << "wait";
    QTest::newRow("check") << QStringLiteral(u"\u2705 Выложено") << "done";
    QTest::newRow("heavy check") << QStringLiteral(u"\u2714 ok") << "done";
    QTest::newRow("party") << QStringLiteral(u"\U0001F389 Релиз") << "done";
    QTest::newRow("money bag") << QStringLiteral(u"\U0001F4B0 Бюджет") << "money";
    QTest::newRow("card") << QStringLiteral(u"\U0001F4B3 Оплата") << "money";
    QTest::newRow("key") << QStringLiteral(u"\U0001F511 Ключ API") << "key";
    QTest::newRow("calendar") << QStringLiteral(u"\U0001F5D3 Срок") << "key";
    QTest::newRow("alarm") << QStringLiteral(u"\u23F0 Завтра") << "key";
    QTest::newRow("decision prefix") << QStringLiteral("НУЖНО РЕШЕНИЕ: выбрать порт") << "wait";
    // This line also fits the rule of capitals with a colon, so the prefix has to be tested before
    // it.
    QTest::newRow("decision before capitals rule") << QStringLiteral("НУЖНО РЕШЕНИЕ:") << "wait";
    QTest::newRow("waits prefix") << QStringLiteral("ЖДЁТ ответа") << "wait";
    // Е followed by U+0308 is canonically the same letter as Ё, but comparing UTF-16 units would
    // miss it.
    QTest::newRow("waits decomposed") << QStringLiteral(u"ЖДЕ\u0308Т ответа") << "wait";
    QTest::newRow("waits lower case") << QStringLiteral("Ждёт ответа") << "plain";
    QTest::newRow("decision lower case") << QStringLiteral("нужно решение") << "plain";
    QTest::newRow("capitals colon") << QStringLiteral("ИТОГ:") << "heading";
    QTest::newRow("capitals with digits") << QStringLiteral("ИТОГ 2026:") << "heading";
    QTest::newRow("mixed case colon") << QStringLiteral("Итог:") << "plain";
    // Digits have no case, so being free of small letters is not enough: the rule needs at least
    // one letter.
    QTest::newRow("no letter colon") << QStringLiteral("12:") << "plain";
    QTest::newRow("capitals 60") << upper60 << "heading";
    QTest::newRow("capitals 61") << upper61 << "plain";
    QTest::newRow("capitals without colon") << QStringLiteral("ИТОГ") << "plain";
    QTest::newRow("stars") << QStringLiteral("**Главное**") << "heading";
    // Five characters is the shortest form, with one of them between the stars; the next row has
    // nothing there.
    QTest::newRow("stars 5") << QStringLiteral("**a**") << "heading";
    QTest::newRow("stars 4") << QStringLiteral("****") << "plain";
    QTest::newRow("stars 80") << stars80 << "heading";
    QTest::newRow("stars 81") << stars81 << "plain";
    // Characters, not UTF-16 units: eighty letters with marks on them are eighty.
    QTest::newRow("stars 80 with marks") << "**" + QStringLiteral(u"б\u0301").repeated(76) + "**"
                                         << "heading";
    QTest::newRow("stars 81 with marks") << "**" + QStringLiteral(u"б\u0301").repeated(77) + "**"
                                         << "plain";
    // The stars have to close at the end of the line; bold text at the start does not make a
    // heading.
    QTest::newRow("stars open only") << QStringLiteral("**Итог** готово") << "plain";
    // The digit, the point and the blank come first, so the marker is the fourth character, the
    // last place searched.
    QTest::newRow("marker after number") << QStringLiteral(u"1. \u2705 Сделано") << "done";
    QTest::newRow("marker too far") << QStringLiteral(u"Готово \u2705") << "plain";
    // The second digit pushes the hourglass to fifth place, one too far.
    QTest::newRow("marker fifth") << QStringLiteral(u"12) \u23F3 Жду") << "plain";
    // The check is third and the warning sign fourth. Within the first four characters the kind
    // ranks above the position, so warn wins.
    QTest::newRow("warn first among four") << QStringLiteral(u"1.\u2705\u26A0\uFE0F x") << "warn";
    // A marker at the very start is settled before the first four are searched, so the warning
    // sign behind it does not count.
    QTest::newRow("start before four") << QStringLiteral(u"\u2705\u26A0\uFE0F x") << "done";
    // Four characters as seen: a family emoji of seven code points is one of them.
    QTest::newRow("joined emoji counts once")
        << QStringLiteral(u"\U0001F469\u200D\U0001F469\u200D\U0001F467 \u2705") << "done";
    // The family, a blank, the digit and another blank fill the four places, which leaves the
    // check fifth.
    QTest::newRow("joined emoji then too far")
        << QStringLiteral(u"\U0001F469\u200D\U0001F469\u200D\U0001F467 1 \u2705") << "plain";
    QTest::newRow("round bullet") << QStringLiteral(u"\u2022 \u23F3 Жду") << "wait";
    QTest::newRow("quote bullet") << QStringLiteral("> # Цитата") << "heading";
    QTest::newRow("bullet then hash") << QStringLiteral("- # Раздел") << "heading";
    // Only one bullet is taken off, so the second dash still stands before the hash.
    QTest::newRow("one bullet only") << QStringLiteral("- - # Раздел") << "plain";
    // Trimming covers blanks beyond ASCII: here a no-break space and an em space.
    QTest::newRow("unicode spaces trimmed") << QStringLiteral(u"\u00A0\u2003\u23F3 Жду") << "wait";
    QTest::newRow("ideographic space") << QStringLiteral(u"\u3000## Итоги") << "heading";
    QTest::newRow("tab") << QStringLiteral("\t# Итоги") << "heading";
    QTest::newRow("trailing spaces") << QStringLiteral(u"ИТОГ:\u00A0 \t") << "heading";
    // Line breaks are not trimmed as blanks are. The break is the first character here, so the
    // hash does not lead, and in the next two rows it keeps the colon or the stars from being
    // last.
    QTest::newRow("leading line break kept") << QStringLiteral("\n# Итоги") << "plain";
    QTest::newRow("trailing line break kept") << QStringLiteral("ИТОГ:\n") << "plain";
    QTest::newRow("trailing return kept") << QStringLiteral("**Главное**\r") << "plain";
}

void TestSmart::classify()
{
    QFETCH(QString, line);
    QFETCH(QString, kind);
    QCOMPARE(VLSmart::rawValue(VLSmart::classify(line)), kind);
}

void TestSmart::line_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("runs");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("plain") << QStringLiteral("Просто текст") << QStringLiteral("«Просто текст»");
    // The dash is shown as a round bullet and the indentation stays; the line's style covers both.
    QTest::newRow("warn line") << QStringLiteral(u"  - \u26A0\uFE0F Сборка упала")
                               << QStringLiteral(u"«  \u2022 \u26A0\uFE0F Сборка упала» warn semibold");
    QTest::newRow("hash heading") << QStringLiteral("## Итоги") << QStringLiteral("«Итоги» accent bold");
    // The indentation is kept, while the blanks after the hashes and at the end go away with the
    // markup.
    QTest::newRow("indented heading") << QStringLiteral("   ## Итоги  ") << QStringLiteral("«   Итоги» accent bold");
    QTest::newRow("only the first hashes") << QStringLiteral("# ## Итоги") << QStringLiteral("«## Итоги» accent bold");
    // Hashes are removed only when they lead after the indentation. Behind a bullet they stay in
    // the text, and so does the dash, though the line is still a heading.
    QTest::newRow("heading keeps its bullet")
        << QStringLiteral("- # Раздел") << QStringLiteral("«- # Раздел» accent bold");
    QTest::newRow("capitals heading") << QStringLiteral("ИТОГ:") << QStringLiteral("«ИТОГ:» accent bold");
    QTest::newRow("stars heading") << QStringLiteral("**Главное**") << QStringLiteral("«Главное» accent bold");
    // The inline marks are removed, but the heading's style replaces theirs, so one run is left
    // instead of several.
    QTest::newRow("code in heading") << QStringLiteral("### `код` и **жирный**")
                                     << QStringLiteral("«код и жирный» accent bold");
    // With nothing between the stars this is no heading. It is read as inline markup, an empty
    // bold pair, and leaves neither text nor runs.
    QTest::newRow("four stars") << QStringLiteral("****") << QString();
    QTest::newRow("decision prefix") << QStringLiteral("НУЖНО РЕШЕНИЕ:")
                                     << QStringLiteral("«НУЖНО РЕШЕНИЕ:» wait semibold");
    // The important word inside an already coloured match is skipped.
    QTest::newRow("decision words") << QStringLiteral("нужно решение")
                                    << QStringLiteral("«нужно решение» wait semibold");
    QTest::newRow("important word") << QStringLiteral("Это обязательно")
                                    << QStringLiteral("«Это » «обязательно» semibold");
    QTest::newRow("done by marker") << QStringLiteral(u"1. \u2705 Сделано")
                                    << QStringLiteral(u"«1. \u2705 Сделано» done");
    // The check is the eighth character, too far to mark the line, so only the word is coloured.
    QTest::newRow("done word") << QStringLiteral(u"Готово \u2705") << QStringLiteral(u"«Готово» done « \u2705»");
    // "работает" inside the coloured "не работает" is skipped.
    QTest::newRow("not working") << QStringLiteral("Сервис не работает")
                                 << QStringLiteral("«Сервис » «не работает» warn semibold");
    // The word and the amount are separate matches, so the blank between them stays plain, while
    // the blanks inside the amount belong to it.
    QTest::newRow("price") << QStringLiteral(u"Цена 1 500 \u20BD")
                           << QStringLiteral(u"«Цена» money « » «1 500 \u20BD» money");
    QTest::newRow("dollars") << QStringLiteral("Итого $ 100") << QStringLiteral("«Итого » «$ 100» money");
    QTest::newRow("upper case word") << QStringLiteral("ERROR here") << QStringLiteral("«ERROR» warn semibold « here»");
    // The word is found inside a longer one too, and only the part that matched takes the colour.
    QTest::newRow("inside a word") << QStringLiteral("errors") << QStringLiteral("«error» warn semibold «s»");
    QTest::newRow("cyrillic any case") << QStringLiteral("ОШИБКА сборки и Блокеры")
                                       << QStringLiteral("«ОШИБКА» warn semibold « сборки и » «Блокеры» warn semibold");
    // Here the match runs on through the ending, so all eight letters are coloured, unlike the
    // plain s in the row for errors.
    QTest::newRow("whole word") << QStringLiteral("ошибками") << QStringLiteral("«ошибками» warn semibold");
    QTest::newRow("deadline") << QStringLiteral("\tСрок до 12.05")
                              << QStringLiteral("«\t» «Срок» key « » «до 12.05» key");
    // The key match covers the start of the money one only in part, so it takes its whole range.
    QTest::newRow("partial overlap") << QStringLiteral("до 10.05 руб") << QStringLiteral("«до 10.05» key « руб» money");
    // A line with a colour of its own skips the search for words; otherwise the second word would
    // turn into a warning.
    QTest::newRow("line colour, no word pass")
        << QStringLiteral(u"\u2705 ошибка исправлена") << QStringLiteral(u"«\u2705 ошибка исправлена» done");
    // A money line sets a colour but no font, so bold survives and splits the line into three
    // runs.
    QTest::newRow("marker line keeps bold") << QStringLiteral(u"\U0001F4B0 **500** в месяц")
                                            << QStringLiteral(u"«\U0001F4B0 » money «500» money bold « в месяц» money");
    // A wait line brings its own semibold, which replaces bold, and the equal runs come out as
    // one.
    QTest::newRow("wait line replaces bold")
        << QStringLiteral(u"\u23F3 **ответ** от тебя") << QStringLiteral(u"«\u23F3 ответ от тебя» wait semibold");
    QTest::newRow("bold") << QStringLiteral("Это **жирно** тут") << QStringLiteral("«Это » «жирно» bold « тут»");
    // The price word sets a colour only, so it adds to the bold it finds.
    QTest::newRow("bold does not block") << QStringLiteral("**Цена** вопроса")
                                         << QStringLiteral("«Цена» money bold « вопроса»");
    // An important word is the reverse, a font without a colour, and its semibold takes the place
    // of bold.
    QTest::newRow("semibold over bold") << QStringLiteral("Это **важно**") << QStringLiteral("«Это » «важно» semibold");
    // Ticks protect what they enclose: the stars stay as text and the code gets no style of its
    // own.
    QTest::newRow("code is plain") << QStringLiteral("Флаг `**x**` тут") << QStringLiteral("«Флаг **x** тут»");
    // Code is not exempt from the search for words, which still colours a match inside the ticks.
    QTest::newRow("words in code") << QStringLiteral("`error`") << QStringLiteral("«error» warn semibold");
    // A pair with nothing inside disappears, and the text on both sides joins into one run.
    QTest::newRow("empty bold") << QStringLiteral("a****b") << QStringLiteral("«ab»");
    // An opening mark without a partner is ordinary text and stays visible.
    QTest::newRow("unclosed stars") << QStringLiteral("a **b") << QStringLiteral("«a **b»");
    QTest::newRow("unclosed tick") << QStringLiteral("a `b") << QStringLiteral("«a `b»");
    // A tick that does not close must not swallow the rest of the line: the stars behind it still
    // work.
    QTest::newRow("stars after unclosed tick") << QStringLiteral("`a **b**") << QStringLiteral("«`a » «b» bold");
    // The first two stars open the bold text, so the third becomes part of it.
    QTest::newRow("three stars") << QStringLiteral("x ***a**") << QStringLiteral("«x » «*a» bold");
    // A keycap is one character, not a heading mark: only the capitals make this a heading.
    QTest::newRow("keycap is no hash") << QStringLiteral(u"#\u20E3 ИТОГ:")
                                       << QStringLiteral(u"«#\u20E3 ИТОГ:» accent bold");
    // A dash or a star before a blank becomes the round bullet; the quote sign in the last row
    // keeps its form.
    QTest::newRow("dash bullet") << QStringLiteral("  - пункт") << QStringLiteral(u"«  \u2022 пункт»");
    QTest::newRow("star bullet") << QStringLiteral("* пункт") << QStringLiteral(u"«\u2022 пункт»");
    // A blank with a mark on it is another character: no bullet, no indentation.
    QTest::newRow("dash before a marked blank")
        << QStringLiteral(u"- \u0301пункт") << QStringLiteral(u"«- \u0301пункт»");
    QTest::newRow("marked blank after the indentation")
        << QStringLiteral(u"  \u0301- пункт") << QStringLiteral(u"«  \u0301- пункт»");
    QTest::newRow("quote stays") << QStringLiteral("> цитата") << QStringLiteral("«> цитата»");
}

void TestSmart::line()
{
    QFETCH(QString, line);
    QFETCH(QString, runs);
    QCOMPARE(describe(VLSmart::line(line)), runs);
}

void TestSmart::attributed_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("runs");

    QTest::newRow("empty") << QString() << QString() << QString();
    // Neighbouring runs of the same style are joined across line breaks, so these four units make
    // one run.
    QTest::newRow("empty middle line") << QStringLiteral("a\n\nb") << QStringLiteral("a\n\nb")
                                       << QStringLiteral("«a\n\nb»");
    // The empty last line is kept, so the text still ends in its break.
    QTest::newRow("last line empty") << QStringLiteral("a\n") << QStringLiteral("a\n") << QStringLiteral("«a\n»");
    // The break takes no style from the lines beside it, so it forms a plain run between the
    // coloured ones.
    QTest::newRow("plain break between kinds")
        << QStringLiteral("## Итоги\nошибка\n\u2705 done") << QStringLiteral("Итоги\nошибка\n\u2705 done")
        << QStringLiteral("«Итоги» accent bold «\n» «ошибка» warn semibold «\n» «\u2705 done» done");
    // Markup does not run across lines.
    QTest::newRow("stars per line") << QStringLiteral("a **b\nc** d") << QStringLiteral("a **b\nc** d")
                                    << QStringLiteral("«a **b\nc** d»");
}

void TestSmart::attributed()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(QString, runs);
    const VLSmartString smart = VLSmart::attributed(text);
    QCOMPARE(smart.text, shown);
    QCOMPARE(describe(smart), runs);
}

void TestSmart::colors_data()
{
    QTest::addColumn<VLSmartColor>("color");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("expected");

    // One call adds two rows. The theme goes into the name, which keeps them apart in a failure
    // report; the shades are given dark first, then light.
    const auto row = [](const char *name, VLSmartColor color, QColor dark, QColor light) {
        QTest::addRow("%s dark", name) << color << true << dark;
        QTest::addRow("%s light", name) << color << false << light;
    };
    row("warn", VLSmart::warnColor(), QColor::fromRgbF(1.0f, 0.42f, 0.38f), QColor::fromRgbF(0.8f, 0.12f, 0.1f));
    row("wait", VLSmart::waitColor(), QColor::fromRgbF(1.0f, 0.68f, 0.22f), QColor::fromRgbF(0.8f, 0.42f, 0.0f));
    row("done", VLSmart::doneColor(), QColor::fromRgbF(0.38f, 0.84f, 0.5f), QColor::fromRgbF(0.1f, 0.55f, 0.22f));
    row("money", VLSmart::moneyColor(), QColor::fromRgbF(0.96f, 0.8f, 0.3f), QColor::fromRgbF(0.62f, 0.45f, 0.0f));
    row("key", VLSmart::keyColor(), QColor::fromRgbF(0.5f, 0.7f, 1.0f), QColor::fromRgbF(0.1f, 0.36f, 0.84f));
}

void TestSmart::colors()
{
    QFETCH(VLSmartColor, color);
    QFETCH(bool, dark);
    QFETCH(QColor, expected);
    const QColor resolved = color.resolved(dark);
    QCOMPARE(resolved.spec(), QColor::Rgb);
    // rgb() leaves the alpha out, so opacity needs a check of its own.
    QCOMPARE(resolved.alphaF(), 1.0f);
    // Compared in 8 bits a channel: QColor keeps 16, where the same shade reached by another
    // calculation could differ in the last place.
    QCOMPARE(resolved.rgb(), expected.rgb());
}

// The patterns are built once, by whichever thread comes first; every thread then renders the
// same runs.
void TestSmart::fromManyThreads()
{
    // The lines hold a heading, warnings, an amount, a deadline, a decision, an important word and
    // a done marker, so the threads go through many of the patterns.
    const QString text = QStringLiteral(u"## Итоги\nСервис не работает\nЦена 1 500 \u20BD, срок до 12.05\n"
                                        u"нужно решение, это важно\n\u2705 готово");
    // Sized ahead of the threads: each writes only its own element, which needs no lock, whereas
    // growing the vector would move the strings away from under them.
    std::vector<QString> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&text, &seen, i] {
            // The repetition makes it likely that the threads really overlap.
            for (int round = 0; round < 20; ++round)
                seen[i] = describe(VLSmart::attributed(text));
        });
    }
    // Joining comes before the checks because a failed check returns, and destroying a thread that
    // is still joinable ends the program.
    for (std::thread &thread : threads)
        thread.join();
    // Rendered only now, so that this function does not itself build the patterns ahead of the
    // threads.
    const QString expected = describe(VLSmart::attributed(text));
    // Without this, eight results that were equally empty or equally wrong would pass.
    QVERIFY(expected.contains(QStringLiteral("«не работает» warn semibold")));
    for (const QString &one : seen)
        QCOMPARE(one, expected);
}

// Lines of 40,000 to 100,000 characters of what the money words look for: each is read once, and
// a run that ends in a currency is money as a whole.
void TestSmart::longRunsStayQuick_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("money"); // the whole line is money; else none of it
    // No currency follows, so the whole run is in vain. A search that began again at each number
    // and read to the end would take about 20,000 × 40,000 ÷ 2 = 400 million steps.
    const QString ones = QStringLiteral("1 ").repeated(20000);
    QTest::newRow("ones, 40 KB") << ones << false;
    QTest::newRow("ones and roubles") << ones + u'\u20BD' << true;
    QTest::newRow("digits") << QString(100000, '7') << false;
    QTest::newRow("digits and dollars") << QString(100000, '7') + '$' << true;
    // The digit opens a run of 100,000 blanks, points and commas, and only the x at its end shows
    // that it is no amount.
    QTest::newRow("blanks, points and commas") << '1' + QStringLiteral(u" .,\u00A0").repeated(25000) + 'x' << false;
    QTest::newRow("blanks, points, commas and euros")
        << '1' + QStringLiteral(u" .,\u00A0").repeated(25000) + "EUR" << true;
    // A sign needs a digit after it, so each of these starts an amount that does not come about.
    QTest::newRow("dollar signs") << QString(100000, '$') << false;
    QTest::newRow("a dollar and a run") << "$1" + QStringLiteral(" 1").repeated(50000) << true;
    // A currency word takes the letters attached to it, however many, so the ending is money too.
    QTest::newRow("roubles and letters") << "5 руб" + QString(100000, u'л') << true;
    QTest::newRow("price and letters") << "цена" + QString(100000, u'м') << true;
}

void TestSmart::longRunsStayQuick()
{
    QFETCH(QString, line);
    QFETCH(bool, money);
    VLSmartString shown;
    // The result is kept outside the timed call so that it can be checked afterwards.
    const double took = TimeBound::elapsed([&] { shown = VLSmart::line(line); });
    QCOMPARE(shown.text, line);
    // One run means one style for the whole line, and it also makes first() valid on the next
    // line.
    QCOMPARE(shown.runs.size(), 1);
    QCOMPARE(shown.runs.first().color, money ? std::optional(VLSmart::moneyColor()) : std::nullopt);
    // Time is judged last, so a quick but wrong result fails on its content, and the measured
    // value is printed.
    QVERIFY2(took < TimeBound::ms(100), qPrintable(QString::number(took)));
}

// Money is found where the pattern below finds it, on plain lines made of the pieces that decide
// it: digits of several scripts (one of two UTF-16 units), blanks of several kinds, points,
// commas, currency signs and words in any case, and letters around them.
void TestSmart::moneyFollowsThePattern()
{
    // The reference the highlighter has to agree with. An amount takes the blanks, points and
    // commas behind its digits along: in "$1, x" the match is "$1, ".
    const IcuRegex pattern(
        QStringLiteral(
            R"re((\$\s?\d[\d\s.,]*|\d[\d\s.,]*\s?(?:\$|₽|€|руб\w*|долл\w*|USD|EUR)|₽\s?\d[\d\s.,]*|€\s?\d[\d\s.,]*|цен[аыеуой]\w*|стоимост\w*|оплат\w*|бюджет\w*))re"),
        IcuRegex::CaseInsensitive);
    // The blank is listed twice and so drawn more often. ſ and U+1C81 equal s and д only under
    // case folding, which goes beyond pairs of upper and lower case. No piece holds a markup
    // character, so the shown text must equal the line.
    const QStringList pieces { "1", "23", QStringLiteral(u"\u0663"), QStringLiteral(u"\U0001D7D9"), " ", " ",
        QStringLiteral(u"\u00A0"), "\t", ".", ",", "$", QStringLiteral(u"\u20BD"), QStringLiteral(u"\u20AC"), "руб",
        "РУБ", "рублей", "долл", QStringLiteral(u"\u1C81олл"), "USD", "usd", QStringLiteral(u"uſd"), "eur", "цена",
        "ЦЕНЫ", "стоимость", "оплата", "бюджет", "x", "я" };
    // The fixed seed gives the same lines on each run, so a failure can be repeated.
    QRandomGenerator random(65);
    // Counts the lines where the reference finds money; a sample with hardly any, or with nothing
    // else, would prove little.
    int coloured = 0;
    for (int i = 0; i < 3000; ++i) {
        QString line;
        // bounded(12) gives 0 to 11, so a line has 1 to 12 pieces and is not empty.
        for (int k = 1 + random.bounded(12); k > 0; --k)
            line += pieces.at(random.bounded(pieces.size()));
        // One flag for each UTF-16 unit. Two matches that touch then compare equal whether they
        // are shown as one run or as two.
        QList<bool> expected(line.size(), false);
        for (const IcuRegex::Match &match : pattern.matches(line)) {
            for (qsizetype at = match.start; at < match.start + match.length; ++at)
                expected[at] = true;
        }
        const VLSmartString shown = VLSmart::line(line);
        QCOMPARE(shown.text, line);
        QList<bool> money(line.size(), false);
        for (const VLSmartRun &run : shown.runs) {
            // The pieces are meant to trigger money alone; another colour would make the flags
            // below mean something else.
            QVERIFY(!run.color || *run.color == VLSmart::moneyColor());
            for (qsizetype at = run.start; at < run.start + run.length; ++at)
                money[at] = run.color.has_value();
        }
        // Prints the line, because a random one could not be told from its row or number.
        QVERIFY2(money == expected, qPrintable(QStringLiteral("line «%1»").arg(line)));
        coloured += expected.contains(true) ? 1 : 0;
    }
    QVERIFY(coloured > 1000); // most lines hold money, and not all of them
    QVERIFY(coloured < 2900);
}

// Two megabytes of short lines as a card's text holds them.
void TestSmart::megabytesOfProse()
{
    // Only the second line yields money runs, four of them: the price word, "1 500 ₽", the budget
    // word and "$ 300." with its point. The payment word in the line marked done keeps that line's
    // colour.
    const QStringList lines { "Сборка прошла, тесты зелёные, выложено в TestFlight.",
        "Цена подписки 1 500 ₽ в месяц, бюджет на рекламу $ 300.",
        "ВАЖНО: не трогай ключ API до 12.05.", "  - Сервис не работает после обновления, ошибка 502", "## Итоги недели",
        "Ждёт твоего решения: какой порт оставить?", "**Главное**", "1. ✅ Сделано: экран оплаты",
        "The quick brown fox jumps over the lazy dog 42 times.", "", "> цитата из отзыва: «очень удобно»" };
    QString text;
    // Whole blocks are added until the size in UTF-16 units is reached, so the counts below stay
    // multiples of one block.
    while (text.size() < 2 * 1024 * 1024)
        text += lines.join(u'\n') + u'\n';
    VLSmartString shown;
    const double took = TimeBound::elapsed([&] { shown = VLSmart::attributed(text); });
    // Markup may shorten a line, but no line may be lost or added.
    QCOMPARE(shown.text.count(u'\n'), text.count(u'\n'));
    // The phrase occurs once in a block, so its count is the number of blocks, each with four
    // money runs.
    QCOMPARE(std::count_if(shown.runs.cbegin(), shown.runs.cend(),
                 [](const VLSmartRun &run) { return run.color == VLSmart::moneyColor(); }),
        4 * text.count(QStringLiteral("Цена подписки")));
    QVERIFY2(took < TimeBound::ms(1000), qPrintable(QString::number(took)));
}

QTEST_GUILESS_MAIN(TestSmart)
#include "tst_smart.moc"
