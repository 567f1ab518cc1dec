/*
 * Checks the rules that decide which menu bar icons are shown, in what order, and with which names
 * and status words. The first tests call pure functions on small lists and settings built in
 * place. The later ones depend on surroundings, namely the home folder, running applications,
 * shared preferences and bundle files, which are replaced by test objects or temporary folders.
 * Much of the visibility logic turns on two modes: with one icon and an installed host the pinned
 * list decides, otherwise the hidden list does. The hub root is cached between calls, so tests of
 * it must reset it.
 */
#include "Velmora/core/hub/MenuBarHub.h"
#include "platform/Bundle.h"
#include "platform/RunningApps.h"
#include "platform/UserDefaults.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Reports as running exactly the bundles listed in running, which a test can change between calls.
// The actions all report failure, as these tests only ask what is running.
class FakeRunningApps final : public RunningApps
{
public:
    QStringList running;
    QList<RunningApp> withBundle(const QString &bundleID) override
    {
        if (running.contains(bundleID))
            return { RunningApp { 42, bundleID } };
        return {};
    }
    bool activate(const RunningApp &) override { return false; }
    bool open(const RunningApp &, const QStringList &) override { return false; }
    bool announce(const QString &) override { return false; }
};

// The tag holds the position in the input, so two items with the same id can still be told apart
// after sorting.
struct Item {
    QString id;
    int tag;
};

// Pinned distinguishes two cases: std::nullopt means no choice was stored, so the default list
// applies, while an empty list is a choice that pins nothing.
VLMenuBarSettings hiding(const QStringList &hidden, const std::optional<QStringList> &pinned)
{
    VLMenuBarSettings s;
    s.hidden = hidden;
    s.pinned = pinned;
    return s;
}

} // namespace

