/*
 * Checks the store of a user's named looks, a JSON array kept in look-presets.json beside the look
 * file, or in the defaults under "look.mine" when there is no look file path. Data enters in three
 * ways: save() encodes looks, setData() stores bytes as given, and accept() checks a whole list
 * before storing its own encoding of it. data() returns the stored bytes and list() decodes them.
 * Many tests turn on the difference between a list that cannot be decoded and one that decodes but
 * holds invalid values.
 */
#include "Velmora/look/EnvironmentLook.h"
#include "Velmora/look/LookMine.h"
#include "platform/UserDefaults.h"
#include "support/HostileFiles.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <memory>

#include <sys/stat.h>

namespace {

// Relative to the test's home, in the folder of the look file that init() sets.
const QString kPresets = QStringLiteral(".config/orlin/look-presets.json");

// A complete, valid choice. Tests spoil one value of it, or add a key, to see how that single
// change is treated.
QJsonObject choiceObject(const QString &theme = QStringLiteral("dark"))
{
    return QJsonObject { { QStringLiteral("style"), QStringLiteral("aurora") }, { QStringLiteral("hue"), 0.72 },
        { QStringLiteral("glass"), 0.5 }, { QStringLiteral("tint"), 0.3 }, { QStringLiteral("theme"), theme },
        { QStringLiteral("text"), 1 }, { QStringLiteral("contrast"), 0.4 }, { QStringLiteral("radius"), 1 },
        { QStringLiteral("density"), 1 } };
}

QJsonObject entry(const QString &name, const QJsonObject &choice = choiceObject())
{
    return QJsonObject { { QStringLiteral("name"), name }, { QStringLiteral("choice"), choice } };
}

QByteArray json(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Only name and hue vary, so a comparison of two such looks depends on these alone.
VLMyLook look(const QString &name, double hue)
{
    return VLMyLook { name,
        VLLookChoice(QStringLiteral("custom"), hue, 0.5, 0.3, QStringLiteral("light"), 1, 0.4, 1, 1) };
}

} // namespace

class TestLookMine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void saveAndListRoundTrip();
    void fileBesideLookFileOnly();
    void defaultsWithoutLookFilePath();
    void absentDataChangesNothing();
    void undecodableReadsEmpty_data();
    void undecodableReadsEmpty();
    void listKeepsInvalidEntries();
    void acceptNameLength_data();
    void acceptNameLength();
    void acceptRefusesWholeList_data();
    void acceptRefusesWholeList();
    void acceptStoresFreshEncoding();
    void acceptEmptyArray();
    void equalityUsesLookRule();
    void presetsFileIsOwnerOnly();
    void hostilePresetsFileReadsAsNoLooks_data();
    void hostilePresetsFileReadsAsNoLooks();

private:
    std::unique_ptr<TestHome> m_home;
};

void TestLookMine::init()
{
    m_home = std::make_unique<TestHome>();
    // Set again for every test, because some of them move the path or clear it.
    VLEnvironmentLook::setPath(m_home->file(QStringLiteral(".config/orlin/look.json")));
}

void TestLookMine::cleanup()
{
    m_home.reset();
    VLEnvironmentLook::resetPathForTesting();
}

void TestLookMine::saveAndListRoundTrip()
{
    // No file has been written yet, and that reads as an empty list, not as an error.
    QVERIFY(VLLookMine::list().isEmpty());
    // The Cyrillic name checks that text beyond ASCII survives the file, and the comparison of
    // lists covers the order too.
    const QList<VLMyLook> looks { look(QStringLiteral("Вечер"), 0.1), look(QStringLiteral("Morning"), 0.9) };
    VLLookMine::save(looks);
    QVERIFY(QFile::exists(m_home->file(kPresets)));
    QCOMPARE(VLLookMine::list(), looks);
    // The array is stored in compact form, on one line.
    QVERIFY(!VLLookMine::data()->contains('\n'));
    // A folder that does not exist yet is made.
    VLEnvironmentLook::setPath(m_home->file(QStringLiteral("elsewhere/deep/look.json")));
    VLLookMine::save(looks);
    QVERIFY(QFile::exists(m_home->file(QStringLiteral("elsewhere/deep/look-presets.json"))));
}

void TestLookMine::fileBesideLookFileOnly()
{
    // Defaults hold a list, but with a look file path only the file counts, and there is none.
    UserDefaults::standard().set(QStringLiteral("look.mine"), json({ entry(QStringLiteral("old")) }));
    QVERIFY(!VLLookMine::data());
    QVERIFY(VLLookMine::list().isEmpty());
    VLLookMine::save({ look(QStringLiteral("new"), 0.2) });
    QCOMPARE(VLLookMine::list().size(), 1);
    // Saving went to the file and left the old list in the defaults alone: the two places are
    // neither merged nor moved.
    QCOMPARE(UserDefaults::standard().data(QStringLiteral("look.mine")), json({ entry(QStringLiteral("old")) }));
}

