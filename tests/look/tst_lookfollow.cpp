/*
 * Checks how separate looks follow one shared look file: one publishes its choice, the others pull
 * it and keep it in their own defaults. A test builds FollowFixture first, because that points
 * VLEnvironmentLook at a file in a temporary home, and only then its Members. It then publishes,
 * pulls or writes the file directly and compares the style, the apply count and lastSeen(), the
 * file date a look remembers. A publish may reach the disk after the call returns, so tests wait
 * with waitForWrites() or a QTRY macro before they rely on the file.
 */
#include "Velmora/look/EnvironmentLook.h"
#include "Velmora/look/Look.h"
#include "platform/UserDefaults.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>

// A look with a defaults store of its own, counting its applies.
struct Member {
    // Must stay above look: members are built in declaration order, and look is constructed with
    // this store and hands it out again through userDefaults().
    UserDefaults defaults;
    Look look;
    // Tests set this back to 0 after their own setup calls, so the count covers only the step
    // under test.
    int applies = 0;

    explicit Member(const QString &domain)
        : defaults(domain)
        , look(defaults, QStringLiteral("look."))
    {
        // Installed after look is built, so nothing done inside its constructor is counted. The
        // callback holds this, so it is tied to the Member's address.
        look.setOnApply([this] { ++applies; });
    }
};

struct FollowFixture {
    TestHome home;
    // Built from home, so it has to be declared after it.
    QString file = home.file(QStringLiteral(".config/orlin/look.json"));
    FollowFixture()
    {
        // The path is process-wide state, set anew by each fixture. Only the folder is made here:
        // a test starts with no look file.
        VLEnvironmentLook::setPath(file);
        QDir().mkpath(home.file(QStringLiteral(".config/orlin")));
    }