class TestMenuBarRules : public QObject
{
    Q_OBJECT

private slots:
    void ordered_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QStringList>("expected");
        // The order gives b rank 0 and a rank 1; the second b does not move b behind a. c has no
        // rank and comes last.
        QTest::newRow("first occurrence ranks")
            << QStringList { "a", "c", "b" } << QStringList { "b", "a", "b" } << QStringList { "b", "a", "c" };
        // Only x is ranked, so it moves to the front. z, y and w keep their input order and are
        // not sorted by name.
        QTest::newRow("unranked keep input order")
            << QStringList { "z", "y", "x", "w" } << QStringList { "x" } << QStringList { "x", "z", "y", "w" };
        QTest::newRow("unknown order entries")
            << QStringList { "a", "b" } << QStringList { "q", "r" } << QStringList { "a", "b" };
        QTest::newRow("empty") << QStringList {} << QStringList { "a" } << QStringList {};
    }

    void ordered()
    {
        QFETCH(QStringList, items);
        QFETCH(QStringList, order);
        QFETCH(QStringList, expected);
        QList<Item> list;
        for (int i = 0; i < items.size(); ++i)
            list.append({ items.at(i), i });
        QStringList ids;
        // The rule takes a function that extracts the identifier, so it works on any item type and
        // returns the items themselves.
        for (const Item &item : VLMenuBar::ordered(list, order, [](const Item &i) { return i.id; }))
            ids.append(item.id);
        QCOMPARE(ids, expected);
    }

    void equalIdentifiersKeepInputOrder()
    {
        // Both a items share rank 0 and stay in input order ahead of the unranked b, giving tags
        // 0, 2, 1. An unstable sort could swap the first two.
        const QList<Item> list { { "a", 0 }, { "b", 1 }, { "a", 2 } };
        const QList<Item> result = VLMenuBar::ordered(list, { "a" }, [](const Item &i) { return i.id; });
        QCOMPARE(result.at(0).tag, 0);
        QCOMPARE(result.at(1).tag, 2);
        QCOMPARE(result.at(2).tag, 1);
    }

    void moved_data()
    {
        QTest::addColumn<QList<int>>("offsets");
        QTest::addColumn<int>("destination");
        QTest::addColumn<QStringList>("expected");
        // The destination is a gap in the list before anything is removed. Gap 3 lies between c
        // and d; once a is taken out that gap is at index 2, so a lands after c. Using 3
        // unadjusted would put it after d.
        QTest::newRow("{0} to 3") << QList<int> { 0 } << 3 << QStringList { "b", "c", "a", "d" };
        QTest::newRow("{0, 2} to 4") << QList<int> { 0, 2 } << 4 << QStringList { "b", "d", "a", "c" };
        QTest::newRow("{3} to 0") << QList<int> { 3 } << 0 << QStringList { "d", "a", "b", "c" };
        // Offsets are a set of positions, not a sequence: 2, 0 gives the same result as 0, 2, with
        // a still before c.
        QTest::newRow("{2, 0} unsorted to 4") << QList<int> { 2, 0 } << 4 << QStringList { "b", "d", "a", "c" };
        QTest::newRow("{1} to its own place") << QList<int> { 1 } << 1 << QStringList { "a", "b", "c", "d" };
        // A destination beyond the four elements is clamped to the end, so a is appended.
        QTest::newRow("destination past the end") << QList<int> { 0 } << 9 << QStringList { "b", "c", "d", "a" };
        // There is no element 7, so only a moves, to gap 2 between b and c. A stale offset must
        // not cause a read outside the list.
        QTest::newRow("offset outside ignored") << QList<int> { 7, 0 } << 2 << QStringList { "b", "a", "c", "d" };
    }

    void moved()
    {
        QFETCH(QList<int>, offsets);
        QFETCH(int, destination);
        QFETCH(QStringList, expected);
        QCOMPARE(VLMenuBar::moved({ "a", "b", "c", "d" }, offsets, destination), expected);
    }

    void dots_data()
    {
        QTest::addColumn<QString>("dot");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("normal");
        QTest::addColumn<QString>("word");
        // An alias: purple, like blue below, becomes green. The raw colour is also given to
        // dotWord, so the word must come from the normalised dot.
        QTest::newRow("purple") << "purple"
                                << "ru"
                                << "green"
                                << "работает";
        QTest::newRow("blue") << "blue"
                              << "en"
                              << "green"
                              << "working";
        // Colour names are case-sensitive, so Green is unknown and falls back to gray. The
        // language still matches by its first part, ru-RU counting as ru.
        QTest::newRow("capital Green") << "Green"
                                       << "ru-RU"
                                       << "gray"
                                       << "выключено";
        QTest::newRow("orange in id") << "orange"
                                      << "id-ID"
                                      << "yellow"
                                      << "menunggu Anda";
        QTest::newRow("yellow in ru") << "yellow"
                                      << "ru"
                                      << "yellow"
                                      << "ждёт вас";
        // The code in is not taken as Indonesian, only id is. Like any language without its own
        // words, such as de below, it gets the English ones.
        QTest::newRow("red in id") << "red"
                                   << "in"
                                   << "red"
                                   << "broken";
        QTest::newRow("red in Indonesian") << "red"
                                           << "id"
                                           << "red"
                                           << "rusak";
        QTest::newRow("gray in German") << "gray"
                                        << "de"
                                        << "gray"
                                        << "off";
        // None stays a dot of its own and is not folded into gray, yet it shares gray's word for
        // being off.
        QTest::newRow("none") << "none"
                              << "id"
                              << "none"
                              << "mati";
        QTest::newRow("empty") << ""
                               << ""
                               << "gray"
                               << "off";
        QTest::newRow("green in ru") << "green"
                                     << "ru"
                                     << "green"
                                     << "работает";
        QTest::newRow("red in ru") << "red"
                                   << "ru"
                                   << "red"
                                   << "сломано";
        QTest::newRow("green in id") << "green"
                                     << "id"
                                     << "green"
                                     << "berjalan";
        QTest::newRow("yellow in en") << "yellow"
                                      << "en"
                                      << "yellow"
                                      << "needs you";
    }

    void dots()
    {
        QFETCH(QString, dot);
        QFETCH(QString, lang);
        QFETCH(QString, normal);
        QFETCH(QString, word);
        QCOMPARE(VLMenuBar::normalDot(dot), normal);
        QCOMPARE(VLMenuBar::dotWord(dot, lang), word);
    }

    void isHidden_data()
    {
        QTest::addColumn<QString>("bundle");
        QTest::addColumn<VLMenuBarSettings>("settings");
        QTest::addColumn<bool>("oneIcon");
        QTest::addColumn<bool>("hostInstalled");
        QTest::addColumn<bool>("hidden");
        const QStringList none;
        // A host is never hidden, even when the hidden list names it: it is the icon that shows
        // the others.
        QTest::newRow("host listed in hidden")
            << "app.orlin.os" << hiding({ "app.orlin.os" }, {}) << false << false << false;
        QTest::newRow("sibling host pinned out")
            << "app.orlin.dralen" << hiding({}, QStringList {}) << true << true << false;
        // With one icon and a host present, leaving a bundle out of the pinned list is enough to
        // hide it; the hidden list is empty here.
        QTest::newRow("one icon, not pinned, hidden empty")
            << "app.orlin.zeyn" << hiding({}, QStringList { "x" }) << true << true << true;
        QTest::newRow("one icon, pinned")
            << "app.orlin.zeyn" << hiding({}, QStringList { "app.orlin.zeyn" }) << true << true << false;
        // No pinned list is stored, so the defaults passed in the test below decide. They contain
        // volten, which is shown, but not zeyn in the next row.
        QTest::newRow("one icon, default list decides")
            << "app.orlin.volten" << hiding({}, std::nullopt) << true << true << false;
        QTest::newRow("one icon, not in default list")
            << "app.orlin.zeyn" << hiding({}, std::nullopt) << true << true << true;
        // Without a host nothing could show the icons gathered into one, so the setting has no
        // effect and the empty hidden list leaves zeyn visible. The same empty pinned list would
        // hide it if the host were there.
        QTest::newRow("one icon but host missing")
            << "app.orlin.zeyn" << hiding({}, QStringList {}) << true << false << false;
        // Outside one-icon mode the pinned list is ignored: zeyn is in both lists and is hidden.
        QTest::newRow("ordinary, in hidden")
            << "app.orlin.zeyn" << hiding({ "app.orlin.zeyn" }, QStringList { "app.orlin.zeyn" }) << false << true
            << true;
    }

    void isHidden()
    {
        QFETCH(QString, bundle);
        QFETCH(VLMenuBarSettings, settings);
        QFETCH(bool, oneIcon);
        QFETCH(bool, hostInstalled);
        QFETCH(bool, hidden);
        QCOMPARE(VLMenuBar::isHidden(bundle, settings, oneIcon, hostInstalled, { "app.orlin.volten" }), hidden);
    }

    void hiddenListKeepsFirstOccurrencesAndSkipsHosts()
    {
        const QStringList known { "b", "app.orlin.os", "a", "b", "c", "app.orlin.dralen" };
        // One-icon mode: c is pinned and the two hosts are skipped, which leaves b, a, b. The
        // repeated b is dropped, giving b, a.
        QCOMPARE(
            VLMenuBar::hiddenList(known, hiding({}, QStringList { "c" }), true, true, {}), (QStringList { "b", "a" }));
        // Here the host is missing, so the hidden list applies. The result follows the order of
        // known, not the order c, b in the settings, and the listed host is still left out.
        QCOMPARE(VLMenuBar::hiddenList(known, hiding({ "c", "b", "app.orlin.os" }, std::nullopt), true, false, {}),
            (QStringList { "b", "c" }));
    }

    void setShown()
    {
        const QStringList defaults { "app.orlin.volten" };
        VLMenuBarSettings s;
        // The first change starts from the defaults because nothing is pinned yet. Starting from
        // an empty list instead would make volten disappear as a side effect of showing zeyn.
        VLMenuBar::setShown("app.orlin.zeyn", true, s, true, defaults);
        QCOMPARE(s.pinned, std::optional<QStringList>(QStringList { "app.orlin.volten", "app.orlin.zeyn" }));
        // Showing a bundle that is already pinned must not add it twice.
        VLMenuBar::setShown("app.orlin.zeyn", true, s, true, defaults);
        QCOMPARE(s.pinned, std::optional<QStringList>(QStringList { "app.orlin.volten", "app.orlin.zeyn" }));
        VLMenuBar::setShown("app.orlin.volten", false, s, true, defaults);
        QCOMPARE(s.pinned, std::optional<QStringList>(QStringList { "app.orlin.zeyn" }));

        VLMenuBarSettings t;
        t.hidden = { "a", "b", "a" };
        // Hiding removes every earlier a and appends one, so a, b, a becomes b, a. The duplicate
        // goes even though a was already hidden.
        VLMenuBar::setShown("a", false, t, false, defaults);
        QCOMPARE(t.hidden, (QStringList { "b", "a" }));
        VLMenuBar::setShown("a", true, t, false, defaults);
        QCOMPARE(t.hidden, QStringList { "b" });
        // Ordinary mode edits only the hidden list; pinned stays unset, so the defaults still
        // apply if one-icon mode is turned on later.
        QCOMPARE(t.pinned, std::nullopt);
    }

    void pathsAndRoot()
    {
        TestHome home;
        // An earlier call may already have fixed the root under another home. The reset makes the
        // next root() compute it from this TestHome.
        VLMenuBar::resetRootForTesting();
        QCOMPARE(VLMenuBar::root(), home.path() + "/Library/Application Support/Velmora/hub");
        // Fixed on first use: a later HOME does not move it.
        qputenv("HOME", "/elsewhere");
        QCOMPARE(VLMenuBar::home(), QStringLiteral("/elsewhere"));
        QCOMPARE(VLMenuBar::root(), home.path() + "/Library/Application Support/Velmora/hub");
        // An empty HOME counts as not set; otherwise paths built from it would start at the file
        // system root.
        qputenv("HOME", "");
        QCOMPARE(VLMenuBar::home(), home.path()); // the account home
        // An explicit root replaces the cached one at once. The path functions below take their
        // root as an argument and do not consult it.
        VLMenuBar::setRoot("/r");
        QCOMPARE(VLMenuBar::root(), QStringLiteral("/r"));
        QCOMPARE(VLMenuBar::iconsDir("/r"), QStringLiteral("/r/icons"));
        QCOMPARE(VLMenuBar::hiddenFile("/r"), QStringLiteral("/r/icons-hidden.json"));
        QCOMPARE(VLMenuBar::settingsFile("/r"), QStringLiteral("/r/menubar.json"));
        QCOMPARE(VLMenuBar::velmoraSettingsFile("/r"), QStringLiteral("/r/settings.json"));
        // Leaves no trace of /r for later tests, which share the same process and therefore the
        // same cached root.
        VLMenuBar::resetRootForTesting();
    }

    void hostInstalledInHomeApplications()
    {
        TestHome home;
        // The machine running the test may have the real application in /Applications, so a
        // positive answer is accepted here only if that bundle exists.
        QVERIFY(!VLMenuBar::hostInstalled() || QFile::exists("/Applications/Orlin OS.app"));
        QVERIFY(QDir().mkpath(home.file("Applications/Orlin OS.app")));
        QVERIFY(VLMenuBar::hostInstalled());
    }

    void runningHostPrefersTheSibling()
    {
        FakeRunningApps apps;
        // The shared instance now points to a local object, so it is set back to null below before
        // apps goes out of scope.
        RunningApps::setForTesting(&apps);
        QCOMPARE(VLMenuBar::runningHost(), std::nullopt);
        apps.running = { "app.orlin.os" };
        QCOMPARE(VLMenuBar::runningHost(), std::optional<QString>("app.orlin.os"));
        // The sibling is listed second and still wins, so the preference is fixed and does not
        // follow the order in which applications are reported.
        apps.running = { "app.orlin.os", "app.orlin.dralen" };
        QCOMPARE(VLMenuBar::runningHost(), std::optional<QString>("app.orlin.dralen"));
        RunningApps::setForTesting(nullptr);
        QVERIFY(VLMenuBar::isHost("app.orlin.dralen"));
        QVERIFY(!VLMenuBar::isHost("app.orlin.zeyn"));
    }

    void sharedPreferences()
    {
        TestHome home;
        UserDefaults &shared = UserDefaults::suite("app.orlin.shared");
        // Nothing stored gives no value, which is distinct from a stored false; the caller can
        // then apply its own default.
        QCOMPARE(VLMenuBar::sharedShow("app.orlin.zeyn"), std::nullopt);
        VLMenuBar::setSharedShow("app.orlin.zeyn", false);
        QCOMPARE(shared.object("menubar.show.app.orlin.zeyn"), QVariant(false));
        QCOMPARE(VLMenuBar::sharedShow("app.orlin.zeyn"), std::optional<bool>(false));
        // A number 1 is not accepted as true. The preference must be stored as a Boolean, or it
        // counts as not set.
        shared.set("menubar.show.app.orlin.talvo", 1);
        QCOMPARE(VLMenuBar::sharedShow("app.orlin.talvo"), std::nullopt);

        // The priority is just as strict about types: only the integer is read. The text "3" is
        // not parsed, and true is not taken as 1.
        shared.set("menubar.priority.app.orlin.zeyn", qint64(3));
        shared.set("menubar.priority.app.orlin.talvo", "3");
        shared.set("menubar.priority.app.orlin.korvid", true);
        QCOMPARE(VLMenuBar::sharedPriority("app.orlin.zeyn"), std::optional<qint64>(3));
        QCOMPARE(VLMenuBar::sharedPriority("app.orlin.talvo"), std::nullopt);
        QCOMPARE(VLMenuBar::sharedPriority("app.orlin.korvid"), std::nullopt);

        shared.set("menubar.group.app.orlin.zeyn", "work");
        shared.set("menubar.group.app.orlin.talvo", 2);
        QCOMPARE(VLMenuBar::sharedGroup("app.orlin.zeyn"), std::optional<QString>("work"));
        QCOMPARE(VLMenuBar::sharedGroup("app.orlin.talvo"), std::nullopt);
    }

    void ownNames()
    {
        QTemporaryDir dir;
        Bundle bundle;
        bundle.path = dir.filePath("Зейн.app");
        // Without localised files, CFBundleName serves as both names. The pair holds the Russian
        // name first and the English one second.
        bundle.info = { { "CFBundleName", "Zeyn" } };
        QCOMPARE(VLMenuBar::ownNames(bundle), std::make_pair(QStringLiteral("Zeyn"), QStringLiteral("Zeyn")));

        // From here on the general display name is present too, but neither expected name uses it:
        // the localised files take precedence over the bundle's own info.
        bundle.info.insert("CFBundleDisplayName", "Zeyn Display");
        const QString resources = bundle.path + "/Contents/Resources/";
        QVERIFY(QDir().mkpath(resources + "ru.lproj"));
        QVERIFY(QDir().mkpath(resources + "en.lproj"));
        QFile ru(resources + "ru.lproj/InfoPlist.strings");
        QVERIFY(ru.open(QIODevice::WriteOnly));
        // The Russian file tests the parser with a comment, unquoted keys and extra spaces around
        // the equals sign. It has both keys, and the display name wins over CFBundleName although
        // it comes later.
        ru.write(QStringLiteral("/* names */\nCFBundleName = \"Зейн\";\nCFBundleDisplayName   =   \"Зейн — надзор\";\n")
                     .toUtf8());
        ru.close();
        QFile en(resources + "en.lproj/InfoPlist.strings");
        QVERIFY(en.open(QIODevice::WriteOnly));
        // The English file has no display name, and its first CFBundleName is quoted and empty.
        // The expected Zeyn EN shows that an empty value does not end the search and that quoted
        // and bare keys can be mixed.
        en.write("\"CFBundleName\" = \"\";\nCFBundleName=\"Zeyn EN\";\n");
        en.close();
        QCOMPARE(
            VLMenuBar::ownNames(bundle), std::make_pair(QStringLiteral("Зейн — надзор"), QStringLiteral("Zeyn EN")));

        // With neither a path nor info to read, both names fall back to the same non-empty value,
        // so an icon always has something to be labelled with.
        Bundle bare;
        QVERIFY(!VLMenuBar::ownNames(bare).first.isEmpty()); // the process name
        QCOMPARE(VLMenuBar::ownNames(bare).first, VLMenuBar::ownNames(bare).second);
    }
};

QTEST_GUILESS_MAIN(TestMenuBarRules)
#include "tst_menubarrules.moc"