void TestLookMine::defaultsWithoutLookFilePath()
{
    VLEnvironmentLook::setPath(std::nullopt);
    const QList<VLMyLook> looks { look(QStringLiteral("one"), 0.3) };
    // With no path, the same calls use the defaults instead, and no presets file appears.
    VLLookMine::save(looks);
    QCOMPARE(VLLookMine::list(), looks);
    QVERIFY(UserDefaults::standard().data(QStringLiteral("look.mine")));
    QVERIFY(!QFile::exists(m_home->file(kPresets)));
}

void TestLookMine::absentDataChangesNothing()
{
    VLLookMine::save({ look(QStringLiteral("kept"), 0.3) });
    // No value means "leave it as it is", not "clear". Storing "[]" is the way to empty the list.
    VLLookMine::setData(std::nullopt);
    QCOMPARE(VLLookMine::list().size(), 1);

    // A look that cannot be encoded stores nothing either.
    VLMyLook broken = look(QStringLiteral("broken"), 0.3);
    // JSON has no way to write infinity, so the encoding fails and save() keeps the earlier list.
    broken.choice.hue = std::numeric_limits<double>::infinity();
    VLLookMine::save({ broken });
    QCOMPARE(VLLookMine::list().first().name, QStringLiteral("kept"));
}

void TestLookMine::undecodableReadsEmpty_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("object") << QJsonDocument(entry(QStringLiteral("a"))).toJson();
    // The first entry is good, yet the list reads as empty: one undecodable entry spoils the whole
    // array rather than being skipped.
    QTest::newRow("entry without name") << json(
        { entry(QStringLiteral("a")), QJsonObject { { QStringLiteral("choice"), choiceObject() } } });
    QTest::newRow("choice missing key") << json(
        { entry(QStringLiteral("a"), QJsonObject { { QStringLiteral("style"), "x" } }) });
    QTest::newRow("name as number") << json(
        { QJsonObject { { QStringLiteral("name"), 5 }, { QStringLiteral("choice"), choiceObject() } } });
    QTest::newRow("garbage") << QByteArray("not json");
}

void TestLookMine::undecodableReadsEmpty()
{
    QFETCH(QByteArray, bytes);
    VLLookMine::setData(bytes);
    // setData() checks nothing and data() returns the very same bytes. Only list(), which decodes
    // them, comes back empty.
    QCOMPARE(VLLookMine::data(), std::optional<QByteArray>(bytes));
    QVERIFY(VLLookMine::list().isEmpty());
}

void TestLookMine::listKeepsInvalidEntries()
{
    const QByteArray bytes = json({ entry(QStringLiteral("sepia"), choiceObject(QStringLiteral("sepia"))) });
    VLLookMine::setData(bytes);
    // "sepia" is no valid theme, but the entry decodes, so list() keeps it. accept() also checks
    // the values and refuses the same bytes, leaving the stored ones untouched.
    QCOMPARE(VLLookMine::list().size(), 1);
    QVERIFY(!VLLookMine::accept(bytes));
    QCOMPARE(VLLookMine::data(), std::optional<QByteArray>(bytes));
}

void TestLookMine::acceptNameLength_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("60") << QString(60, QLatin1Char('n')) << true;
    QTest::newRow("61") << QString(61, QLatin1Char('n')) << false;
    QTest::newRow("60 cyrillic") << QString(60, QChar(0x0416)) << true;
    QString flags;
    for (int i = 0; i < 60; ++i)
        flags += QStringLiteral("🇮🇩"); // one character each, four UTF-16 units
    // The limit counts characters as a reader sees them. 60 flags take 240 UTF-16 units and still
    // pass, while one more flag is refused.
    QTest::newRow("60 flags") << flags << true;
    QTest::newRow("61 flags") << flags + QStringLiteral("🇮🇩") << false;
    QTest::newRow("empty") << QString() << true;
}

void TestLookMine::acceptNameLength()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    VLLookMine::save({ look(QStringLiteral("before"), 0.1) });
    // The tested name comes second, after a good entry, so a refusal must drop the good one as
    // well.
    QCOMPARE(VLLookMine::accept(json({ entry(QStringLiteral("good")), entry(name) })), accepted);
    const QList<VLMyLook> stored = VLLookMine::list();
    if (accepted) {
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored.at(1).name, name);
    } else {
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().name, QStringLiteral("before"));
    }
}

void TestLookMine::acceptRefusesWholeList_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QJsonObject badVeil = choiceObject();
    // 1.01 is just out of range, while everything else in the entry is valid.
    badVeil.insert(QStringLiteral("veil"), 1.01);
    QTest::newRow("second out of range") << json({ entry(QStringLiteral("a")), entry(QStringLiteral("b"), badVeil) });
    QTest::newRow("not an array") << QJsonDocument(entry(QStringLiteral("a"))).toJson();
    QTest::newRow("undecodable entry") << json({ entry(QStringLiteral("a")), QJsonValue(3) });
}

