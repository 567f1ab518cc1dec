/*
 * Checks a regular expression wrapper built on ICU that takes and gives QString, from plain
 * replacements to patterns that would otherwise backtrack for ages. An IcuRegex is built once,
 * stays const and serves matches, contains, replaceAll and search, even from several threads. A
 * Search carries state of its own between tries: how much of its limit is spent and whether it
 * timed out. The runaway tests compare results and also measure the time, so a right answer that
 * comes too late still fails.
 */
#include "Velmora/core/IcuRegex.h"

#include "support/TimeBound.h"

#include <QTest>

#include <thread>
#include <vector>

// Qt Test runs the private slots as tests, except that a slot ending in _data only fills a table:
// its partner then runs once per row and fetches the columns by name.
class TestIcuRegex : public QObject
{
    Q_OBJECT
private slots:
    void replaceAll_data();
    void replaceAll();
    void matchesGiveGroupsAndPositions();
    void invalidPatternLeavesTextAlone();
    void options();
    void sharedAcrossThreads();
    void runawayPatternGivesUp_data();
    void runawayPatternGivesUp();
    void longLinearSearchIsNotCut();
    void searchFromChosenPlaces();
    void searchSharesOneLimit();
};

void TestIcuRegex::replaceAll_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("result");

    QTest::newRow("look-behind") << "(?<=[0-9])x"
                                 << "1x ax 2x"
                                 << ""
                                 << "1 ax 2";
    QTest::newRow("group reference") << "(\\w+)@(\\w+)"
                                     << "a@b c@d"
                                     << "$2@$1"
                                     << "b@a d@c";
    // ICU's \w and \b know Cyrillic letters.
    QTest::newRow("unicode word") << "\\bжук\\b"
                                  << "жук жуки жук"
                                  << "X"
                                  << "X жуки X";
    QTest::newRow("no match") << "z+"
                              << "abc"
                              << "-"
                              << "abc";
    // The emoji is two UTF-16 units, so the look-behind has to step back over both as one
    // character. Only the a after it changes; the last b was there before.
    QTest::newRow("surrogate pair") << "(?<=🙂)a"
                                    << "🙂a b"
                                    << "b"
                                    << "🙂b b";
    // The replacement reads \$1: the backslash makes the dollar plain, so the result is the two
    // characters $1. The pattern has no group that $1 could refer to.
    QTest::newRow("escaped dollar") << "a"
                                    << "a"
                                    << "\\$1"
                                    << "$1";
}

void TestIcuRegex::replaceAll()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(QString, replacement);
    QFETCH(QString, result);
    const IcuRegex regex(pattern);
    QVERIFY2(regex.isValid(), qPrintable(regex.errorString()));
    QCOMPARE(regex.replaceAll(text, replacement), result);
}

void TestIcuRegex::matchesGiveGroupsAndPositions()
{
    const IcuRegex regex(QStringLiteral("(\\d+)(?:-(\\w+))?"));
    const QList<IcuRegex::Match> found = regex.matches(QStringLiteral("🙂12-ab x 7"));
    QCOMPARE(found.size(), 2);
    QCOMPARE(found[0].start, 2); // the emoji takes two UTF-16 units, as in QString
    QCOMPARE(found[0].length, 5);
    QCOMPARE(found[0].captured, (QStringList { "12-ab", "12", "ab" }));
    // The optional tail takes no part in the match of 7, yet its group keeps an empty entry, so a
    // group's number stays valid as an index into captured.
    QCOMPARE(found[1].captured, (QStringList { "7", "7", QString() }));
    QVERIFY(regex.contains(QStringLiteral("a1")));
    QVERIFY(!regex.contains(QStringLiteral("abc")));
}

// An invalid pattern still gives an object that can be called: it finds nothing and returns the
// text as it came. The text equals the pattern letter for letter, so a fallback to plain text
// search would show up here.
void TestIcuRegex::invalidPatternLeavesTextAlone()
{
    const IcuRegex regex(QStringLiteral("(unclosed"));
    QVERIFY(!regex.isValid());
    QVERIFY(!regex.errorString().isEmpty());
    QCOMPARE(regex.replaceAll(QStringLiteral("(unclosed"), QStringLiteral("x")), QStringLiteral("(unclosed"));
    QVERIFY(regex.matches(QStringLiteral("(unclosed")).isEmpty());
    QVERIFY(!regex.contains(QStringLiteral("(unclosed")));
}

