/*
 * Checks where the hub keeps its files, how it writes and reads them, and what it announces. Each
 * test gets a fresh HubHome, because the tests change HOME, the hub root and files on disk. The
 * plain save and saveJSON calls report failure by throwing, while saving settings or module
 * statuses does not throw. Saving settings also rewrites the list of hidden icons and then posts a
 * notice, which FakeNotifications records. Reading tolerates damage: unusable files give default
 * settings or an empty status list.
 */
#include "Velmora/core/VelmoraHub.h"
#include "Velmora/core/hub/MenuBarHub.h"
#include "support/FakeNotifications.h"
#include "support/HubHome.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <memory>

#include <sys/stat.h>

class TestHub : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_home = std::make_unique<HubHome>(); }

    void cleanup() { m_home.reset(); }

    void homeRule()
    {
        QCOMPARE(VLHub::home(), m_home->path());
        // An empty HOME is treated like a missing one and not as an empty path.
        qputenv("HOME", "");
        QCOMPARE(VLHub::home(), m_home->path()); // the account's home, as the test harness gives it
        qputenv("HOME", "/somewhere/else");
        QCOMPARE(VLHub::home(), QStringLiteral("/somewhere/else"));
    }

    void rootAndProjectsAreFixedOnFirstUse()
    {
        const QString hub = m_home->path() + "/Library/Application Support/Velmora/hub";
        // This first call settles the root from the current HOME. When HOME changes below, the
        // root and the projects folder stay as they were, and only setRoot and setProjects move
        // them.
        QCOMPARE(VLHub::root(), hub);
        QCOMPARE(VLHub::projects(), m_home->path() + "/Projects");
        qputenv("HOME", "/moved");
        QCOMPARE(VLHub::root(), hub);
        QCOMPARE(VLHub::projects(), m_home->path() + "/Projects");
        QCOMPARE(VLHub::settingsFile(), hub + "/settings.json");
        QCOMPARE(VLHub::statusFile(), hub + "/status.json");
        QCOMPARE(VLHub::sourcesFile(), hub + "/sources.json");
        QCOMPARE(VLHub::recordsFile(), hub + "/records.jsonl");

        // One root for the whole suite: the menu-bar hub moves with it.
        VLHub::setRoot("/elsewhere/hub");
        QCOMPARE(VLMenuBar::root(), QStringLiteral("/elsewhere/hub"));
        QCOMPARE(VLHub::settingsFile(), QStringLiteral("/elsewhere/hub/settings.json"));
        VLHub::setProjects("/p");
        QCOMPARE(VLHub::projects(), QStringLiteral("/p"));
        QCOMPARE(VLHub::noticeName(), QStringLiteral("app.orlin.velmora.settings"));
        // Both hubs announce settings under one name, so a single observer hears about either.
        QCOMPARE(VLHub::noticeName(), VLMenuBar::settingsNotice());
    }

    void freshSaveMakesOwnerOnlyFoldersAndFile()
    {
        // Set explicitly to differ from the 0700 given to new folders, so that a changed mode on
        // the home would show.
        QVERIFY(::chmod(QFile::encodeName(m_home->path()).constData(), 0755) == 0);
        // Neither the hub nor its settings folder exists yet, so this save has to create several
        // levels.
        const QString path = VLHub::root() + "/settings/lab.json";
        VLHub::save("{}", path);
        const QString support = m_home->path() + "/Library/Application Support";
        QCOMPARE(modeOf(m_home->path()), 0755); // the home keeps its mode
        QCOMPARE(modeOf(support + "/Velmora"), 0700);
        QCOMPARE(modeOf(VLHub::root()), 0700);
        QCOMPARE(modeOf(VLHub::root() + "/settings"), 0700);
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(readFile(path), QByteArray("{}"));

        // Over an existing file that someone opened up: still 0600 afterwards.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        VLHub::save("[]", path);
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(readFile(path), QByteArray("[]"));
    }

    void existingFoldersKeepTheirMode()
    {
        const QString support = m_home->path() + "/Library/Application Support";
        QVERIFY(QDir().mkpath(support));
        QVERIFY(::chmod(QFile::encodeName(support).constData(), 0755) == 0);
        // An unusual mode that a default or a reset would hardly produce, so finding it again
        // means it was left alone.
        QVERIFY(::chmod(QFile::encodeName(m_home->path() + "/Library").constData(), 0751) == 0);
        VLHub::save("x", VLHub::statusFile());
        QCOMPARE(modeOf(support), 0755);
        QCOMPARE(modeOf(m_home->path() + "/Library"), 0751);
        QCOMPARE(modeOf(VLHub::root()), 0700);
    }

    void saveThrowsWhenTheFolderCannotBeMade()
    {
        // A regular file in place of a parent folder makes creation fail for whichever user runs
        // the test, which permission bits would not do for root.
        QVERIFY(writeFile(m_home->file("blocker"), "file"));
        VLHub::setRoot(m_home->file("blocker/hub"));
        QVERIFY_THROWS_EXCEPTION(VLHub::Error, VLHub::save("x", VLHub::statusFile()));
        QVERIFY_THROWS_EXCEPTION(VLHub::Error, VLHub::saveJSON(QJsonObject {}, VLHub::statusFile()));
    }

    void saveJSONForm()
    {
        const QString path = VLHub::root() + "/x.json";
        // Keys are given out of order to show that they come out sorted. The expected bytes also
        // fix the two-space indent, the space before the colon, the unescaped slashes and the
        // missing final newline.
        VLHub::saveJSON(
            QJsonObject { { "path", "/Users/me/Projects" }, { "b", 1 }, { "a", QJsonArray { true } } }, path);
        QCOMPARE(readFile(path),
            QByteArray("{\n  \"a\" : [\n    true\n  ],\n  \"b\" : 1,\n  \"path\" : \"/Users/me/Projects\"\n}"));
        // JSON has no infinity and Qt's own writer would turn it into null, so saveJSON has to
        // notice the value itself, and before it touches the file.
        QVERIFY_THROWS_EXCEPTION(
            VLHub::Error, VLHub::saveJSON(QJsonArray { std::numeric_limits<double>::infinity() }, path));
        QVERIFY(readFile(path).startsWith("{")); // the earlier file stays
    }

    void settingsReadAsDefaults_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("empty array") << QByteArray("[]");
        QTest::newRow("broken") << QByteArray("{\"oneIcon\": fa");
        QTest::newRow("empty file") << QByteArray();
        // Valid JSON, but a string and not an object, so parsing succeeds and the type has to be
        // checked as well.
        QTest::newRow("text") << QByteArray("\"main\"");
    }

    void settingsReadAsDefaults()
    {
        QFETCH(QByteArray, json);
        // No file has been written yet, so this covers the missing file before the row's content
        // is tried.
        QCOMPARE(VLHub::settings(), VLVelmoraSettings {});
        QVERIFY(writeFile(VLHub::settingsFile(), json));
        QCOMPARE(VLHub::settings(), VLVelmoraSettings {});
    }

    void settingsRoundTrip()
    {
        FakeNotifications notices;
        VLVelmoraSettings settings;
        settings.disabled = { "lab" };
        settings.oneIcon = false;
        settings.role = "second";
        VLHub::save(settings);
        QCOMPARE(VLHub::settings(), settings);
        QCOMPARE(modeOf(VLHub::settingsFile()), 0600);
        // The autoUpdate key appears although the test never sets it: defaults are written out
        // together with the changed values.
        QCOMPARE(readFile(VLHub::settingsFile()),
            QByteArray("{\n  \"autoUpdate\" : true,\n  \"disabled\" : [\n    \"lab\"\n  ],\n"
                       "  \"oneIcon\" : false,\n  \"role\" : \"second\"\n}"));
        QCOMPARE(notices.postedNames(), QStringList { "app.orlin.velmora.settings" });
        // The notice carries no object and no details, so a receiver has to read the settings file
        // to learn what changed.
        QCOMPARE(notices.posted.first().object, std::nullopt);
        QVERIFY(notices.posted.first().userInfo.isEmpty());
    }

    void savingSettingsRewritesTheHiddenListBeforeTheNotice()
    {
        FakeNotifications notices;
        QVERIFY(QDir().mkpath(m_home->file("Applications/Orlin OS.app")));
        VLMenuBarIconRecord extra;
        extra.bundle = "com.example.extra";
        extra.pid = 1;
        VLMenuBar::registerIcon(extra, VLHub::root(), false);
        // An old list that the save must replace; without it, a list that was merely created would
        // look the same as one that was rewritten.
        QVERIFY(writeFile(VLHub::hiddenIconsFile(), "[\"stale\"]"));

        QByteArray seenAtNotice;
        // Reads the file at the moment the notice arrives. If that content equals the final file
        // below, the list was complete before anyone was told. The local it fills stays alive
        // through the second save, which triggers this observer again.
        Notifications::shared().observe(VLHub::noticeName(), std::nullopt, this,
            [&](const Notice &) { seenAtNotice = readFile(VLHub::hiddenIconsFile()); });
        VLHub::save(VLVelmoraSettings {}); // one-icon mode on, host installed, nothing pinned

        // The built-in apps come first in a fixed order, followed by the icon that registered
        // itself.
        const QStringList expected { "app.orlin.mindery", "app.orlin.zeyn", "app.orlin.ardos", "app.orlin.talvo",
            "app.orlin.korvid", "app.orlin.korra.mac", "app.orlin.zandor", "app.semmic", "app.orlin.celna",
            "app.orlin.pellum", "app.orlin.orvane", "com.example.extra" };
        QCOMPARE(VLMenuBar::hidden(VLHub::root()), expected);
        QCOMPARE(seenAtNotice, readFile(VLHub::hiddenIconsFile()));
        QCOMPARE(modeOf(VLHub::hiddenIconsFile()), 0600);

        // One-icon mode off: only what the user hid in the menu-bar settings.
        VLMenuBarSettings menu;
        // The second entry is missing from the result below, so the list leaves out app.orlin.os
        // even when the user has hidden it.
        menu.hidden = { "app.orlin.zeyn", "app.orlin.os" };
        VLMenuBar::save(menu, VLHub::root(), false);
        VLVelmoraSettings off;
        off.oneIcon = false;
        VLHub::save(off);
        QCOMPARE(VLMenuBar::hidden(VLHub::root()), QStringList { "app.orlin.zeyn" });
        // One notice for each of the two VLHub::save calls; registering the icon and saving the
        // menu-bar settings with false added none.
        QCOMPARE(notices.posted.size(), 2);
    }

    void savingSettingsOnABrokenHubStillNotifies()
    {
        FakeNotifications notices;
        QVERIFY(writeFile(m_home->file("blocker"), "file"));
        VLHub::setRoot(m_home->file("blocker/hub"));
        // The root lies below a regular file, so nothing can be written, yet this overload
        // swallows the error that the plain save would throw.
        VLHub::save(VLVelmoraSettings {});
        QCOMPARE(notices.postedNames(), QStringList { "app.orlin.velmora.settings" });
        VLHub::save(QList<VLModuleStatus> { { "lab", VLModuleState::ok, "", "" } }); // no throw
    }

    void status()
    {
        QCOMPARE(VLHub::status(), QList<VLModuleStatus> {});
        // The detail text is not ASCII, so the comparison also covers its encoding on the way to
        // disk and back.
        const QList<VLModuleStatus> list { { "lab", VLModuleState::failed, "не поднялся", "2.1" },
            { "dialto", VLModuleState::idle, "", "" } };
        VLHub::save(list);
        QCOMPARE(VLHub::status(), list);
        QCOMPARE(modeOf(VLHub::statusFile()), 0600);

        // The first entry is complete and the second lacks its state and other fields. One bad
        // entry discards the whole list, so the good one is not returned either.
        QVERIFY(writeFile(VLHub::statusFile(), R"([{"id":"lab","state":"ok","detail":"","version":""},{"id":"x"}])"));
        QCOMPARE(VLHub::status(), QList<VLModuleStatus> {});
        // A complete entry, but not wrapped in an array, so it is not accepted as a list of one.
        QVERIFY(writeFile(VLHub::statusFile(), R"({"id":"lab"})"));
        QCOMPARE(VLHub::status(), QList<VLModuleStatus> {});
        QVERIFY(writeFile(VLHub::statusFile(), "["));
        QCOMPARE(VLHub::status(), QList<VLModuleStatus> {});
    }

private:
    std::unique_ptr<HubHome> m_home;
};

QTEST_GUILESS_MAIN(TestHub)
#include "tst_hub.moc"
