/*
 * Drives VLEconomy::menuEntries with a summary, a language, a time and a callback, then inspects
 * the entries it returns. Before each test, init points VL_ECONOMY_FILE at a path in a fresh home.
 * The tests write an index page beside that path when the open row should fall back to it, and
 * build the summary itself in memory. The callback only collects addresses, so no browser starts.
 * The last test draws the entries to image files instead of checking their look.
 */
#include "Velmora/operations/EconomyWords.h"
#include "Velmora/operations/views/EconomyMenu.h"
#include "support/HubHome.h"
#include "support/TestFiles.h"

#include "Velmora/menubar/MenuPanel.h"
#include "Velmora/menubar/StatusItem.h"

#include <QDir>
#include <QImage>
#include <QTest>

#include <memory>

// Lets a tone travel through a test table: addColumn and QFETCH store values in a QVariant, which
// needs the type declared.
Q_DECLARE_METATYPE(VLMenuTone)

// The savings entries of a drop-down menu: none without a summary, the status line with its
// tone, and the row that opens the board page when there is one.
class TestEconomyMenu : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void noSummaryNoEntries();
    void infoEntry_data();
    void infoEntry();
    void openEntry_data();
    void openEntry();
    void openEntryFollowsTheSummaryURL();
    void withoutAPageOnlyTheInfo();
    void withoutAModuleFileNoEntries();
    void pictures_data();
    void pictures();

private:
    // Replaced for each test, so an index page written by one test can't give the next one an open
    // row.
    std::unique_ptr<HubHome> m_home;
    // Path of the summary inside the home. No test writes this file; it matters for the folder it
    // names and for the load that must find nothing.
    QString m_file;
};

void TestEconomyMenu::init()
{
    // The home has to exist first, because the path and then the variable are derived from it.
    m_home = std::make_unique<HubHome>();
    m_file = m_home->file(QStringLiteral("thrifta/stats/summary.json"));
    qputenv("VL_ECONOMY_FILE", QFile::encodeName(m_file));
}

void TestEconomyMenu::cleanup()
{
    // The variable goes before the home does, so it does not outlive the folder it points into.
    qunsetenv("VL_ECONOMY_FILE");
    m_home.reset();
}

void TestEconomyMenu::noSummaryNoEntries()
{
    // The page is there on purpose: it shows that a page alone, without a summary, brings up no
    // row.
    QVERIFY(writeFile(m_home->file(QStringLiteral("thrifta/stats/index.html")), "<html></html>"));
    bool opened = false;
    QVERIFY(
        VLEconomy::menuEntries(QStringLiteral("en"), std::nullopt, 0, [&](const QUrl &) { opened = true; }).empty());
    // Building the menu must not open anything by itself.
    QVERIFY(!opened);
}

void TestEconomyMenu::infoEntry_data()
{
    QTest::addColumn<double>("afterPerTask");
    QTest::addColumn<double>("updated");
    QTest::addColumn<VLMenuTone>("tone");

    // The tone follows the drop in tokens per task from the 1000 set in infoEntry: 800 saves 20%,
    // 950 only 5%, and 1100 costs 10% more.
    QTest::newRow("good is green") << 800.0 << 1000.0 << VLMenuTone::green;
    QTest::newRow("warn is yellow") << 950.0 << 1000.0 << VLMenuTone::yellow;
    QTest::newRow("bad is red") << 1100.0 << 1000.0 << VLMenuTone::red;
    // The same 20% saving as the first row, but an update time of 0 outranks it and turns the tone
    // gray.
    QTest::newRow("idle is gray") << 800.0 << 0.0 << VLMenuTone::gray;
}