    void writeRaw(const QByteArray &bytes)
    {
        // Truncates and rewrites the file in place without going through
        // VLEnvironmentLook::write(), so content that no look would encode can be put there.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Rewrites the file so that its date changes, whatever the clock's resolution.
    void touchLater(const QByteArray &bytes)
    {
        const auto before = VLEnvironmentLook::modified();
        // Gives up after 100 rounds of 5 ms, about half a second, without reporting it; the caller
        // has to check that the date moved.
        for (int i = 0; i < 100 && VLEnvironmentLook::modified() == before; ++i) {
            QTest::qWait(5);
            writeRaw(bytes);
        }
    }
};

static VLLookChoice seaChoice()
{
    // The style differs from "violet", which a fresh look shows in these tests, so taking this
    // choice is visible at once.
    return VLLookChoice(
        QStringLiteral("ocean"), 0.58, 0.3, 0.1, QStringLiteral("dark"), 1.1, 0.2, 1.2, 0.9, QStringLiteral("#3388FF"));
}

class TestLookFollow : public QObject
{
    Q_OBJECT
private slots:
    void aPublishIsTakenByTheOtherLookAfterOneFolderEvent();
    void joinWithoutAPathStartsNothing();
    void theSharedLookJoinsByItself();
    void theSameLookWithANewDateChangesNothing();
    void ownPublishIsNotReadBack();
    void invalidLooksAreIgnored_data();
    void invalidLooksAreIgnored();
    void undecodableFileIsTriedAgain();
    void togetherOffNeitherTakesNorWrites();
    void switchingTogetherOnPullsAtOnce();
    void nearlyEqualLooksAreNotTaken();
    void takenLookIsStoredInTheAppsDefaults();
};

void TestLookFollow::aPublishIsTakenByTheOtherLookAfterOneFolderEvent()
{
    FollowFixture f;
    Member a(QStringLiteral("test.a"));
    Member b(QStringLiteral("test.b"));
    a.look.joinEnvironment();
    b.look.joinEnvironment();
    QVERIFY(a.look.isJoined());
    QVERIFY(b.look.isJoined());
    // The fallback timer fires once a minute, far beyond the five seconds QTRY_COMPARE waits by
    // default. The change below must therefore arrive through a folder event.
    const auto *timer = b.look.findChild<QTimer *>();
    QVERIFY(timer && timer->isActive());
    QCOMPARE(timer->interval(), 60 * 1000);
    QCOMPARE(b.applies, 0);

    a.look.use(seaChoice());
    // From here a count above 0 would mean that the publisher applied its own look a second time.
    a.applies = 0;
    a.look.publishEnvironment();
    VLEnvironmentLook::waitForWrites();
    QVERIFY(QFile::exists(f.file));
    QTRY_COMPARE(b.look.style(), QStringLiteral("ocean"));
    QTest::qWait(200); // let every event of the write arrive
    QCOMPARE(b.applies, 1);
    QCOMPARE(a.applies, 0);
    QVERIFY(b.look.snapshotChoice() == seaChoice());
    QCOMPARE(b.look.lastSeen(), VLEnvironmentLook::modified());
}

void TestLookFollow::joinWithoutAPathStartsNothing()
{
    FollowFixture f;
    // Overrides the path the fixture has just set, so it must come after the fixture and before
    // the join.
    VLEnvironmentLook::setPath(std::nullopt);
    Member a(QStringLiteral("test.a"));
    a.look.joinEnvironment();
    QVERIFY(!a.look.isJoined());
    QCOMPARE(a.applies, 0);
}

void TestLookFollow::theSharedLookJoinsByItself()
{
    FollowFixture f;
    // Nothing here calls joinEnvironment(), so the look must have joined when it was created. That
    // needs a path, which the fixture has already set.
    Look &look = Look::shared();
    QCOMPARE(&look, &Look::shared());
    QCOMPARE(look.prefix(), QStringLiteral("look."));
    QCOMPARE(&look.userDefaults(), &UserDefaults::standard());
    QVERIFY(look.isJoined());
}

void TestLookFollow::theSameLookWithANewDateChangesNothing()
{
    FollowFixture f;
    Member a(QStringLiteral("test.a"));
    a.look.use(seaChoice());
    a.look.publishEnvironment();
    a.applies = 0;
    const auto first = a.look.lastSeen();
    QSignalSpy spy(&a.look, &Look::changed);

    f.touchLater(*VLEnvironmentLook::data());
    QVERIFY(VLEnvironmentLook::modified() != first);
    // The new date makes the unforced pull read the file. The content equals the current look, so
    // only lastSeen() moves on: no apply and no changed signal.
    a.look.pullEnvironment(false);
    QTRY_COMPARE(a.look.lastSeen(), VLEnvironmentLook::modified());
    QCOMPARE(a.applies, 0);
    QCOMPARE(spy.count(), 0);
}

void TestLookFollow::ownPublishIsNotReadBack()
{
    FollowFixture f;
    Member a(QStringLiteral("test.a"));
    a.look.setStyle(QStringLiteral("mint"));
    a.look.publishEnvironment();
    QTRY_COMPARE(a.look.lastSeen(), VLEnvironmentLook::modified());
    // The file now holds another look, but its date is the one this look wrote: an unforced pull
    // does not read it.
    const auto date = VLEnvironmentLook::modified();
    QVERIFY(VLEnvironmentLook::write(*seaChoice().encoded()));
    // The date counts nanoseconds and is split for the system call: 1700000000123456789 becomes
    // 1700000000 s and 123456789 ns. UTIME_OMIT leaves the access time alone.
    const timespec times[2] = { { 0, UTIME_OMIT }, { time_t(*date / 1000000000), long(*date % 1000000000) } };
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(f.file).constData(), times, 0), 0);
    QCOMPARE(VLEnvironmentLook::modified(), date);
    a.look.pullEnvironment(false);
    QCOMPARE(a.look.style(), QStringLiteral("mint"));
    // Forcing skips the date check, which shows that the file really held the other look all
    // along.
    a.look.pullEnvironment(true);
    QCOMPARE(a.look.style(), QStringLiteral("ocean"));
}

void TestLookFollow::invalidLooksAreIgnored_data()
{
    QTest::addColumn<QByteArray>("json");
    // Each row is well-formed JSON with one bad value: a glass of 2, a theme in the wrong case, or
    // an image name that leaves its folder. The style is "mint", so a look taken by mistake would
    // replace "violet".
    QTest::newRow("glass 2") << QByteArray(R"({"style":"mint","hue":0.5,"glass":2,"tint":0,"theme":"dark",)"
                                           R"("text":1,"contrast":0,"radius":1,"density":1})");
    QTest::newRow("theme word") << QByteArray(R"({"style":"mint","hue":0.5,"glass":0,"tint":0,"theme":"Dark",)"
                                              R"("text":1,"contrast":0,"radius":1,"density":1})");
    QTest::newRow("unsafe image") << QByteArray(R"({"style":"mint","hue":0.5,"glass":0,"tint":0,"theme":"dark",)"
                                                R"("text":1,"contrast":0,"radius":1,"density":1,"image":"../x"})");
}

void TestLookFollow::invalidLooksAreIgnored()
{
    QFETCH(QByteArray, json);
    FollowFixture f;
    f.writeRaw(json);
    Member a(QStringLiteral("test.a"));
    a.look.pullEnvironment(false);
    QCOMPARE(a.look.style(), QStringLiteral("violet"));
    // A file that decodes but fails the checks still has its date remembered, so unforced pulls
    // need not read it again. The forced pull below does, and refuses it too.
    QTRY_COMPARE(a.look.lastSeen(), VLEnvironmentLook::modified());
    a.look.pullEnvironment(true);
    QCOMPARE(a.look.style(), QStringLiteral("violet"));
    QCOMPARE(a.applies, 0);
    QVERIFY(a.defaults.dictionary().isEmpty());
}

