/*
 * Checks how the menu bar settings, the hidden list and the one-icon switch are read from and
 * written to JSON files below a root folder. Each test that touches files has its own temporary
 * folder, so nothing passes from one to the next. The table tests write raw bytes to the path
 * VLMenuBar names and read them back through the matching reader, which pins what damaged input
 * turns into. The save tests go the other way and compare exact bytes, file modes and posted
 * notifications, and one test lets two processes edit a single file at once.
 */
#include "Velmora/core/hub/MenuBarHub.h"
#include "support/ChildLines.h"
#include "support/FakeNotifications.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The bytes are on disk once this returns, because QFile's destructor flushes and closes. On a
// failed open QVERIFY records the failure and leaves this helper, not the test that called it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty bytes, so a save that wrote nothing shows up as a
// plain mismatch in the caller's comparison.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestMenuBarSettings : public QObject
{
    Q_OBJECT

private slots:
    void lenientDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<VLMenuBarSettings>("expected");

        VLMenuBarSettings orderOnly;
        orderOnly.order = { "app.orlin.zeyn" };
        // Keys are decoded one by one: the number under "hidden" costs that key its value, while
        // "order" beside it is still taken.
        QTest::newRow("wrong-typed hidden, order kept")
            << QByteArray(R"({"hidden": 5, "order": ["app.orlin.zeyn"]})") << orderOnly;
        QTest::newRow("top-level array") << QByteArray("[1, 2]") << VLMenuBarSettings {};
        QTest::newRow("broken JSON") << QByteArray("{\"hidden\": [") << VLMenuBarSettings {};
        QTest::newRow("empty file") << QByteArray() << VLMenuBarSettings {};

        // "pinned" is optional, so an empty list in the file is a different result from no key at
        // all. The default object in the next row has no value here, this one has an empty list.
        VLMenuBarSettings pinnedEmpty;
        pinnedEmpty.pinned = QStringList {};
        QTest::newRow("pinned present but empty") << QByteArray(R"({"pinned": []})") << pinnedEmpty;
        // One element of the wrong type drops the whole list; keeping just "a" would fail this
        // row.
        QTest::newRow("pinned with a number is absent")
            << QByteArray(R"({"pinned": ["a", 1]})") << VLMenuBarSettings {};

        VLMenuBarSettings keys;
        keys.hotkeys = { { "app.orlin.zeyn", "⌥⌘Z" } };
        keys.stripMax = 3;
        // 3.0 has no fractional part and counts as the whole number 3, while 3.5 below is refused
        // rather than rounded.
        QTest::newRow("hotkeys and whole stripMax")
            << QStringLiteral(R"({"hotkeys": {"app.orlin.zeyn": "⌥⌘Z"}, "stripMax": 3.0})").toUtf8() << keys;
        QTest::newRow("hotkeys with a non-text value")
            << QByteArray(R"({"hotkeys": {"a": 1}})") << VLMenuBarSettings {};
        QTest::newRow("stripMax fraction") << QByteArray(R"({"stripMax": 3.5})") << VLMenuBarSettings {};
        // A Boolean is not converted to 1, nor the text "3" below to 3: a wrong type leaves
        // stripMax unset.
        QTest::newRow("stripMax Boolean") << QByteArray(R"({"stripMax": true})") << VLMenuBarSettings {};
        QTest::newRow("stripMax text") << QByteArray(R"({"stripMax": "3"})") << VLMenuBarSettings {};

        VLMenuBarSettings full;
        full.hidden = { "a" };
        full.pinned = QStringList { "b" };
        full.order = { "c", "d" };
        full.stripOff = { "e" };
        full.sensors = QStringList { "cpu" };
        full.stripMax = 7;
        // The unknown key "other" is ignored without harm to its neighbours, and an empty
        // "hotkeys" object equals the default.
        QTest::newRow("every key") << QByteArray(
            R"({"hidden":["a"],"pinned":["b"],"order":["c","d"],"hotkeys":{},"stripOff":["e"],"sensors":["cpu"],"stripMax":7,"other":1})")
                                   << full;
    }

    void lenientDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(VLMenuBarSettings, expected);
        QTemporaryDir dir;
        writeFile(VLMenuBar::settingsFile(dir.path()), json);
        QCOMPARE(VLMenuBar::settings(dir.path()), expected);
    }

    void missingFileGivesDefaults()
    {
        QTemporaryDir dir;
        // Here the folder itself is absent, not just the file in it, and reading still gives the
        // defaults instead of an error.
        QCOMPARE(VLMenuBar::settings(dir.filePath("nowhere")), VLMenuBarSettings {});
    }

    void defaultsAreWrittenWithTheAlwaysWrittenKeysOnly()
    {
        QTemporaryDir dir;
        // This folder does not exist yet, so save() has to create it, and the folder mode checked
        // below is the one save() gave it.
        const QString root = dir.filePath("hub");
        FakeNotifications notices;
        VLMenuBar::save(VLMenuBarSettings {}, root, false);
        // Exact bytes pin the sorted keys and the two-space indent. The four collections are
        // written even when empty; pinned, sensors and stripMax have no value in a default object
        // and are left out.
        QCOMPARE(readFile(VLMenuBar::settingsFile(root)),
            QByteArray("{\n  \"hidden\" : [],\n  \"hotkeys\" : {},\n  \"order\" : [],\n  \"stripOff\" : []\n}"));
        struct stat info {
        };
        QCOMPARE(::stat(QFile::encodeName(VLMenuBar::settingsFile(root)).constData(), &info), 0);
        // The mask removes the file type bits that st_mode also carries. What remains is read and
        // write for the owner alone, and for the folder below also search.
        QCOMPARE(int(info.st_mode & 0777), 0600);
        QCOMPARE(::stat(QFile::encodeName(root).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 0777), 0700);
        QVERIFY(notices.posted.isEmpty());
    }

    void savedSettingsReadBackAndNotifyWhenAsked()
    {
        QTemporaryDir dir;
        FakeNotifications notices;
        VLMenuBarSettings settings;
        settings.hidden = { "app.orlin.zeyn" };
        // Set but empty on purpose: the comparison after the save fails if an empty list comes
        // back as an absent one.
        settings.pinned = QStringList {};
        settings.hotkeys = { { "app.orlin.talvo", "⌃⌥T" } };
        settings.sensors = QStringList { "net/in" };
        settings.stripMax = 4;
        VLMenuBar::save(settings, dir.path(), true);
        QCOMPARE(VLMenuBar::settings(dir.path()), settings);
        // JSON also allows a slash to be written with a backslash before it, and both forms read
        // back alike, so the raw bytes are needed to see that it stays plain.
        QVERIFY(readFile(VLMenuBar::settingsFile(dir.path())).contains("\"net/in\""));
        // Comparing the whole list of names also proves that one save posts exactly one
        // notification.
        QCOMPARE(notices.postedNames(), QStringList { "app.orlin.velmora.settings" });
        QCOMPARE(notices.posted.first().object, std::nullopt);
    }

    void editKeepsWhatElseTheFileHolds()
    {
        QTemporaryDir dir;
        VLMenuBarSettings before;
        before.hotkeys.insert("app.orlin.zeyn", "⌃⌥Z");
        VLMenuBar::writeJSON(before, VLMenuBar::settingsFile(dir.path()));
        // The callback gets the settings as the file holds them. An edit that began from defaults
        // would write the new stripOff entry but lose the hot key stored above.
        VLMenuBar::edit(dir.path(), [](VLMenuBarSettings &settings) { settings.stripOff << "app.orlin.lab"; });
        const VLMenuBarSettings after = VLMenuBar::settings(dir.path());
        QCOMPARE(after.hotkeys, before.hotkeys);
        QCOMPARE(after.stripOff, QStringList { "app.orlin.lab" });
    }

    void twoProcessesEditingKeepEveryChange()
    {
        // Two apps of the suite add 200 hot keys each to the same file at the same time.
        QTemporaryDir dir;
        const QString root = dir.path();
        const QByteArray token = QFile::encodeName(root + "/first");
        const QByteArray lines = childLines(2, [&root, &token] {
            // O_EXCL lets exactly one of the two processes create the token file. That one becomes
            // "a" and the other, whose open fails, becomes "b", so their hot key names cannot
            // collide.
            const QString who = ::open(token.constData(), O_CREAT | O_EXCL | O_WRONLY, 0600) >= 0 ? "a" : "b";
            for (int i = 0; i < 200; ++i) {
                VLMenuBar::edit(root, [&who, i](VLMenuBarSettings &settings) {
                    settings.hotkeys.insert(QStringLiteral("app.%1.%2").arg(who).arg(i), "F5");
                });
            }
            return QByteArray("done");
        });
        // Both children return the same word, so the expected text does not depend on which of
        // them finishes first.
        QCOMPARE(lines, QByteArray("done\ndone\n"));
        // 2 × 200 distinct names make 400. If one process wrote back settings it had read before
        // the other's change, that change would be gone and the count lower.
        QCOMPARE(VLMenuBar::settings(root).hotkeys.size(), 400);
    }

    void hiddenList_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("texts") << QByteArray(R"(["a", "b"])") << QStringList { "a", "b" };
        // As with the lists in the settings, one element that is no text empties the result
        // instead of being skipped.
        QTest::newRow("one number spoils it") << QByteArray(R"(["a", 2])") << QStringList {};
        QTest::newRow("object") << QByteArray(R"({"a": 1})") << QStringList {};
        QTest::newRow("broken") << QByteArray("[") << QStringList {};
    }

    void hiddenList()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        writeFile(VLMenuBar::hiddenFile(dir.path()), json);
        QCOMPARE(VLMenuBar::hidden(dir.path()), expected);
    }

    void savedHiddenListPostsNothing()
    {
        QTemporaryDir dir;
        FakeNotifications notices;
        VLMenuBar::saveHidden({ "app.orlin.zeyn" }, dir.path());
        // The hidden list is a bare JSON array in a file of its own, not an object with a key.
        QCOMPARE(readFile(VLMenuBar::hiddenFile(dir.path())), QByteArray("[\n  \"app.orlin.zeyn\"\n]"));
        QVERIFY(notices.posted.isEmpty());
    }

    // The switch is on unless the file says a real JSON false. The text "false", the number 0, a
    // missing key and unreadable JSON all leave it on.
    void oneIconSwitch_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("expected");
        QTest::newRow("false") << QByteArray(R"({"oneIcon": false})") << false;
        QTest::newRow("true") << QByteArray(R"({"oneIcon": true})") << true;
        QTest::newRow("text") << QByteArray(R"({"oneIcon": "false"})") << true;
        QTest::newRow("number") << QByteArray(R"({"oneIcon": 0})") << true;
        QTest::newRow("no key") << QByteArray("{}") << true;
        QTest::newRow("broken") << QByteArray("{") << true;
        QTest::newRow("array") << QByteArray("[false]") << true;
    }

    void oneIconSwitch()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, expected);
        QTemporaryDir dir;
        writeFile(VLMenuBar::velmoraSettingsFile(dir.path()), json);
        QCOMPARE(VLMenuBar::oneIcon(dir.path()), expected);
        // A folder that does not exist counts as no answer too, so the switch stays on.
        QVERIFY(VLMenuBar::oneIcon(dir.filePath("missing")));
    }
};

QTEST_GUILESS_MAIN(TestMenuBarSettings)
#include "tst_menubarsettings.moc"