void TestEconomyMenu::infoEntry()
{
    QFETCH(double, afterPerTask);
    QFETCH(double, updated);
    QFETCH(VLMenuTone, tone);

    VLEconomySummary summary;
    summary.updated = updated;
    summary.before.tokensPerTask = 1000;
    summary.after.tokensPerTask = afterPerTask;
    // Three tasks are enough to leave the collecting state, which the status line counts as "1/3"
    // and so on. With fewer, the tone would not depend on the saving.
    summary.after.tasks = 3;
    // No address and no index page means no open row, so the empty callback is never needed. The
    // time 1500 is 500 after the update of the first three rows.
    const VLMenuEntries entries = VLEconomy::menuEntries(QStringLiteral("ru"), summary, 1500, {});
    QCOMPARE(entries.size(), size_t(1));
    const VLMenuEntry::Info *info = entries[0].asInfo();
    QVERIFY(info);
    // Compared with line() itself, so wording changes need no edit here; openEntry holds the
    // literal texts.
    QCOMPARE(info->text, summary.line(QStringLiteral("ru"), 1500));
    QCOMPARE(info->tone, std::optional(tone));
    QCOMPARE(info->symbol, std::optional(QStringLiteral("chart.line.downtrend.xyaxis")));
    QVERIFY(info->strong);
}

void TestEconomyMenu::openEntry_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("line");

    QTest::newRow("ru") << QStringLiteral("ru") << QStringLiteral("Открыть Трифту")
                        << QStringLiteral("Экономия: копим данные (1/3) · расходы $2.00");
    QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("Open Thrifta")
                        << QStringLiteral("Savings: collecting data (1/3) · spend $2.00");
    // The region after the dash doesn't matter: en-US reads the same as en.
    QTest::newRow("en-US") << QStringLiteral("en-US") << QStringLiteral("Open Thrifta")
                           << QStringLiteral("Savings: collecting data (1/3) · spend $2.00");
    QTest::newRow("id") << QStringLiteral("id") << QStringLiteral("Buka Thrifta")
                        << QStringLiteral("Hemat: mengumpulkan data (1/3) · biaya $2.00");
    // A language without its own texts gets the Russian ones.
    QTest::newRow("de") << QStringLiteral("de") << QStringLiteral("Открыть Трифту")
                        << QStringLiteral("Экономия: копим данные (1/3) · расходы $2.00");
}

void TestEconomyMenu::openEntry()
{
    QFETCH(QString, language);
    QFETCH(QString, title);
    QFETCH(QString, line);

    const QString index = m_home->file(QStringLiteral("thrifta/stats/index.html"));
    // The summary below has no url, so this page is what gives the menu its second entry.
    QVERIFY(writeFile(index, "<html></html>"));
    VLEconomySummary summary;
    summary.updated = 100;
    // One task of three keeps the line at "collecting data (1/3)", and that state shows as yellow.
    summary.after.tasks = 1;
    summary.spend.day = 2;
    QList<QUrl> opened;
    const VLMenuEntries entries
        = VLEconomy::menuEntries(language, summary, 100, [&](const QUrl &url) { opened << url; });
    QCOMPARE(entries.size(), size_t(2));
    QCOMPARE(entries[0].asInfo()->text, line);
    QCOMPARE(entries[0].asInfo()->tone, std::optional(VLMenuTone::yellow));

    const VLMenuRow *row = entries[1].asAction();
    QVERIFY(row);
    QCOMPARE(row->id, QStringLiteral("economy.open"));
    QCOMPARE(row->title, title);
    QCOMPARE(row->symbol, std::optional(QStringLiteral("arrow.up.right.square")));
    // The row carries nothing beyond its title and symbol; an unset optional differs from one
    // holding an empty text.
    QCOMPARE(row->pill, std::nullopt);
    QCOMPARE(row->tone, std::nullopt);
    QCOMPARE(row->value, std::nullopt);
    QCOMPARE(row->cmdKey, std::nullopt);
    QCOMPARE(row->hint, std::nullopt);
    QVERIFY(row->enabled);
    QVERIFY(!row->keepOpen);
    // Checked before run() so that the one address found afterwards can only come from the row.
    QVERIFY(opened.isEmpty());
    row->run();
    // Comparing the whole list also proves that one run opens the page exactly once.
    QCOMPARE(opened, QList<QUrl> { QUrl::fromLocalFile(index) });
}

