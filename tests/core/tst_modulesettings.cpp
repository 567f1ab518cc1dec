/*
 * Checks how VLModuleSettings keeps a module's declared values on top of a store: defaults first,
 * stored values where they fit, and changes that are saved before they count and are announced.
 * Many tests use a store in memory, which lets them count saves, make them fail and look at what
 * was written. The others go through VLModuleSettings::shared() or the file store, where objects
 * are shared between callers and files between processes. Each test gets a new home and store, and
 * the shared objects are forgotten before and after it, so nothing loaded by one test reaches the
 * next.
 */
#include "Velmora/core/ModuleSettings.h"
#include "Velmora/core/VelmoraHub.h"
#include "support/ChildLines.h"
#include "support/HostileFiles.h"
#include "support/HubHome.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <memory>
#include <stdexcept>

using Values = QHash<QString, VLValue>;

namespace {

// A store in memory that counts its saves and can be told to fail them.
class MemoryStore final : public VLSettingsStore
{
public:
    QString place() const override { return QStringLiteral("memory"); }

    // A module that was never saved gives an empty hash, which the settings read as "defaults
    // only".
    Values load(const QString &module) override
    {
        QMutexLocker locker(&lock);
        return stored.value(module);
    }

    // Replaces the module's whole entry, so a key missing from the given values is gone
    // afterwards. The failure is thrown before anything is touched, which leaves the earlier entry
    // and the count as they were.
    void save(const QString &module, const Values &values) override
    {
        QMutexLocker locker(&lock);
        if (failing)
            throw std::runtime_error("disk full");
        stored.insert(module, values);
        ++saves;
    }

    // Guards the entries and the count while several threads save. The tests read both fields
    // without it, but only when no other thread is running.
    QMutex lock;
    QHash<QString, Values> stored;
    int saves = 0;
    bool failing = false;
};

// One word fills all three texts, because no test here looks at how a setting is labelled.
VLText words(const QString &word)
{
    return VLText(word, word, word);
}

// One setting of each kind: switch, number, text and choice. The order matters to sharedObjects(),
// which changes the range of "size" through its index 1.
QList<VLSetting> declarations()
{
    return {
        VLSetting::ofBool("sound", true, words("Звук")),
        VLSetting::ofInt("size", 5, words("Размер"), VLIntRange { 1, 10 }),
        VLSetting::ofString("name", "", words("Имя")),
        VLSetting::ofChoice("theme", "light", words("Тема"),
            { VLChoice("light", words("Светлая")), VLChoice("dark", words("Тёмная")) }),
    };
}

// Written out by hand and not derived from declarations(), so the two have to be changed together.
// A choice is held as the text of its key, here "light".
Values defaults()
{
    return { { "sound", VLValue::ofBool(true) }, { "size", VLValue::ofInt(5) }, { "name", VLValue::ofString("") },
        { "theme", VLValue::ofString("light") } };
}

} // namespace