void TestLookFollow::undecodableFileIsTriedAgain()
{
    FollowFixture f;
    f.writeRaw("{ not json");
    Member a(QStringLiteral("test.a"));
    a.look.pullEnvironment(false);
    // Unlike an invalid look, an undecodable file leaves no date behind. That is what lets the
    // next unforced pull try again.
    QVERIFY(!a.look.lastSeen());
    QCOMPARE(a.applies, 0);
    // Mended in place: the next unforced pull reads it, even at the same date.
    f.writeRaw(*seaChoice().encoded());
    a.look.pullEnvironment(false);
    QCOMPARE(a.look.style(), QStringLiteral("ocean"));
    QCOMPARE(a.applies, 1);
}

void TestLookFollow::togetherOffNeitherTakesNorWrites()
{
    FollowFixture f;
    Member a(QStringLiteral("test.a"));
    a.look.setTogether(false);
    a.look.publishEnvironment();
    VLEnvironmentLook::waitForWrites();
    QVERIFY(!QFile::exists(f.file));
    // Undo is another way for the look to change, so it too must leave the file unwritten.
    a.look.markUndo();
    a.look.setStyle(QStringLiteral("mint"));
    a.look.undo();
    VLEnvironmentLook::waitForWrites();
    QVERIFY(!QFile::exists(f.file));

    VLEnvironmentLook::write(*seaChoice().encoded());
    // Even a forced pull does nothing while together is off, and no date is remembered.
    a.look.pullEnvironment(true);
    QCOMPARE(a.look.style(), QStringLiteral("violet"));
    QVERIFY(!a.look.lastSeen());
}

void TestLookFollow::switchingTogetherOnPullsAtOnce()
{
    FollowFixture f;
    Member a(QStringLiteral("test.a"));
    a.look.setTogether(false);
    VLEnvironmentLook::write(*seaChoice().encoded());
    a.applies = 0;
    // Setting the same value again must not pull, although a file is now there.
    a.look.setTogether(false);
    QCOMPARE(a.look.style(), QStringLiteral("violet"));
    // The pull happens inside this call: the next line compares without waiting, and the look
    // never joined.
    a.look.setTogether(true);
    QCOMPARE(a.look.style(), QStringLiteral("ocean"));
    QCOMPARE(a.applies, 1);
    QCOMPARE(a.defaults.boolean("look.together"), true);
}

void TestLookFollow::nearlyEqualLooksAreNotTaken()
{
    FollowFixture f;
    Member a(QStringLiteral("test.a"));
    a.look.use(seaChoice());
    a.applies = 0;
    VLLookChoice near = seaChoice();
    // 0.3 becomes 0.3005, which counts as equal. The look keeps exactly 0.3, yet the date of the
    // file is remembered.
    near.glass += 0.0005;
    VLEnvironmentLook::write(*near.encoded());
    a.look.pullEnvironment(true);
    QCOMPARE(a.applies, 0);
    QCOMPARE(a.look.glass(), 0.3);
    QVERIFY(a.look.lastSeen());
}

void TestLookFollow::takenLookIsStoredInTheAppsDefaults()
{
    FollowFixture f;
    VLLookChoice choice = seaChoice();
    // The optional fields are set by hand, but veil is left out so that the file lacks it.
    choice.image = QStringLiteral("dune");
    choice.blur = 4;
    choice.font = QStringLiteral("serif");
    VLEnvironmentLook::write(*choice.encoded());
    {
        // The inner scope ends this member before a second one opens the same domain.
        Member a(QStringLiteral("test.a"));
        a.look.markUndo();
        const auto undoPoint = a.look.undoChoice();
        a.look.pullEnvironment(false);
        QCOMPARE(a.applies, 1);
        QVERIFY(a.look.undoChoice() == undoPoint); // taking a look moves no undo point
    }
    UserDefaults::resetForTesting();
    // This look neither joins nor pulls, so what it shows can only come from the stored defaults.
    Member again(QStringLiteral("test.a"));
    QCOMPARE(again.look.imageVeil(), 0.5); // absent in the file
    // The stored look carries the filled-in veil, so the expected choice needs it before the two
    // are compared.
    choice.veil = 0.5;
    QVERIFY(again.look.snapshotChoice() == choice);
}

QTEST_GUILESS_MAIN(TestLookFollow)
#include "tst_lookfollow.moc"
