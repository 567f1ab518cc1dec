/*
 * Checks how a VLModuleRegistry validates its module types and how it makes, keeps and lists
 * module instances. Notes, Ink and Impostor are small modules whose make() functions count calls,
 * open one another or claim a taken id, which makes repeated or nested opening visible. The same
 * list of problems is expected from the static check and from the error the constructor throws.
 * The call counters and the current pointer are shared by the tests, so init() sets them back each
 * time.
 */
#include "Velmora/core/ProductModule.h"
#include "Velmora/core/VelmoraHub.h"
#include "support/TestHome.h"

#include <QAtomicInt>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

VLText words(const QString &word)
{
    return VLText(word, word, word);
}

// Atomic because make() can run on a thread other than the test's, as in
// twoThreadsGetOneInstance().
QAtomicInt notesMade;
QAtomicInt inkMade;
// Not owned: it points at a registry on one test's stack, so cleanup() clears it even when a
// failed check has left the test early.
VLModuleRegistry *current = nullptr; // the registry that Ink's make() opens Notes in

class Notes final : public VLProductModule
{
public:
    static QString id() { return QStringLiteral("notes"); }
    static QString product() { return QStringLiteral("pad"); }
    static VLText title() { return VLText(QStringLiteral("Заметки"), "Notes", "Catatan"); }
    static QList<VLSetting> declared() { return { VLSetting::ofBool("sound", true, words("Звук")) }; }
    static std::shared_ptr<Notes> make()
    {
        notesMade.ref();
        QThread::msleep(50); // long enough for a second opener to arrive meanwhile
        return std::make_shared<Notes>();
    }
};

// Opens Notes of the same registry while it is made.
class Ink final : public VLProductModule
{
public:
    static QString id() { return QStringLiteral("ink"); }
    static QString product() { return QStringLiteral("pad"); }
    static VLText title() { return VLText(QStringLiteral("Чернила"), "Ink", "Tinta"); }
    static QList<VLSetting> declared() { return {}; }
    static std::shared_ptr<Ink> make()
    {
        inkMade.ref();
        auto ink = std::make_shared<Ink>();
        // Without a current registry Ink is still made, and its notes pointer stays null.
        if (current)
            ink->notes = current->open<Notes>();
        return ink;
    }

    std::shared_ptr<Notes> notes;
};

// A type that claims Notes' id.
class Impostor final : public VLProductModule
{
public:
    static QString id() { return QStringLiteral("notes"); }
    static QString product() { return QStringLiteral("pad"); }
    static VLText title() { return words("x"); }
    static QList<VLSetting> declared() { return {}; }
    static std::shared_ptr<Impostor> make() { return std::make_shared<Impostor>(); }
};

// Describes a type by its data alone. Whatever the id, opening it makes an Impostor, which is
// enough where a test looks at the description or at the open state.
VLModuleType plain(const QString &id, const QString &product = "pad", const VLText &title = words("t"),
    const QList<VLSetting> &declared = {})
{
    return VLModuleType { id, product, title, declared, [] { return std::make_shared<Impostor>(); } };
}

} // namespace