void TestLookMine::acceptRefusesWholeList()
{
    QFETCH(QByteArray, bytes);
    VLLookMine::save({ look(QStringLiteral("before"), 0.1) });
    // Comparing the bytes is stricter than comparing list(): a refused list must not even cause
    // the old one to be rewritten differently.
    const std::optional<QByteArray> old = VLLookMine::data();
    QVERIFY(!VLLookMine::accept(bytes));
    QCOMPARE(VLLookMine::data(), old);
}

void TestLookMine::acceptStoresFreshEncoding()
{
    QJsonObject choice = choiceObject();
    // Unknown keys are placed at both levels, here in the choice and below in the entry itself.
    // Both have to be gone after storing.
    choice.insert(QStringLiteral("unknown"), true);
    QJsonObject first = entry(QStringLiteral("a"), choice);
    first.insert(QStringLiteral("note"), QStringLiteral("extra"));
    // toJson() indents by default, so the input has line breaks. Their absence from the stored
    // bytes shows that accept() encoded the list afresh.
    const QByteArray input = QJsonDocument(QJsonArray { first, entry(QStringLiteral("b")) }).toJson();
    QVERIFY(VLLookMine::accept(input));
    const QByteArray stored = *VLLookMine::data();
    QVERIFY(!stored.contains("unknown"));
    QVERIFY(!stored.contains("note"));
    QVERIFY(!stored.contains('\n'));
    const QList<VLMyLook> looks = VLLookMine::list();
    QCOMPARE(looks.size(), 2);
    QCOMPARE(looks.at(0).name, QStringLiteral("a"));
    QCOMPARE(looks.at(1).name, QStringLiteral("b"));
}

void TestLookMine::acceptEmptyArray()
{
    VLLookMine::save({ look(QStringLiteral("before"), 0.1) });
    // An empty array is a valid list and replaces the old one, unlike the absent value in
    // absentDataChangesNothing().
    QVERIFY(VLLookMine::accept("[]"));
    QVERIFY(VLLookMine::list().isEmpty());
    QCOMPARE(VLLookMine::data(), std::optional<QByteArray>("[]"));
}

void TestLookMine::equalityUsesLookRule()
{
    // Numbers are compared with a tolerance: hues 0.0005 apart are equal, and 0.0015 apart they
    // are not.
    QVERIFY(look(QStringLiteral("a"), 0.7200) == look(QStringLiteral("a"), 0.7205));
    QVERIFY(!(look(QStringLiteral("a"), 0.7200) == look(QStringLiteral("a"), 0.7215)));
    // Names get no such leeway and differ by case. The id is the name itself, so two looks of the
    // same name share an id.
    QVERIFY(!(look(QStringLiteral("a"), 0.72) == look(QStringLiteral("A"), 0.72)));
    QCOMPARE(look(QStringLiteral("a"), 0.72).id(), QStringLiteral("a"));
}

void TestLookMine::presetsFileIsOwnerOnly()
{
    // With this mask, files asked for with 0666 would become 0644 and folders asked for with 0777
    // would become 0755, so the stricter modes below must come from the store itself. The mask
    // belongs to the whole process and is put back right after the save.
    const mode_t old = ::umask(022);
    VLLookMine::save({ look(QStringLiteral("one"), 0.3) });
    ::umask(old);
    struct stat file {
    };
    QCOMPARE(::stat(QFile::encodeName(m_home->file(kPresets)).constData(), &file), 0);
    // st_mode also holds the file type, so only the permission bits are compared.
    QCOMPARE(int(file.st_mode & 0777), 0600);
    for (const char *folder : { ".config", ".config/orlin" }) {
        struct stat info {
        };
        QCOMPARE(::stat(QFile::encodeName(m_home->file(QString::fromLatin1(folder))).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 0777), 0700);
    }
}

void TestLookMine::hostilePresetsFileReadsAsNoLooks_data()
{
    // The rows come from the shared helper, and the test passes each kind back to it to build the
    // file.
    HostileFiles::addRows();
}

void TestLookMine::hostilePresetsFileReadsAsNoLooks()
{
    QFETCH(QString, kind);
    // Nothing has been saved in this test, so the folder for the file has to be made by hand.
    QVERIFY(QDir().mkpath(m_home->file(QStringLiteral(".config/orlin"))));
    QVERIFY(HostileFiles::make(kind, m_home->file(kPresets)));
    // Here even data() returns nothing, unlike undecodable text, whose bytes it still hands out.
    QVERIFY(!VLLookMine::data());
    QVERIFY(VLLookMine::list().isEmpty());
}

QTEST_GUILESS_MAIN(TestLookMine)
#include "tst_lookmine.moc"