// The Latin patterns are first tried without the flag and then with it, so each of those pairs
// shows that the flag alone makes the difference. The Cyrillic line needs case folding beyond
// ASCII.
void TestIcuRegex::options()
{
    QVERIFY(!IcuRegex(QStringLiteral("abc")).contains(QStringLiteral("ABC")));
    QVERIFY(IcuRegex(QStringLiteral("abc"), IcuRegex::CaseInsensitive).contains(QStringLiteral("ABC")));
    QVERIFY(IcuRegex(QStringLiteral("жук"), IcuRegex::CaseInsensitive).contains(QStringLiteral("ЖУК")));
    QVERIFY(!IcuRegex(QStringLiteral("^b")).contains(QStringLiteral("a\nb")));
    QVERIFY(IcuRegex(QStringLiteral("^b"), IcuRegex::AnchorsMatchLines).contains(QStringLiteral("a\nb")));
    QVERIFY(!IcuRegex(QStringLiteral("a.b")).contains(QStringLiteral("a\nb")));
    QVERIFY(IcuRegex(QStringLiteral("a.b"), IcuRegex::DotMatchesLineSeparators).contains(QStringLiteral("a\nb")));
}

// Eight threads use one const regex at once, so match state kept in the shared object would mix up
// their results. Thread 3, for example, ends with 3199+7, where the look-behind lets +7 be cut and
// 3199 remain.
void TestIcuRegex::sharedAcrossThreads()
{
    const IcuRegex regex(QStringLiteral("(?<=[0-9])\\+[0-9]+"));
    QList<QString> results(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&regex, &results, t] {
            QString last;
            for (int i = 0; i < 200; ++i)
                last = regex.replaceAll(QString::number(t * 1000 + i) + QStringLiteral("+7"), QString());
            // The list has its full size before the threads start and each thread writes only its
            // own element, so no lock is needed; the results are read after the joins.
            results[t] = last;
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t)
        QCOMPARE(results[t], QString::number(t * 1000 + 199));
}

void TestIcuRegex::runawayPatternGivesUp_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found"); // what matched before the pattern ran away

    // Forty letters can be divided among the repeats of the inner group in 2^39 ways, and with no
    // b in the text none of them succeeds.
    QTest::newRow("nested repeat") << "(a+)+b" << QString(40, 'a') << QStringList {};
    // Ninety letters can be made of ones and twos in about 4.7 * 10^18 ways, so a longer text does
    // not have to be very long to be hopeless.
    QTest::newRow("overlapping alternatives") << "(a|aa)+c" << QString(90, 'a') << QStringList {};
    // The closing ! is neither a word character nor a blank, so $ is never reached and the ways to
    // divide the words are tried in turn.
    QTest::newRow("words to the end") << "^(\\w+\\s?)*$" << QString("an ordinary sentence ").repeated(4) + "!"
                                      << QStringList {};
    // Work that grows with the square of the text: every blank starts a try over all the rest.
    QTest::newRow("blanks before a missing mark") << "\\s*x" << QString(100000, ' ') << QStringList {};
    QTest::newRow("matches before it stand") << "(a+)+b"
                                             << "ab " + QString(40, 'a') << QStringList { "ab" };
}

void TestIcuRegex::runawayPatternGivesUp()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    const IcuRegex regex(pattern);
    QVERIFY2(regex.isValid(), qPrintable(regex.errorString()));

    QList<IcuRegex::Match> matches;
    bool contains = true;
    QString replaced;
    // One measurement covers all three calls, so together they have to stay under the 500 ms
    // checked below.
    const double took = TimeBound::elapsed([&] {
        matches = regex.matches(text);
        contains = regex.contains(text);
        replaced = regex.replaceAll(text, QStringLiteral("-"));
    });
    QStringList whole;
    for (const IcuRegex::Match &match : matches)
        whole << match.captured.value(0);
    QCOMPARE(whole, found);
    // One match is enough for contains, so it is true for "ab " followed by forty letters,
    // although the rest of that text runs away.
    QCOMPARE(contains, !found.isEmpty());
    QCOMPARE(replaced, text); // a replacement that cannot finish leaves the text as it was
    QVERIFY2(took < TimeBound::ms(500), qPrintable(QString::number(took)));
}

void TestIcuRegex::longLinearSearchIsNotCut()
{
    // The limit grows with the text: words over 4 MB of prose are all found.
    const QString line
        = QStringLiteral("Сборка не работает: ошибка сети, error 5; потом failed снова. Всё в порядке.\n");
    // The line has 77 UTF-16 units, which gives 54471 whole lines and, with five matches in each,
    // 272355 matches.
    const qsizetype lines = 4 * 1024 * 1024 / line.size();
    const QString text = line.repeated(lines);
    const IcuRegex words(
        QStringLiteral("(ошибк\\w*|error|failed|не\\s+работает|порядк\\w*)"), IcuRegex::CaseInsensitive);
    QCOMPARE(words.matches(text).size(), 5 * lines);
    // The prose has no # of its own, so counting them counts the replacements.
    QCOMPARE(words.replaceAll(text, QStringLiteral("#")).count(QLatin1Char('#')), 5 * lines);

    IcuRegex::Search search = words.search(text);
    qsizetype from = 0;
    qsizetype count = 0;
    while (const auto match = search.next(from)) {
        ++count;
        // The next try begins where this match ended. The pattern cannot match empty text, so from
        // grows each time and the loop ends.
        from = match->start + match->length;
    }
    QCOMPARE(count, 5 * lines);
    QVERIFY(!search.timedOut());
}