void TestEconomyMenu::openEntryFollowsTheSummaryURL()
{
    VLEconomySummary summary;
    // No index page is written in this test, so the second entry depends on this address alone.
    summary.url = QStringLiteral("http://127.0.0.1:4848/thrifta");
    QList<QUrl> opened;
    const VLMenuEntries entries
        = VLEconomy::menuEntries(QStringLiteral("en"), summary, 0, [&](const QUrl &url) { opened << url; });
    QCOMPARE(entries.size(), size_t(2));
    entries[1].asAction()->run();
    QCOMPARE(opened, QList<QUrl> { QUrl(QStringLiteral("http://127.0.0.1:4848/thrifta")) });
}

void TestEconomyMenu::withoutAPageOnlyTheInfo()
{
    // A bare path is no address, and no index page lies beside the summary.
    VLEconomySummary summary;
    summary.url = QStringLiteral("/srv/thrifta/index.html");
    // The callback may stay empty because no row is made that could call it.
    const VLMenuEntries entries = VLEconomy::menuEntries(QStringLiteral("en"), summary, 0, {});
    QCOMPARE(entries.size(), size_t(1));
    QCOMPARE(entries[0].kind(), VLMenuEntry::Kind::info);
}

void TestEconomyMenu::withoutAModuleFileNoEntries()
{
    // No savings module writes a summary here: loading gives none, and the menu shows nothing.
    const std::optional<VLEconomySummary> summary = VLEconomy::load(VLEconomy::file());
    QVERIFY(!summary);
    QVERIFY(VLEconomy::menuEntries(QStringLiteral("ru"), summary, 0, {}).empty());
}

void TestEconomyMenu::pictures_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");

    // Three languages, each light and dark, give six pictures; the row and file names keep them
    // apart.
    for (const char *language : { "en", "ru", "id" }) {
        QTest::addRow("%s light", language) << QString::fromLatin1(language) << false;
        QTest::addRow("%s dark", language) << QString::fromLatin1(language) << true;
    }
}

// The entries in the menu panel, for a person to look at.
void TestEconomyMenu::pictures()
{
    QFETCH(QString, language);
    QFETCH(bool, dark);

    QVERIFY(writeFile(m_home->file(QStringLiteral("thrifta/stats/index.html")), "<html></html>"));
    // Tokens per task fall from 52000 to 33800, which is 18200 of 52000 or 35% saved, so the
    // picture shows the ready state with a low service.
    const std::optional<VLEconomySummary> summary = VLEconomy::decode(R"({"updated":1000,
        "before":{"tokensPerTask":52000,"usdPerDay":3.1},"after":{"tasks":12,"tokensPerTask":33800,"usdPerDay":1.9},
        "spend":{"day":3.4,"services":[{"name":"OpenRouter","left":"$4.10","low":true}]}})");
    QVERIFY(summary);
    // The time equals the update time, so this entry is fresh. The open row exists here with an
    // empty callback, so it must only be drawn, not run.
    VLMenuEntries entries = VLEconomy::menuEntries(language, summary, 1000, {});
    QCOMPARE(entries.size(), size_t(2));
    // A stale one below it.
    const VLMenuEntries old = VLEconomy::menuEntries(language, summary, 9000, {});
    // Read at 9000, the summary is 8000 past its update. Only its first entry, the status line, is
    // added, which avoids a second open row.
    entries.push_back(VLMenuEntry::separator());
    entries.push_back(old[0]);
    // Without a build folder in the environment the pictures go to the temporary folder.
    const QString shots = qEnvironmentVariable("VL_BUILD_DIR", QDir::tempPath()) + QStringLiteral("/shots");
    QVERIFY(QDir().mkpath(shots));
    const QString path = shots + QStringLiteral("/economy-menu-%1-%2.png").arg(language, dark ? "dark" : "light");
    QVERIFY(VLMenuPanel::snapshot(VLMenuModel(entries, false, false), dark, path));
    // Reading the file back proves that a real image was written, beyond the success that snapshot
    // reports.
    QVERIFY(!QImage(path).isNull());
}

QTEST_MAIN(TestEconomyMenu)
#include "tst_economymenu.moc"
