/*
 * Exercises the two places a module's settings can be kept, a JSON file per module under the hub
 * folder and a data value per module in a shared user defaults suite. Both take and return the
 * same hash of booleans, 64-bit integers and texts, and both read leniently: what cannot be read
 * is left out, while a failed save throws. Each test runs in a fresh temporary home. The suite
 * name is static and outlives any one store, so it is set back around each test.
 */
#include "Velmora/core/SettingsStore.h"
#include "Velmora/core/VelmoraHub.h"
#include "platform/UserDefaults.h"
#include "support/HostileFiles.h"
#include "support/HubHome.h"
#include "support/MemoryPeak.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <memory>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

using Values = QHash<QString, VLValue>;

class TestSettingsStore : public QObject
{
    Q_OBJECT

private slots:
    // The home comes first, so that whatever the test stores lands in it. The suite is reset here
    // as well as in cleanup, so a test does not depend on what ran before it.
    void init()
    {
        m_home = std::make_unique<HubHome>();
        VLDefaultsSettingsStore::setSuite(VLDefaultsSettingsStore::appGroup());
    }

    void cleanup()
    {
        VLDefaultsSettingsStore::setSuite(VLDefaultsSettingsStore::appGroup());
        m_home.reset();
    }

    // Rows for the decoder alone, with no file involved. A key whose value is not a boolean, an
    // integer or a text is left out of the result, and its neighbours stay.
    void decode_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<Values>("expected");
        QTest::newRow("each type") << QByteArray(R"({"a":true,"b":3,"c":"x","d":2.5,"e":null,"f":[1]})")
                                   << Values { { "a", VLValue::ofBool(true) }, { "b", VLValue::ofInt(3) },
                                          { "c", VLValue::ofString("x") } };
        // A number is an integer by the way it is written, not by its value: 3.0, 1e2, -0.0 and
        // 2E1 are all whole, yet only the plain 3 is kept.
        QTest::newRow("whole reals are reals")
            << QByteArray(R"({"a":3.0,"b":1e2,"c":-0.0,"d":3,"e":2E1})") << Values { { "d", VLValue::ofInt(3) } };
        // Both ends of qint64 must come back exactly, which a double cannot do for the maximum.
        // One step past either end, and 2^64, drop the key; nothing wraps round or is clamped to
        // the nearest bound.
        QTest::newRow("64-bit bounds") << QByteArray(
            R"({"max":9223372036854775807,"min":-9223372036854775808,)"
            R"("over":9223372036854775808,"under":-9223372036854775809,"huge":18446744073709551616})")
                                       << Values { { "max", VLValue::ofInt(std::numeric_limits<qint64>::max()) },
                                              { "min", VLValue::ofInt(std::numeric_limits<qint64>::min()) } };
        // The b inside the dropped object must not be mistaken for the outer b, which is 2.
        QTest::newRow("object value dropped")
            << QByteArray(R"({"o":{"b":1.5,"c":[2]},"b":2})") << Values { { "b", VLValue::ofInt(2) } };
        // Braces, brackets and an escaped quote inside a text must not be taken for structure: n,
        // after them, is still found and is 4.
        QTest::newRow("texts that look like JSON")
            << QByteArray("{ \"s\" : \"}\\\"{[,\" ,\n\t\"n\" : 4 }")
            << Values { { "s", VLValue::ofString("}\"{[,") }, { "n", VLValue::ofInt(4) } };
        QTest::newRow("escaped key") << QByteArray(R"({"\u0062\/x":5})") << Values { { "b/x", VLValue::ofInt(5) } };
        // A repeat replaces the earlier value even when it is itself dropped: 1 and then 2.0
        // leaves no key at all, not the earlier 1.
        QTest::newRow("later repeat wins: real") << QByteArray(R"({"a":1,"a":2.0})") << Values {};
        QTest::newRow("later repeat wins: whole")
            << QByteArray(R"({"a":2.0,"a":1})") << Values { { "a", VLValue::ofInt(1) } };
        QTest::newRow("later repeat wins: text")
            << QByteArray(R"({"a":1,"a":"x"})") << Values { { "a", VLValue::ofString("x") } };
        QTest::newRow("undeclared keys stay")
            << QByteArray(R"({"anything":false})") << Values { { "anything", VLValue::ofBool(false) } };
        QTest::newRow("array") << QByteArray("[1,2]") << Values {};
        QTest::newRow("bare number") << QByteArray("3") << Values {};
        // The closing brace is absent, so the text as a whole is refused; the complete pair before
        // the end is not salvaged.
        QTest::newRow("broken") << QByteArray(R"({"a":true)") << Values {};
        QTest::newRow("empty") << QByteArray() << Values {};
        QTest::newRow("empty object") << QByteArray("{}") << Values {};
    }

    void decode()
    {
        QFETCH(QByteArray, json);
        QFETCH(Values, expected);
        QCOMPARE(VLFileSettingsStore::decode(json), expected);
    }

    void filePaths()
    {
        const QString dir = VLHub::root() + "/settings";
        QCOMPARE(VLFileSettingsStore::dir(), dir);
        VLFileSettingsStore store;
        QCOMPARE(store.place(), dir);
        QCOMPARE(store.path("notes"), dir + "/notes.json");
        QCOMPARE(store.path("a/b"), dir + "/a/b.json"); // neither refused nor escaped here
        // The folder is worked out from the hub root at the time of the call, so a change of root
        // moves it at once.
        VLHub::setRoot(m_home->file("other"));
        QCOMPARE(VLFileSettingsStore::dir(), m_home->file("other") + "/settings");
    }

    void fileSaveAndLoad()
    {
        VLFileSettingsStore store;
        // Loading before anything was saved is not an error; it gives no values.
        QCOMPARE(store.load("notes"), Values {});
        const Values values { { "sound", VLValue::ofBool(false) }, { "size", VLValue::ofInt(-12) },
            { "path", VLValue::ofString("a/b") }, { "big", VLValue::ofInt(std::numeric_limits<qint64>::max()) } };
        store.save("notes", values);
        const QString path = store.path("notes");
        // Compared byte for byte: keys sorted, two spaces of indent, a space on both sides of the
        // colon, "/" left as it is and no newline at the end. The largest qint64 must appear in
        // full digits, not as a rounded real.
        QCOMPARE(readFile(path),
            QByteArray("{\n  \"big\" : 9223372036854775807,\n  \"path\" : \"a/b\",\n  \"size\" : -12,\n"
                       "  \"sound\" : false\n}"));
        // Only the user may read or write the file, and only the user may enter the folder.
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(modeOf(VLFileSettingsStore::dir()), 0700);
        QCOMPARE(store.load("notes"), values);

        store.save("notes", {});
        // Saving no values writes an empty object and keeps the file; it does not delete it.
        QCOMPARE(VLFileSettingsStore::decode(readFile(path)), Values {});
        QVERIFY(QFile::exists(path));
        QCOMPARE(store.load("notes"), Values {});

        // A module name with "/" lands in a subfolder of the settings folder.
        store.save("a/b", { { "x", VLValue::ofInt(1) } });
        QVERIFY(QFile::exists(VLFileSettingsStore::dir() + "/a/b.json"));
    }

    void fileSaveFailureThrows()
    {
        // With a plain file at the hub root, the settings folder below it cannot be created.
        // Saving must report that by throwing, while loading from the same place still gives an
        // empty result.
        QVERIFY(writeFile(VLHub::root(), "a file where the hub folder should be"));
        VLFileSettingsStore store;
        QVERIFY_THROWS_EXCEPTION(VLHub::Error, store.save("notes", { { "x", VLValue::ofInt(1) } }));
        QCOMPARE(store.load("notes"), Values {});
    }

    void fileLoadIsLenient()
    {
        VLFileSettingsStore store;
        // Written straight to the path, without save, because save would not produce a real such
        // as 3.0. Only b is lost from this file.
        QVERIFY(writeFile(store.path("notes"), R"({"a":true,"b":3.0,"c":"x"})"));
        QCOMPARE(store.load("notes"), (Values { { "a", VLValue::ofBool(true) }, { "c", VLValue::ofString("x") } }));
        QVERIFY(writeFile(store.path("notes"), "not json"));
        QCOMPARE(store.load("notes"), Values {});
    }

    void fileLoadOfAHostileFile_data() { HostileFiles::addRows(); }

    void fileLoadOfAHostileFile()
    {
        // Another app or user put something else where a module's settings file belongs.
        QFETCH(QString, kind);
        VLFileSettingsStore store;
        const QString path = store.path("notes");
        QVERIFY(QDir().mkpath(VLFileSettingsStore::dir()));
        QVERIFY(HostileFiles::make(kind, path));
        QVERIFY(MemoryPeak::reset());
        QElapsedTimer clock;
        clock.start();
        // Starts with a value in it, so that the empty result checked below can only come from the
        // load and not from a call that never finished.
        Values loaded { { "x", VLValue::ofBool(true) } };
        // The load runs under a limit of 100 ms. The second callback releases a FIFO at the path,
        // since opening or reading one can otherwise wait for a writer without end.
        QVERIFY(HostileFiles::returnsWithin(
            100, [&] { loaded = store.load("notes"); }, [&] { HostileFiles::releaseFifo(path); }));
        QCOMPARE(loaded, Values {});
        QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
        // The skip stands after the checks of result and time, so those two still count in a
        // sanitizer build; only the memory limit is given up.
        if (!MemoryPeak::meaningful())
            QSKIP("resident memory is not the code's under the sanitizer; the load returned empty in time");
        QVERIFY2(MemoryPeak::bytes() < 100 * 1024 * 1024, qPrintable(QString::number(MemoryPeak::bytes())));
    }

    void defaultsWriteSweepsStaleTemporaries()
    {
        // A writer killed between writing its temporary and the rename leaves "<domain>.plist.XXXXXX"
        // behind; the next write of the domain removes those a minute old, and nothing else.
        const QString folder = QDir::homePath() + "/Library/Preferences";
        // The temporaries differ in one respect each: two are old and match, one matches but is
        // young, one is old with a hyphen in its suffix, and one is old but belongs to another
        // domain. Only the first two may go.
        const QString plist = folder + "/app.orlin.sweep.plist";
        QVERIFY(writeFile(plist + ".Ab3dE9", "old"));
        QVERIFY(writeFile(plist + ".Zz0000", "old"));
        QVERIFY(writeFile(plist + ".Qq1111", "young"));
        QVERIFY(writeFile(plist + ".no-six", "other"));
        QVERIFY(writeFile(folder + "/app.orlin.other.plist.Ab3dE9", "another domain's"));
        for (const QString &name : QStringList {
                 plist + ".Ab3dE9", plist + ".Zz0000", plist + ".no-six", folder + "/app.orlin.other.plist.Ab3dE9" }) {
            // Both access and modification time are set 120 seconds back, well past the one minute
            // limit. Qq1111 is not in this list and keeps the time of its creation, a moment ago.
            const timespec old[2] = { { ::time(nullptr) - 120, 0 }, { ::time(nullptr) - 120, 0 } };
            QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(name).constData(), old, 0) == 0);
        }

        UserDefaults defaults("app.orlin.sweep");
        QVERIFY(defaults.set("key", QStringLiteral("value")));
        // Forces the write to disk now, so that the folder can be listed right after it.
        QVERIFY(defaults.synchronize());

        QStringList left = QDir(folder).entryList(QDir::Files, QDir::Name);
        // The lock file beside the property list is no leftover temporary, so it is taken out
        // before the comparison.
        left.removeAll("app.orlin.sweep.plist.lock");
        QCOMPARE(left,
            (QStringList { "app.orlin.other.plist.Ab3dE9", "app.orlin.sweep.plist", "app.orlin.sweep.plist.Qq1111",
                "app.orlin.sweep.plist.no-six" }));
    }

    void defaultsSaveAndLoad()
    {
        VLDefaultsSettingsStore store;
        QCOMPARE(VLDefaultsSettingsStore::appGroup(), QStringLiteral("K2M7Q9XR4T.app.orlin.velmora"));
        QCOMPARE(VLDefaultsSettingsStore::suite(), VLDefaultsSettingsStore::appGroup());
        QCOMPARE(store.place(), QStringLiteral("UserDefaults(K2M7Q9XR4T.app.orlin.velmora)"));
        QCOMPARE(store.load("notes"), Values {});

        const Values values { { "sound", VLValue::ofBool(true) }, { "path", VLValue::ofString("a/b") },
            { "size", VLValue::ofInt(3) } };
        store.save("notes", values);
        QCOMPARE(store.load("notes"), values);

        // Stored as data, compact JSON with sorted keys and "/" escaped, in the app group's
        // property list under the home folder.
        QVERIFY(UserDefaults::suite(VLDefaultsSettingsStore::appGroup()).synchronize());
        // Drops what this process holds in memory, so the checks below read the property list from
        // disk. It has to follow synchronize, which put the values there.
        UserDefaults::resetForTesting();
        QVERIFY(QFile::exists(m_home->file("Library/Preferences/K2M7Q9XR4T.app.orlin.velmora.plist")));
        const auto data = UserDefaults::suite(VLDefaultsSettingsStore::appGroup()).data("vl.settings.notes");
        QCOMPARE(data, std::optional<QByteArray>(R"({"path":"a\/b","size":3,"sound":true})"));
        QCOMPARE(VLDefaultsSettingsStore().load("notes"), values);
    }

    void defaultsLoadIgnoresOtherTypes()
    {
        // The same JSON stored as a text instead of data is ignored as a whole, although its
        // content would decode.
        UserDefaults::suite(VLDefaultsSettingsStore::appGroup())
            .set("vl.settings.notes", QStringLiteral(R"({"a":true})"));
        QCOMPARE(VLDefaultsSettingsStore().load("notes"), Values {});
        UserDefaults::suite(VLDefaultsSettingsStore::appGroup())
            .set("vl.settings.notes", QByteArray(R"({"a":true,"b":2.0})"));
        QCOMPARE(VLDefaultsSettingsStore().load("notes"), (Values { { "a", VLValue::ofBool(true) } }));
    }

    void changingTheSuite()
    {
        // One store is used across both changes of suite. It looks the name up on each call and
        // does not remember the one it was created with, so place, load and save all move
        // together.
        VLDefaultsSettingsStore store;
        store.save("notes", { { "a", VLValue::ofInt(1) } });
        VLDefaultsSettingsStore::setSuite("app.orlin.test");
        QCOMPARE(store.place(), QStringLiteral("UserDefaults(app.orlin.test)"));
        QCOMPARE(store.load("notes"), Values {});
        store.save("notes", { { "a", VLValue::ofInt(2) } });
        QCOMPARE(store.load("notes"), (Values { { "a", VLValue::ofInt(2) } }));
        VLDefaultsSettingsStore::setSuite(VLDefaultsSettingsStore::appGroup());
        // Going back finds 1 again: the 2 saved under the same module name went to the other suite
        // and did not overwrite it.
        QCOMPARE(store.load("notes"), (Values { { "a", VLValue::ofInt(1) } }));
    }

    void suiteThatCannotBeOpened_data()
    {
        QTest::addColumn<QString>("suite");
        QTest::newRow("empty") << "";
        QTest::newRow("a path") << "../../escape";
        QTest::newRow("absolute") << "/tmp/x";
        QTest::newRow("global domain") << "NSGlobalDomain";
        QTest::newRow("own domain") << "app.orlin.tossline.test";
    }

    void suiteThatCannotBeOpened()
    {
        QFETCH(QString, suite);
        // The standard domain is process-wide, so the old one is kept here and put back below. It
        // is changed so that the row "own domain" names this process's own domain.
        const QString own = UserDefaults::standardDomain();
        UserDefaults::setStandardDomain("app.orlin.tossline.test");
        // The same rule serves every reader of a shared suite.
        QVERIFY(!VLSettingsStores::openSuite(suite));
        // A well-formed name still opens, which shows that the refusal above is due to the suite's
        // name.
        QVERIFY(VLSettingsStores::openSuite("app.orlin.velmora"));
        VLDefaultsSettingsStore::setSuite(suite);
        VLDefaultsSettingsStore store;
        QCOMPARE(store.place(), "UserDefaults(" + suite + ")");
        // A suite that cannot be opened behaves like a file that cannot be written: save throws
        // and load gives nothing.
        QVERIFY_THROWS_EXCEPTION(VLSettingsError, store.save("notes", { { "a", VLValue::ofInt(1) } }));
        try {
            store.save("notes", {});
        } catch (const VLSettingsError &error) {
            // The error carries the refused name exactly as it was set.
            QCOMPARE(error, VLSettingsError::noStore(suite));
        }
        QCOMPARE(store.load("notes"), Values {});
        UserDefaults::setStandardDomain(own);
        // Seen from Library/Preferences, "../../escape" would lead to escape.plist in the home
        // folder, and an empty name would give a file called just ".plist". Neither may appear.
        QVERIFY(!QFile::exists(m_home->file("escape.plist")));
        QVERIFY(!QFile::exists(m_home->file("Library/Preferences/.plist")));
    }

    void storesByEdition()
    {
        // dynamic_cast gives null for any other type, so each line proves the concrete class. The
        // temporary owner lives until the end of the expression, long enough for the cast.
        QVERIFY(dynamic_cast<VLFileSettingsStore *>(VLSettingsStores::make(VLEdition::owner).get()));
        QVERIFY(dynamic_cast<VLDefaultsSettingsStore *>(VLSettingsStores::make(VLEdition::store).get()));
        QVERIFY(dynamic_cast<VLFileSettingsStore *>(VLSettingsStores::current().get()));
    }

private:
    std::unique_ptr<HubHome> m_home;
};

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
