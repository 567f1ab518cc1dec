/*
 * Checks which menu-bar icons VLOneIcon hides, which bundles it knows, whether its host is found,
 * and what apply() leaves on disk and announces. The expected lists grow out of catalogueFolding,
 * with pinned bundles taken out and an unpinned volten put back at its place. QtTest runs init()
 * and cleanup() around each test function and each data row, so records saved for one row belong
 * to that row's HubHome.
 */
#include "Velmora/core/OneIcon.h"
#include "Velmora/core/VelmoraHub.h"
#include "Velmora/core/hub/MenuBarHub.h"
#include "support/FakeNotifications.h"
#include "support/HubHome.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

namespace {

VLMenuBarIconRecord icon(const QString &bundle)
{
    VLMenuBarIconRecord r;
    r.bundle = bundle;
    // A bundle alone is not a whole record, as hubRecordsAreReadInFull() shows, so the helper
    // fills in a process id too.
    r.pid = 1;
    return r;
}

// The catalogue's bundles in order, without the two never-hidden hosts.
const QStringList catalogueFolding { "app.orlin.mindery", "app.orlin.zeyn", "app.orlin.ardos", "app.orlin.talvo",
    "app.orlin.korvid", "app.orlin.korra.mac", "app.orlin.zandor", "app.semmic", "app.orlin.celna", "app.orlin.pellum",
    "app.orlin.orvane" };

} // namespace