class TestModuleSettings : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and also before each row of a data-driven one,
    // so every row starts with an empty store.
    void init()
    {
        m_home = std::make_unique<HubHome>();
        // Shared objects outlive a single test. One left over would still hold values loaded under
        // an earlier home.
        VLModuleSettings::forgetShared();
        m_store = std::make_shared<MemoryStore>();
    }

    void cleanup()
    {
        // Dropped before the home goes away, so that no later call is handed an object that
        // belongs to it.
        VLModuleSettings::forgetShared();
        m_home.reset();
    }

    void startsFromDefaults()
    {
        VLModuleSettings settings("notes", declarations(), m_store);
        QCOMPARE(settings.module(), QStringLiteral("notes"));
        QCOMPARE(settings.values(), defaults());
        QVERIFY(settings.isDefault());
        QCOMPARE(settings.boolValue("sound"), std::optional(true));
        QCOMPARE(settings.intValue("size"), std::optional<qint64>(5));
        QCOMPARE(settings.stringValue("theme"), std::optional<QString>("light"));
        // A typed getter does not convert: asking for a switch as a number gives no value, not 1.
        QCOMPARE(settings.intValue("sound"), std::nullopt); // a value of another case
        QCOMPARE(settings.value("other"), std::nullopt);
        // An undeclared key counts as being at its default, although set() and reset() throw for
        // the same key.
        QVERIFY(settings.isDefault("other"));
        QCOMPARE(settings.setting("size")->kind, VLSettingKind::ofInt(VLIntRange { 1, 10 }));
        QCOMPARE(settings.setting("other"), std::nullopt);
        // Building the object only reads. Nothing is written until something is changed.
        QCOMPARE(m_store->saves, 0);
    }

    void storedValuesThatDoNotFitGiveWay_data()
    {
        QTest::addColumn<Values>("stored");
        QTest::addColumn<Values>("expected");
        // The size of 10 is the upper end of 1...10 and is accepted, so the range includes its
        // ends.
        QTest::newRow("all fit") << Values { { "sound", VLValue::ofBool(false) }, { "size", VLValue::ofInt(10) },
            { "name", VLValue::ofString("x") }, { "theme", VLValue::ofString("dark") } }
                                 << Values { { "sound", VLValue::ofBool(false) }, { "size", VLValue::ofInt(10) },
                                        { "name", VLValue::ofString("x") }, { "theme", VLValue::ofString("dark") } };
        // Every row below stores a single entry that is not used, so what remains is the full set
        // of defaults.
        Values fallback = defaults();
        QTest::newRow("text for a switch") << Values { { "sound", VLValue::ofString("false") } } << fallback;
        // A value out of range is replaced by the default 5 and not pulled back to the nearest
        // allowed value, 10.
        QTest::newRow("int outside the range") << Values { { "size", VLValue::ofInt(11) } } << fallback;
        QTest::newRow("choice no longer offered") << Values { { "theme", VLValue::ofString("sepia") } } << fallback;
        QTest::newRow("int for text") << Values { { "name", VLValue::ofInt(1) } } << fallback;
        QTest::newRow("undeclared key ignored") << Values { { "old", VLValue::ofInt(1) } } << fallback;
    }

    void storedValuesThatDoNotFitGiveWay()
    {
        QFETCH(Values, stored);
        QFETCH(Values, expected);
        m_store->stored.insert("notes", stored);
        VLModuleSettings settings("notes", declarations(), m_store);
        QCOMPARE(settings.values(), expected);
        // The stored entry keeps what it had until the next save.
        QCOMPARE(m_store->stored.value("notes"), stored);
    }

    void savesOnlyWhatDiffersFromTheDefaults()
    {
        // Starts with one undeclared key and one value that differs from its default, to show
        // which of them survives the first save.
        m_store->stored.insert("notes", { { "old", VLValue::ofInt(1) }, { "size", VLValue::ofInt(7) } });
        VLModuleSettings settings("notes", declarations(), m_store);
        QSignalSpy changed(&settings, &VLModuleSettings::changed);

        settings.set("theme", "dark");
        // The save hands over only declared values that differ from their defaults. "old"
        // disappears because it is not declared, "sound" and "name" are absent because they are at
        // their defaults, and 7 stays because the default is 5.
        QCOMPARE(m_store->stored.value("notes"),
            (Values { { "size", VLValue::ofInt(7) }, { "theme", VLValue::ofString("dark") } }));
        QCOMPARE(changed.count(), 1);

        // Setting the default value by hand has the same effect as reset(): the key leaves the
        // store. A later change of the declared default would then reach this user too.
        settings.set("size", 5); // its default
        QCOMPARE(settings.intValue("size"), std::optional<qint64>(5));
        QVERIFY(settings.isDefault("size"));
        QCOMPARE(m_store->stored.value("notes"), (Values { { "theme", VLValue::ofString("dark") } }));
        QVERIFY(!settings.isDefault());

        settings.set("sound", false);
        settings.set("name", QStringLiteral("Лена"));
        settings.reset("theme");
        QCOMPARE(m_store->stored.value("notes"),
            (Values { { "sound", VLValue::ofBool(false) }, { "name", VLValue::ofString(QStringLiteral("Лена")) } }));

        settings.resetAll();
        QCOMPARE(m_store->stored.value("notes"), Values {});
        QCOMPARE(settings.values(), defaults());
        QVERIFY(settings.isDefault());
        // One signal for each successful call: four calls of set(), one reset() and one
        // resetAll(), which announces itself once and not once per key.
        QCOMPARE(changed.count(), 6);
    }

    void refusedChangesChangeNothing_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<VLValue>("value");
        QTest::addColumn<int>("error");
        // The error cases travel through the data table as plain ints, so the column needs no
        // registered type.
        const int undeclared = int(VLSettingsError::Case::undeclared);
        const int wrong = int(VLSettingsError::Case::wrongValue);
        QTest::newRow("11 above 1...10") << "size" << VLValue::ofInt(11) << wrong;
        QTest::newRow("bool for a number") << "size" << VLValue::ofBool(true) << wrong;
        QTest::newRow("int for a switch") << "sound" << VLValue::ofInt(1) << wrong;
        QTest::newRow("text true for a switch") << "sound" << VLValue::ofString("true") << wrong;
        // A choice is set by its key. The label shown to the user is refused, even though it
        // belongs to an offered choice.
        QTest::newRow("label for a choice") << "theme" << VLValue::ofString(QStringLiteral("Тёмная")) << wrong;
        QTest::newRow("undeclared") << "other" << VLValue::ofBool(true) << undeclared;
        // Keys are case-sensitive: "Sound" is unknown although "sound" is a switch that would take
        // this value.
        QTest::newRow("undeclared with a fitting value") << "Sound" << VLValue::ofBool(false) << undeclared;
    }

    void refusedChangesChangeNothing()
    {
        QFETCH(QString, key);
        QFETCH(VLValue, value);
        QFETCH(int, error);
        VLModuleSettings settings("notes", declarations(), m_store);
        QSignalSpy changed(&settings, &VLModuleSettings::changed);
        try {
            settings.set(key, value);
            QFAIL("the change was taken");
        } catch (const VLSettingsError &thrown) {
            QCOMPARE(int(thrown.kind()), error);
            // Both kinds of error carry the key as their text, so a caller can name the setting
            // without remembering what it asked for.
            QCOMPARE(thrown.text(), key);
        }
        QCOMPARE(settings.values(), defaults());
        // The value is checked before the store is reached, so a refused change costs no save and
        // sends no signal.
        QCOMPARE(m_store->saves, 0);
        QCOMPARE(changed.count(), 0);
    }

    void typedChanges()
    {
        VLModuleSettings settings("notes", declarations(), m_store);
        // Each C++ type must reach the overload of its own kind. The number 1 is not taken for
        // true, true is not taken for 1, and the text "3" is not parsed into a number.
        QVERIFY_THROWS_EXCEPTION(VLSettingsError, settings.set("size", true));
        QVERIFY_THROWS_EXCEPTION(VLSettingsError, settings.set("sound", 1));
        QVERIFY_THROWS_EXCEPTION(VLSettingsError, settings.set("size", "3"));
        QVERIFY_THROWS_EXCEPTION(VLSettingsError, settings.set("theme", "Dark"));
        settings.set("size", qint64(10));
        settings.set("sound", false);
        settings.set("theme", QStringLiteral("dark"));
        QCOMPARE(settings.intValue("size"), std::optional<qint64>(10));
        QCOMPARE(settings.boolValue("sound"), std::optional(false));
        QCOMPARE(settings.stringValue("theme"), std::optional<QString>("dark"));
    }

    void resetOfAnUndeclaredKeyThrows()
    {
        VLModuleSettings settings("notes", declarations(), m_store);
        try {
            settings.reset("other");
            QFAIL("reset an undeclared key");
        } catch (const VLSettingsError &error) {
            // The whole error is compared, its case and its key, since reset() has to report the
            // same thing as set() for an unknown key.
            QCOMPARE(error, VLSettingsError::undeclared("other"));
        }
        QCOMPARE(m_store->saves, 0);
    }

    void aFailedSaveKeepsTheValues()
    {
        VLModuleSettings settings("notes", declarations(), m_store);
        settings.set("size", 3);
        m_store->failing = true;
        // Attached after the first successful change, so that the expected count is zero.
        QSignalSpy changed(&settings, &VLModuleSettings::changed);
        // The store's own exception reaches the caller as it is, not wrapped in a VLSettingsError.
        // Callers of set() have to be ready for both.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, settings.set("size", 4));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, settings.resetAll());
        // The value is still 3 and not 4, because a change counts only once it is saved. Otherwise
        // the object would show a value that is lost at the next start.
        QCOMPARE(settings.intValue("size"), std::optional<qint64>(3));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(m_store->stored.value("notes"), (Values { { "size", VLValue::ofInt(3) } }));
    }

    void aRefusingDefaultsSuiteThrowsNoStore()
    {
        // The suite is static and holds for the whole process, so it is set back at the end for
        // the tests that follow.
        VLDefaultsSettingsStore::setSuite("");
        // Loading from such a suite does not throw. The object starts from its defaults, and only
        // the attempt to save reports the error.
        VLModuleSettings settings("notes", declarations(), std::make_shared<VLDefaultsSettingsStore>());
        try {
            settings.set("size", 3);
            QFAIL("saved into a suite that cannot be opened");
        } catch (const VLSettingsError &error) {
            QCOMPARE(error, VLSettingsError::noStore(""));
        }
        QCOMPARE(settings.intValue("size"), std::optional<qint64>(5));
        VLDefaultsSettingsStore::setSuite(VLDefaultsSettingsStore::appGroup());
    }

    void reloadSeesOtherWriters()
    {
        VLModuleSettings settings("notes", declarations(), m_store);
        QSignalSpy changed(&settings, &VLModuleSettings::changed);
        m_store->stored.insert("notes", { { "theme", VLValue::ofString("dark") } });
        // Reading never goes to the store, so another writer's change stays unseen until reload()
        // is called.
        QCOMPARE(settings.stringValue("theme"), std::optional<QString>("light"));
        settings.reload();
        QCOMPARE(settings.stringValue("theme"), std::optional<QString>("dark"));
        QCOMPARE(changed.count(), 1);
        // The loaded values are compared with the current ones, and the signal is sent only if
        // they differ. Reloading often is therefore cheap for those who listen.
        settings.reload(); // nothing new
        QCOMPARE(changed.count(), 1);
    }

    void nothingDeclared()
    {
        VLModuleSettings settings("empty", {}, m_store);
        QVERIFY(settings.isDefault());
        QCOMPARE(settings.values(), Values {});
        settings.resetAll();
        QCOMPARE(m_store->stored.value("empty"), Values {});
        // value() gives an empty hash for a missing entry as well, so contains() is what shows
        // that resetAll() saved even with nothing to reset.
        QVERIFY(m_store->stored.contains("empty"));
    }

    void aRepeatedKeyFollowsItsFirstDeclaration()
    {
        const QList<VLSetting> twice { VLSetting::ofInt("n", 1, words("n")), VLSetting::ofInt("n", 2, words("n")) };
        VLModuleSettings settings("notes", twice, m_store);
        QCOMPARE(settings.values(), (Values { { "n", VLValue::ofInt(1) } }));
        // The value 2 equals the default of the second declaration. It is stored all the same,
        // because only the first declaration, with its default 1, is in force.
        settings.set("n", 2);
        QCOMPARE(m_store->stored.value("notes"), (Values { { "n", VLValue::ofInt(2) } }));
        settings.reset("n");
        QCOMPARE(m_store->stored.value("notes"), Values {});
    }

    void defaultsLeaveTheHubFile()
    {
        const auto settings = VLModuleSettings::shared("notes", declarations());
        // Without a store of its own, a shared object writes to the hub's files, so this test and
        // the next ones touch real files in the test's home.
        QVERIFY(dynamic_cast<VLFileSettingsStore *>(settings->store().get()));
        const QString path = VLFileSettingsStore().path("notes");
        settings->set("size", 8);
        settings->set("theme", "dark");
        QCOMPARE(VLFileSettingsStore::decode(readAll(path)),
            (Values { { "size", VLValue::ofInt(8) }, { "theme", VLValue::ofString("dark") } }));
        settings->set("size", 5);
        QCOMPARE(VLFileSettingsStore::decode(readAll(path)), (Values { { "theme", VLValue::ofString("dark") } }));
        // The raw bytes are checked as well, because decoding might hide a leftover entry that the
        // file still carries.
        QVERIFY(!readAll(path).contains("size"));
    }

    void sharedObjects()
    {
        // The same module with equal declarations gives the same object, even though each call
        // here builds its own list.
        const auto first = VLModuleSettings::shared("notes", declarations());
        QCOMPARE(VLModuleSettings::shared("notes", declarations()), first);
        QVERIFY(VLModuleSettings::shared("other", declarations()) != first);

        QList<VLSetting> changed = declarations();
        changed[1].kind = VLSettingKind::ofInt(VLIntRange { 1, 20 });
        const auto second = VLModuleSettings::shared("notes", changed);
        QVERIFY(second != first);
        QCOMPARE(VLModuleSettings::shared("notes", changed), second);
        // Only the latest declarations of a module are remembered. Going back to the old list
        // replaces the object once more, so two callers with different lists would keep displacing
        // each other.
        QCOMPARE(VLModuleSettings::shared("notes", declarations()) == second, false); // the old list: new again

        // An object that is no longer shared still works.
        first->set("size", 2);
        QCOMPARE(first->intValue("size"), std::optional<qint64>(2));

        const auto kept = VLModuleSettings::shared("notes", declarations());
        VLModuleSettings::forgetShared();
        // Forgetting cuts the link to later callers but not to the file: this save is what the new
        // object loads below.
        kept->set("size", 3);
        const auto fresh = VLModuleSettings::shared("notes", declarations());
        QVERIFY(fresh != kept);
        QCOMPARE(fresh->intValue("size"), std::optional<qint64>(3)); // loaded anew from the hub file
    }

    void sharedFromManyThreadsIsOneObject()
    {
        // Sized before the threads start. Each thread then writes only its own element, and the
        // list never grows under them.
        QList<std::shared_ptr<VLModuleSettings>> got(8);
        QList<QThread *> threads;
        for (int i = 0; i < got.size(); ++i)
            threads << QThread::create([&got, i] { got[i] = VLModuleSettings::shared("notes", declarations()); });
        for (QThread *thread : threads)
            thread->start();
        for (QThread *thread : threads) {
            QVERIFY(thread->wait(10000));
            delete thread;
        }
        for (const auto &object : got) {
            QCOMPARE(object, got.first());
            // Whichever thread came first built the object, and that thread has ended by now. Left
            // there, the object would have no event loop to run its queued slots.
            QCOMPARE(object->thread(), QCoreApplication::instance()->thread()); // lives on the main thread
        }
    }

    void concurrentChangesAreSavedInTurn()
    {
        QList<VLSetting> many;
        for (int i = 0; i < 4; ++i)
            many << VLSetting::ofInt(QStringLiteral("n%1").arg(i), 0, words("n"));
        VLModuleSettings settings("notes", many, m_store);
        // A slot that reads back while the change is announced: the lock is recursive.
        int reads = 0;
        // The direct connection runs the slot on the thread that made the change. The plain
        // counter needs no lock of its own, because the signal is sent while the settings' lock is
        // held.
        connect(
            &settings, &VLModuleSettings::changed, &settings, [&] { reads += settings.values().size() > 0; },
            Qt::DirectConnection);
        QList<QThread *> threads;
        for (int i = 0; i < 4; ++i) {
            threads << QThread::create([&settings, i] {
                // The values start at 1 and the default is 0, so each of the 50 calls is a real
                // change that leads to one save.
                for (int n = 1; n <= 50; ++n)
                    settings.set(QStringLiteral("n%1").arg(i), n);
            });
        }
        for (QThread *thread : threads)
            thread->start();
        for (QThread *thread : threads) {
            QVERIFY(thread->wait(20000));
            delete thread;
        }
        Values expected;
        for (int i = 0; i < 4; ++i)
            expected.insert(QStringLiteral("n%1").arg(i), VLValue::ofInt(50));
        QCOMPARE(settings.values(), expected);
        QCOMPARE(m_store->stored.value("notes"), expected); // the last save holds every change
        // Four threads with 50 changes each give 200 saves and 200 signals. A smaller number would
        // mean that changes were merged or lost.
        QCOMPARE(m_store->saves, 200);
        QCOMPARE(reads, 200);
    }

    void sharedReturnsWhileAnotherModuleLoads()
    {
        // A FIFO where one module's settings belong: loading it must neither stall its caller nor,
        // through the lock of the shared objects, every other caller.
        const QString path = VLFileSettingsStore().path("stuck");
        QVERIFY(QDir().mkpath(VLFileSettingsStore::dir()));
        // Opening a FIFO for reading normally waits for a writer, so it stands for a file that
        // never finishes loading.
        QVERIFY(HostileFiles::make("fifo", path));
        std::shared_ptr<VLModuleSettings> stuck;
        std::shared_ptr<VLModuleSettings> other;
        // Runs on its own thread so that, if the load does block, it is this thread that hangs and
        // not the test.
        QThread *first = QThread::create([&stuck] { stuck = VLModuleSettings::shared("stuck", declarations()); });
        first->start();
        QVERIFY(HostileFiles::returnsWithin(
            1000, [&other] { other = VLModuleSettings::shared("other", declarations()); },
            [&path] { HostileFiles::releaseFifo(path); }));
        QVERIFY(HostileFiles::returnsWithin(
            1000, [first] { first->wait(); }, [&path] { HostileFiles::releaseFifo(path); }));
        delete first;
        // Both objects are read only after the calls that fill them have returned. The FIFO held
        // no values, so its module falls back to the defaults like one without a file.
        QCOMPARE(other->values(), defaults());
        QCOMPARE(stuck->values(), defaults());
    }

    void aWriteKeepsWhatAnotherProcessSaved()
    {
        const auto settings = VLModuleSettings::shared("notes", declarations());
        settings->set("size", 8);
        // Another app of the suite changes the same module's file meanwhile.
        const QString path = VLFileSettingsStore().path("notes");
        QVERIFY(writeFile(path, R"({"size": 8, "theme": "dark", "gone": 1})"));
        // Only "name" changes here, yet "theme" has to survive although this object never loaded
        // it. The save therefore starts from what the file holds now, while "gone" is dropped as
        // undeclared.
        settings->set("name", "Ира");
        QCOMPARE(VLFileSettingsStore::decode(readAll(path)),
            (Values { { "size", VLValue::ofInt(8) }, { "theme", VLValue::ofString("dark") },
                { "name", VLValue::ofString("Ира") } }));
        // Setting a key back to its default still removes it, whatever the file held.
        QVERIFY(writeFile(path, R"({"size": 9, "theme": "dark", "name": "Ира"})"));
        // The object still remembers 8 and the file says 9. Neither may come back, because the key
        // being set decides for itself and its default means removal.
        settings->set("size", 5);
        QCOMPARE(VLFileSettingsStore::decode(readAll(path)),
            (Values { { "theme", VLValue::ofString("dark") }, { "name", VLValue::ofString("Ира") } }));
        // The lock is a separate file beside the settings, and it stays there after the save.
        QVERIFY(QFileInfo::exists(path + ".lock"));
    }

    void twoProcessesKeepEveryWrite()
    {
        // Two apps of the suite set 300 keys each of one module at the same time.
        QList<VLSetting> many;
        // Both processes declare all 600 keys. With only its own 300, each would treat the other's
        // keys as undeclared and drop them on its next save.
        for (const char *who : { "a", "b" }) {
            for (int i = 0; i < 300; ++i)
                many << VLSetting::ofString(QStringLiteral("%1%2").arg(QLatin1String(who)).arg(i), "", words("k"));
        }
        const QByteArray token = QFile::encodeName(QDir::homePath() + "/first");
        const QByteArray lines = childLines(2, [&many, &token] {
            // The child that makes the token first sets the "a" keys, the other the "b" keys.
            const QString who = ::open(token.constData(), O_CREAT | O_EXCL | O_WRONLY, 0600) >= 0 ? "a" : "b";
            // Built directly and not through shared(), so each process has its own object and only
            // the file connects them.
            VLModuleSettings settings("shared", many, std::make_shared<VLFileSettingsStore>());
            int saved = 0;
            for (int i = 0; i < 300; ++i) {
                try {
                    settings.set(QStringLiteral("%1%2").arg(who).arg(i), QStringLiteral("v%1").arg(i));
                    ++saved;
                } catch (const std::exception &) { }
            }
            return QByteArray::number(saved);
        });
        // Both lines are the same, so it does not matter which process finishes first.
        QCOMPARE(lines, QByteArray("300\n300\n"));
        const Values stored = VLFileSettingsStore().load("shared");
        // Two times 300 keys. A save based on an outdated copy of the file would erase keys of the
        // other process and leave fewer than 600.
        QCOMPARE(stored.size(), 600);
    }

private:
    // A file that cannot be opened reads as empty, so a missing file shows up in the comparison
    // that follows.
    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<HubHome> m_home;
    // Shared with the settings under test, so a test can change or inspect the entries while the
    // settings are using them.
    std::shared_ptr<MemoryStore> m_store;
};

QTEST_GUILESS_MAIN(TestModuleSettings)
#include "tst_modulesettings.moc"