class TestProductModule : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The home comes first; the hub and the shared settings are reset after it, so that values
        // kept from an earlier test do not carry over into the new home.
        m_home = std::make_unique<TestHome>();
        VLHub::resetForTesting();
        VLModuleSettings::forgetShared();
        notesMade = 0;
        inkMade = 0;
        current = nullptr;
    }

    void cleanup()
    {
        // The shared objects are let go while the home still exists, and the home goes last.
        current = nullptr;
        VLModuleSettings::forgetShared();
        VLHub::resetForTesting();
        m_home.reset();
    }

    void problems_data()
    {
        QTest::addColumn<QList<VLModuleType>>("types");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("sound") << QList<VLModuleType> { VLModuleType::of<Notes>(), VLModuleType::of<Ink>() }
                               << QStringList {};
        QTest::newRow("empty") << QList<VLModuleType> {} << QStringList {};
        // The complaint belongs to the repeat, not to the first use, and another type in between
        // does not hide it.
        QTest::newRow("repeated id, once, at the second") << QList<VLModuleType> { plain("notes"), plain("ink"),
            plain("notes") } << QStringList { QStringLiteral("id «notes» повторяется") };
        QTest::newRow("upper-case id") << QList<VLModuleType> { plain(
            "Notes") } << QStringList { QStringLiteral("id «Notes»: только a-z, 0-9, точка, дефис, минус") };
        // Both ids are reported for their characters and the second also as a repeat, so one
        // problem does not mask another.
        QTest::newRow("a bad id repeated")
            << QList<VLModuleType> { plain("a b"), plain("a b") }
            << QStringList { QStringLiteral("id «a b»: только a-z, 0-9, точка, дефис, минус"),
                   QStringLiteral("id «a b»: только a-z, 0-9, точка, дефис, минус"),
                   QStringLiteral("id «a b» повторяется") };
        QTest::newRow("another product") << QList<VLModuleType> { plain("notes", "ink") }
                                         << QStringList { QStringLiteral("notes: продукт «ink», а реестр «pad»") };
        // VLText takes ru, en and id in that order; a text of blanks counts as missing just like
        // an empty one.
        QTest::newRow("titles missing") << QList<VLModuleType> {
            plain("notes", "pad", VLText(QStringLiteral("Заметки"), "", " "))
        } << QStringList { QStringLiteral("notes: нет названия (en, id)") };
        // The two settings share a key and the second has step 0; both messages carry the module's
        // id in front.
        QTest::newRow("declarations prefixed with the id")
            << QList<VLModuleType> { plain("notes", "pad", words("t"),
                   { VLSetting::ofBool("sound", true, words("s")), VLSetting::ofInt("sound", 0, words("s"), {}, 0) }) }
            << QStringList { QStringLiteral("notes: ключ «sound» повторяется"),
                   QStringLiteral("notes: sound: шаг меньше 1") };
        // The first type fails on its characters, product, Russian title and empty key, in that
        // order; the second then adds its characters and its repeat. The order matters because
        // whole lists are compared.
        QTest::newRow("every step, type by type")
            << QList<VLModuleType> { plain("Ok", "ink", VLText("", "a", "a"),
                                         { VLSetting::ofBool("", true, words("s")) }),
                   plain("Ok") }
            << QStringList {
                   QStringLiteral("id «Ok»: только a-z, 0-9, точка, дефис, минус"),
                   QStringLiteral("Ok: продукт «ink», а реестр «pad»"),
                   QStringLiteral("Ok: нет названия (ru)"),
                   QStringLiteral("Ok: ключ «»: только a-z, 0-9, точка, дефис, минус"),
                   QStringLiteral("id «Ok»: только a-z, 0-9, точка, дефис, минус"),
                   QStringLiteral("id «Ok» повторяется"),
               };
    }

    void problems()
    {
        QFETCH(QList<VLModuleType>, types);
        QFETCH(QStringList, expected);
        // The static check and the constructor must agree: with no problems a registry can be
        // made, otherwise the same messages are thrown.
        QCOMPARE(VLModuleRegistry::problems("pad", types), expected);
        if (expected.isEmpty()) {
            VLModuleRegistry registry("pad", types);
            QCOMPARE(registry.types().size(), types.size());
            return;
        }
        try {
            VLModuleRegistry registry("pad", types);
            // Reached if the constructor accepted a faulty list; without this line such a run
            // would pass, since the catch would be skipped.
            QFAIL("a registry was made");
        } catch (const VLModuleError &error) {
            QCOMPARE(error, VLModuleError::invalid(expected));
        }
    }

    void errorText()
    {
        QCOMPARE(VLModuleError::invalid({ "a", "b" }).description(), QStringLiteral("Реестр модулей: a; b"));
        QCOMPARE(
            QString::fromUtf8(VLModuleError::invalid({ "a", "b" }).what()), QStringLiteral("Реестр модулей: a; b"));
        // Order is part of equality, so problems() also checks the order of the messages when it
        // compares whole errors.
        QVERIFY(!(VLModuleError::invalid({ "a", "b" }) == VLModuleError::invalid({ "b", "a" })));
        try {
            // Problems of different types are joined into one text, in the order of the types.
            VLModuleRegistry registry("pad", { plain("notes"), plain("notes"), plain("ink", "ink") });
            QFAIL("a registry was made");
        } catch (const VLModuleError &error) {
            QCOMPARE(error.description(),
                QStringLiteral("Реестр модулей: id «notes» повторяется; ink: продукт «ink», а реестр «pad»"));
        }
    }

    void idsAndTypes()
    {
        VLModuleRegistry registry("pad", { VLModuleType::of<Notes>(), VLModuleType::of<Ink>() });
        QCOMPARE(registry.product(), QStringLiteral("pad"));
        QCOMPARE(registry.ids(), (QStringList { "notes", "ink" }));
        QCOMPARE(registry.type("ink")->title, Ink::title());
        QCOMPARE(registry.type("notes")->declared, Notes::declared());
        // An unknown id gives an empty optional; the two lookups above dereference theirs at once
        // because those ids are in the list.
        QCOMPARE(registry.type("paper"), std::nullopt);
    }

    void opensOnceAndKeeps()
    {
        // Ink stays closed in the middle of the list, so openIDs() must skip it and still keep the
        // order of the types.
        VLModuleRegistry registry("pad", { VLModuleType::of<Notes>(), VLModuleType::of<Ink>(), plain("paper") });
        QVERIFY(!registry.isOpen("notes"));
        const auto first = registry.open("notes");
        QVERIFY(first);
        QCOMPARE(registry.open("notes"), first);
        // Two opens, one make(): the second call hands back the kept instance.
        QCOMPARE(notesMade.loadRelaxed(), 1);
        QCOMPARE(registry.open<Notes>(), std::dynamic_pointer_cast<Notes>(first));

        // An unknown id gives null and leaves no open entry behind.
        QCOMPARE(registry.open("none"), nullptr);
        QVERIFY(!registry.isOpen("none"));

        // Opened second, then first: listed in the order of the types.
        registry.open("paper");
        QCOMPARE(registry.openIDs(), (QStringList { "notes", "paper" }));
        QVERIFY(!registry.isOpen("ink"));
    }

    void typedOpenChecksTheType()
    {
        VLModuleRegistry registry("pad", { VLModuleType::of<Impostor>() });
        // The lookup goes by Notes::id(), makes the Impostor registered there and then finds the
        // wrong type. The instance stays open all the same, and Notes::make() does not run.
        QCOMPARE(registry.open<Notes>(), nullptr); // the instance under "notes" is no Notes
        QVERIFY(registry.isOpen("notes"));
        QCOMPARE(notesMade.loadRelaxed(), 0);
    }

    void makeMayOpenOtherModules()
    {
        VLModuleRegistry registry("pad", { VLModuleType::of<Notes>(), VLModuleType::of<Ink>() });
        // Ink::make() reaches the registry through this pointer, so it must be set before Ink is
        // opened.
        current = &registry;
        // The registry is entered again on the same thread while Ink is still being made; a
        // non-recursive lock held across make() would hang here.
        const auto ink = registry.open<Ink>();
        QVERIFY(ink && ink->notes);
        QCOMPARE(ink->notes, registry.open<Notes>());
        QCOMPARE(registry.openIDs(), (QStringList { "notes", "ink" }));
        QCOMPARE(inkMade.loadRelaxed(), 1);
        QCOMPARE(notesMade.loadRelaxed(), 1);
    }

    void twoThreadsGetOneInstance()
    {
        VLModuleRegistry registry("pad", { VLModuleType::of<Notes>() });
        std::shared_ptr<VLProductModule> a, b;
        // Each thread writes its own pointer, and the test reads both after wait() has returned,
        // so they need no lock.
        QThread *first = QThread::create([&] { a = registry.open("notes"); });
        QThread *second = QThread::create([&] { b = registry.open("notes"); });
        first->start();
        second->start();
        // The time limit turns a deadlock between the openers into a failed check instead of an
        // endless wait.
        QVERIFY(first->wait(10000));
        QVERIFY(second->wait(10000));
        delete first;
        delete second;
        QVERIFY(a);
        QCOMPARE(a, b);
        // The pause in Notes::make() keeps the first opener busy, so a registry that looked and
        // then made without coordination would be likely to count 2.
        QCOMPARE(notesMade.loadRelaxed(), 1);
    }

    void valuesAreTheSharedSettings()
    {
        // Three ways lead to the same settings: by the module's class, by id with its
        // declarations, and through the type's description.
        const auto values = VLProductModule::values<Notes>();
        QCOMPARE(values, VLModuleSettings::shared("notes", Notes::declared()));
        QCOMPARE(VLModuleType::of<Notes>().values(), values);
        QCOMPARE(values->module(), QStringLiteral("notes"));
        // No value has been stored in the fresh home, so the declared default comes back.
        QCOMPARE(values->boolValue("sound"), std::optional(true));
    }

private:
    std::unique_ptr<TestHome> m_home;
};

QTEST_GUILESS_MAIN(TestProductModule)
#include "tst_productmodule.moc"