void TestIcuRegex::searchFromChosenPlaces()
{
    // Positions count UTF-16 units: x is 0, 12ab is 1 to 4, 7 is 6, the emoji is 8 and 9, 99z is
    // 10 to 12, and the size is 13.
    const QString text = QStringLiteral("x12ab 7 🙂99z");
    const IcuRegex regex(QStringLiteral("(\\d+)([a-z]*)"));
    IcuRegex::Search search = regex.search(text);

    const auto next = search.next(0);
    QVERIFY(next);
    QCOMPARE(next->start, 1);
    QCOMPARE(next->length, 4);
    QCOMPARE(next->captured, (QStringList { "12ab", "12", "ab" }));
    // A try may begin anywhere, also inside what an earlier match took.
    QCOMPARE(search.next(2)->captured.value(0), QStringLiteral("2ab"));
    QCOMPARE(search.next(5)->start, 6);
    QCOMPARE(search.next(8)->start, 10); // after the emoji's two units
    QCOMPARE(search.next(8)->captured.value(0), QStringLiteral("99z"));
    QVERIFY(!search.next(13));
    QVERIFY(!search.next(text.size()));
    // A start outside the text finds nothing instead of being moved to the nearest end.
    QVERIFY(!search.next(-1));
    QVERIFY(!search.next(text.size() + 1));

    QCOMPARE(search.at(1)->captured.value(0), QStringLiteral("12ab"));
    QVERIFY(!search.at(0)); // no match begins at the x
    QCOMPARE(search.at(1, 3)->captured.value(0), QStringLiteral("12")); // nothing past the bound is seen
    // An end that lies before the start is refused, as is one past the text on the next line.
    QVERIFY(!search.at(5, 3));
    QVERIFY(!search.at(1, text.size() + 1));

    // Within the bounds, ^ and $ hold at their ends.
    IcuRegex::Search whole = IcuRegex(QStringLiteral("^\\d+$")).search(text);
    // The bounds 6 and 7 enclose just the digit, so both anchors hold. With 8 as the end the blank
    // comes inside and $ fails after the 7.
    QCOMPARE(whole.at(6, 7)->captured.value(0), QStringLiteral("7"));
    QVERIFY(!whole.at(6, 8));
    QVERIFY(!whole.next(0));

    // The regex is a temporary that is gone after this statement, so the search must not depend on
    // that object still living. An invalid pattern is also kept apart from a time-out.
    IcuRegex::Search invalid = IcuRegex(QStringLiteral("(unclosed")).search(text);
    QVERIFY(!invalid.next(0));
    QVERIFY(!invalid.at(0));
    QVERIFY(!invalid.timedOut());
}

void TestIcuRegex::searchSharesOneLimit()
{
    // Every try of one search counts against one limit: once a runaway try has spent it, later
    // tries find nothing at once, and the search says why.
    const QString text = QString(40, 'a') + QStringLiteral(" b");
    const IcuRegex runaway(QStringLiteral("(a+)+b"));
    IcuRegex::Search search = runaway.search(text);
    // A QVERIFY that fails in here leaves only the lambda; the failure is recorded all the same
    // and the time is still checked afterwards.
    const double took = TimeBound::elapsed([&] {
        QVERIFY(!search.next(0));
        QVERIFY(search.timedOut());
        QVERIFY(!search.next(20));
        QVERIFY(!search.at(0));
    });
    QVERIFY2(took < TimeBound::ms(500), qPrintable(QString::number(took)));

    // Many short tries that each take little never add up to the limit.
    const QString many(100000, 'a');
    // This makes 100000 tries on one search, each taking a single letter. A limit that charged a
    // fixed large cost per try would run out before the end.
    IcuRegex::Search each = IcuRegex(QStringLiteral("a")).search(many);
    qsizetype found = 0;
    for (qsizetype i = 0; i < many.size(); ++i)
        found += each.at(i) ? 1 : 0;
    QCOMPARE(found, many.size());
    QVERIFY(!each.timedOut());
}

QTEST_GUILESS_MAIN(TestIcuRegex)
#include "tst_icuregex.moc"