class TestOneIcon : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_home = std::make_unique<HubHome>(); }

    // Dropping the home here ends the old one before init() builds the next; assigning over a live
    // one would construct the new home first and destroy the old one after it.
    void cleanup() { m_home.reset(); }

    void defaultPinnedIsVoltenOnly() { QCOMPARE(VLOneIcon::defaultPinned(), QStringList { "app.orlin.volten" }); }

    void knownListsTheCatalogueThenNewRecords()
    {
        const QStringList known
            = VLOneIcon::known({ icon("com.example.b"), icon("app.orlin.zeyn"), icon(""), icon("com.example.b") });
        // Thirteen catalogue entries plus com.example.b make 14: zeyn already has its place, the
        // empty bundle is dropped and the repeated one counts once.
        QCOMPARE(known.size(), 14);
        QCOMPARE(known.first(), QStringLiteral("app.orlin.os"));
        QCOMPARE(known.at(2), QStringLiteral("app.orlin.zeyn")); // at the catalogue's place
        QCOMPARE(known.last(), QStringLiteral("com.example.b"));
        QVERIFY(!known.contains(QString()));
    }

    void hiding_data()
    {
        QTest::addColumn<bool>("oneIcon");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<VLMenuBarSettings>("menu");
        QTest::addColumn<QStringList>("expected");

        // The default pins hold volten alone, so it is missing here; the extra bundle comes from
        // the records and follows the catalogue.
        const QStringList withExtra = catalogueFolding + QStringList { "com.example.extra" };
        QTest::newRow("one icon, default pins") << true << true << VLMenuBarSettings {} << withExtra;

        VLMenuBarSettings emptyPins;
        emptyPins.pinned = QStringList {};
        QStringList all = catalogueFolding;
        // An explicitly empty pin list differs from the default one: volten folds too, at index
        // 10, between pellum and orvane.
        all.insert(10, "app.orlin.volten");
        all.append("com.example.extra");
        QTest::newRow("one icon, pinned empty") << true << true << emptyPins << all;

        VLMenuBarSettings someHidden;
        // The two hosts drop out of the user's list, and the rest comes back as zeyn, extra rather
        // than in the order given. The zeyn pin has no effect, since neither row using these
        // settings folds icons.
        someHidden.hidden = { "app.orlin.os", "app.orlin.dralen", "com.example.extra", "app.orlin.zeyn" };
        someHidden.pinned = QStringList { "app.orlin.zeyn" };
        QTest::newRow("host missing: only the user's hidden list")
            << true << false << someHidden << QStringList { "app.orlin.zeyn", "com.example.extra" };
        QTest::newRow("one icon off: the user's hidden list")
            << false << true << someHidden << QStringList { "app.orlin.zeyn", "com.example.extra" };

        VLMenuBarSettings pinnedSome;
        pinnedSome.pinned = QStringList { "app.orlin.zeyn", "com.example.extra" };
        QStringList rest = catalogueFolding;
        rest.removeAll("app.orlin.zeyn");
        // Without zeyn the list has 10 entries and orvane sits at index 9, so volten gets the same
        // neighbours as above. The extra bundle is pinned and so is not appended.
        rest.insert(9, "app.orlin.volten");
        QTest::newRow("one icon, own pins") << true << true << pinnedSome << rest;
    }

    void hiding()
    {
        QFETCH(bool, oneIcon);
        QFETCH(bool, installed);
        QFETCH(VLMenuBarSettings, menu);
        QFETCH(QStringList, expected);
        VLVelmoraSettings settings;
        settings.oneIcon = oneIcon;
        const QList<VLMenuBarIconRecord> records { icon("app.orlin.zeyn"), icon("com.example.extra") };
        QCOMPARE(VLOneIcon::hiddenBundles(settings, menu, records, installed), expected);

        // The same answer when the menu-bar settings and records come from the hub itself.
        VLMenuBar::save(menu, VLHub::root(), false);
        for (const VLMenuBarIconRecord &r : records)
            VLMenuBar::registerIcon(r, VLHub::root(), false);
        // The two std::nullopt send hiddenBundles() to the hub; installed stays explicit, so the
        // machine running the test cannot sway the answer.
        QCOMPARE(VLOneIcon::hiddenBundles(settings, std::nullopt, std::nullopt, installed), expected);
    }

    void hubRecordsAreReadInFull()
    {
        // A record file that is not a whole record is no icon, even with a bundle in it.
        QVERIFY(QDir().mkpath(VLMenuBar::iconsDir(VLHub::root())));
        QFile half(VLMenuBar::iconsDir(VLHub::root()) + "/com.example.half.json");
        QVERIFY(half.open(QIODevice::WriteOnly));
        half.write(R"({"bundle":"com.example.half"})");
        half.close();
        VLVelmoraSettings settings;
        // Default settings fold icons and the host is given as installed, so a half record taken
        // for an icon would show up in this list.
        QVERIFY(!VLOneIcon::hiddenBundles(settings, std::nullopt, std::nullopt, true).contains("com.example.half"));
    }

    void hostInstalled()
    {
        // This has to come before the folder is made: from then on the answer is true whether or
        // not the machine has the system-wide application.
        QCOMPARE(VLOneIcon::hostInstalled(), QFile::exists("/Applications/Orlin OS.app"));
        QVERIFY(QDir().mkpath(m_home->file("Applications/Orlin OS.app")));
        QVERIFY(VLOneIcon::hostInstalled());
    }

    void applyWritesBothFilesThenNotifies()
    {
        FakeNotifications notices;
        VLMenuBarSettings menu;
        menu.pinned = QStringList { "app.orlin.zeyn" };
        menu.order = { "app.orlin.zeyn" };
        QByteArray menuAtNotice, hiddenAtNotice;
        // The contents are copied while the notice is being delivered, so a file written after it
        // would show here as an empty or older copy.
        Notifications::shared().observe(VLMenuBar::settingsNotice(), std::nullopt, this, [&](const Notice &) {
            menuAtNotice = readFile(VLMenuBar::settingsFile(VLHub::root()));
            hiddenAtNotice = readFile(VLHub::hiddenIconsFile());
        });
        VLOneIcon::apply(menu, VLVelmoraSettings {}, true);

        QCOMPARE(VLMenuBar::settings(VLHub::root()), menu);
        QStringList expected = catalogueFolding;
        expected.removeAll("app.orlin.zeyn");
        expected.insert(9, "app.orlin.volten");
        QCOMPARE(VLMenuBar::hidden(VLHub::root()), expected);
        QCOMPARE(notices.postedNames(), QStringList { "app.orlin.velmora.settings" });
        // An empty copy would mean that the observer did not run or that the settings file was not
        // there yet.
        QVERIFY(!menuAtNotice.isEmpty());
        QCOMPARE(hiddenAtNotice, readFile(VLHub::hiddenIconsFile()));
    }

    void applyOnABrokenHubStillNotifies()
    {
        FakeNotifications notices;
        // A plain file cannot have children, so no hub folder can be created below it and the
        // writes have nowhere to go.
        QFile blocker(m_home->file("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        VLHub::setRoot(m_home->file("blocker/hub"));
        VLOneIcon::apply(VLMenuBarSettings {}, VLVelmoraSettings {}, false);
        QCOMPARE(notices.postedNames(), QStringList { "app.orlin.velmora.settings" });
    }

private:
    std::unique_ptr<HubHome> m_home;
};

QTEST_GUILESS_MAIN(TestOneIcon)
#include "tst_oneicon.moc"
