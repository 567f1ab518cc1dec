/*
 * Checks how a specs export is written to and read back from a JSON file through VLSpecsFile: the
 * exact bytes, the default path, tolerance for odd input, file modes and the size cap. Most tests
 * build an export, save it under a temporary TestHome, then look at the raw bytes or load the file
 * and compare. Two helpers serve them: one builds a filled card, the other lists the object keys
 * in written JSON. The save and load tests hand over their own path, so they do not rely on the
 * path that setPath changes for the whole process.
 */
#include "Velmora/specs/SpecsFile.h"

#include "Velmora/projects/ProjectsScan.h"
#include "platform/Home.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

namespace {

// This is 2023-11-14T22:13:20Z, a whole second on purpose: the file keeps no fractions, so a finer
// time would make every round-trip comparison fail.
const QDateTime instant = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

// The card holds nested objects, lists, non-ASCII text and slashes, so one round trip exercises
// all of these. None of its texts contains a colon or comma followed by a space, which the check
// for compact output relies on.
VLSpec fullCard()
{
    VLSpec spec;
    spec.id = QStringLiteral("/home/o/projects/a");
    spec.dir = QStringLiteral("/a/b");
    spec.name = QStringLiteral("Проект «А»");
    spec.asked = VLSpecNote(instant, QStringLiteral("сделай"), QStringLiteral("owner"));
    VLSpecStage stage;
    stage.id = QStringLiteral("1");
    stage.created = instant;
    stage.minutes = 4;
    spec.stages = { stage };
    spec.outcome.commits = { VLSpecCommit { QStringLiteral("abc"), QStringLiteral("s"), instant } };
    spec.dates.created = instant;
    spec.timeline = { VLSpecNote(instant, QStringLiteral("t"), QStringLiteral("done")) };
    spec.percent = 40;
    spec.account = QStringLiteral("acc");
    spec.tzUpdated = instant;
    spec.tzFns = QStringList();
    return spec;
}

// The keys of every object in the text, in the order written, for objects at any depth.
QList<QStringList> keyRuns(const QByteArray &json)
{
    QList<QStringList> runs;
    QList<QStringList> open;
    bool inText = false;
    QString token;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json.at(i);
        if (inText) {
            if (c == '\\') {
                // Taking the escaped character here keeps an escaped quote from ending the string;
                // the backslash itself is dropped.
                token += QLatin1Char(json.at(++i));
            } else if (c == '"') {
                inText = false;
                // A string without a colon after it is a value, and its token is discarded when
                // the next string begins.
                if (i + 1 < json.size() && json.at(i + 1) == ':' && !open.isEmpty())
                    open.last().append(token);
            } else {
                token += QLatin1Char(c);
            }
        } else if (c == '"') {
            inText = true;
            token.clear();
        } else if (c == '{') {
            open.append(QStringList());
        } else if (c == '}') {
            runs.append(open.takeLast());
        }
    }
    return runs;
}

} // namespace

class TestSpecsFile : public QObject
{
    Q_OBJECT

private slots:
    void pathStartsAtTheAccountHome()
    {
        const QByteArray oldHome = qgetenv("HOME");
        // HOME points elsewhere so that a path built from the environment would differ from the
        // expected one.
        qputenv("HOME", "/elsewhere");
        Home::setAccountHomeForTesting(QStringLiteral("/home/owner"));
        const QString path = VLSpecsFile::path();
        // Both overrides are undone before the first comparison, because a failing QCOMPARE
        // returns at once and would leave them set for later tests.
        Home::setAccountHomeForTesting(QString());
        qputenv("HOME", oldHome);
        QCOMPARE(path, QStringLiteral("/home/owner/Library/Caches/Velmora/specs.json"));
        VLSpecsFile::setPath(QStringLiteral("/tmp/other.json"));
        QCOMPARE(VLSpecsFile::path(), QStringLiteral("/tmp/other.json"));
        VLSpecsFile::setPath(path);
    }

    void defaultExportIsOneExactLine()
    {
        const TestHome home;
        const QString path = home.file(QStringLiteral("specs.json"));
        VLSpecsFile::save(VLSpecsExport(), path);
        // The time has not been set, and its key is left out rather than written as null. The
        // match also rules out a trailing newline.
        QCOMPARE(readFile(path), QByteArray(R"({"online":false,"specs":[],"version":1})"));
    }

    void cardIsWrittenSortedWithSlashesEscaped()
    {
        const TestHome home;
        const QString path = home.file(QStringLiteral("specs.json"));
        VLSpecsExport contents;
        contents.updated = instant;
        contents.online = true;
        // The blank card beside the full one checks that unset fields also survive the round trip.
        contents.specs = { fullCard(), VLSpec() };
        VLSpecsFile::save(contents, path);
        const QByteArray written = readFile(path);
        QVERIFY(written.contains(R"("dir":"\/a\/b")"));
        QVERIFY(written.contains(R"("updated":"2023-11-14T22:13:20Z")"));
        QVERIFY(written.contains("Проект «А»"));
        QVERIFY(!written.contains('\n') && !written.contains(": ") && !written.contains(", "));
        // Finds any slash whose preceding character is not a backslash, wherever it stands in the
        // text.
        QVERIFY(!QRegularExpression(QStringLiteral("[^\\\\]/")).match(QString::fromUtf8(written)).hasMatch());
        const QList<QStringList> runs = keyRuns(written);
        // Without this the loop below could pass by having nothing to check.
        QVERIFY(runs.size() > 5);
        for (const QStringList &keys : runs) {
            QStringList sorted = keys;
            sorted.sort();
            QCOMPARE(keys, sorted);
        }
        // The outermost object closes last, so its keys are the final run.
        QCOMPARE(runs.last(), QStringList({ "online", "specs", "updated", "version" }));
        QCOMPARE(VLSpecsFile::load(path), std::optional<VLSpecsExport>(contents));
    }

    void fractionsOfASecondAreNotKept()
    {
        const TestHome home;
        const QString path = home.file(QStringLiteral("specs.json"));
        VLSpecsExport contents;
        VLSpec spec;
        // With 750 ms, rounding would give the next second; the expected result is the same
        // second, so the fraction is cut off.
        spec.dates.updated = instant.addMSecs(750);
        spec.tzUpdated = instant.addMSecs(250);
        contents.specs = { spec };
        VLSpecsFile::save(contents, path);
        const std::optional<VLSpecsExport> loaded = VLSpecsFile::load(path);
        QVERIFY(loaded);
        QVERIFY(!(*loaded == contents));
        QCOMPARE(loaded->specs.value(0).dates.updated, std::optional<QDateTime>(instant));
        QCOMPARE(loaded->specs.value(0).tzUpdated, std::optional<QDateTime>(instant));
    }

    void loading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<qint64>("version");
        QTest::addColumn<bool>("updated");
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("specs");
        // Where loading fails, the remaining columns are fillers that the test never compares.
        QTest::newRow("array") << QByteArray("[]") << false << qint64(0) << false << false << 0;
        QTest::newRow("number") << QByteArray("3") << false << qint64(0) << false << false << 0;
        QTest::newRow("not json") << QByteArray("specs") << false << qint64(0) << false << false << 0;
        // An absent version reads as 1, and the other fields take their empty defaults.
        QTest::newRow("empty object") << QByteArray("{}") << true << qint64(1) << false << false << 0;
        QTest::newRow("version 7") << QByteArray(R"({"version":7})") << true << qint64(7) << false << false << 0;
        QTest::newRow("whole seconds") << QByteArray(R"({"updated":"2025-03-07T14:05:09Z","online":true,"specs":[{}]})")
                                       << true << qint64(1) << true << true << 1;
        // A time with a fraction is dropped on its own; the rest of the export still loads.
        QTest::newRow("fraction of a second")
            << QByteArray(R"({"updated":"2025-03-07T14:05:09.250Z","online":true,"specs":[{}]})") << true << qint64(1)
            << false << true << 1;
        // One element that is not an object empties the whole list, so the valid card before it is
        // lost too, while version, time and online are kept.
        QTest::newRow("card not an object")
            << QByteArray(R"({"version":2,"updated":"2025-03-07T14:05:09Z","online":true,"specs":[{},1]})") << true
            << qint64(2) << true << true << 0;
        // A value of the wrong kind counts as absent and is not converted: the text "2" gives
        // version 1, and the number 1 does not turn online on.
        QTest::newRow("wrong kinds") << QByteArray(R"({"version":"2","online":1,"specs":{}})") << true << qint64(1)
                                     << false << false << 0;
    }
    void loading()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, loads);
        QFETCH(qint64, version);
        QFETCH(bool, updated);
        QFETCH(bool, online);
        QFETCH(int, specs);
        const TestHome home;
        const QString path = home.file(QStringLiteral("specs.json"));
        QVERIFY(writeFile(path, bytes));
        const std::optional<VLSpecsExport> loaded = VLSpecsFile::load(path);
        QCOMPARE(bool(loaded), loads);
        // The checks below dereference the result, so rows expected to fail end here.
        if (!loaded)
            return;
        QCOMPARE(loaded->version, version);
        QCOMPARE(bool(loaded->updated), updated);
        QCOMPARE(loaded->online, online);
        QCOMPARE(loaded->specs.size(), specs);
    }

    void missingOrForeignFilesLoadAsAbsent()
    {
        const TestHome home;
        QVERIFY(!VLSpecsFile::load(home.file(QStringLiteral("none.json"))));
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("folder.json")));
        QVERIFY(!VLSpecsFile::load(home.file(QStringLiteral("folder.json"))));
    }

    void savingCreatesOnlyMissingFoldersOwnerOnly()
    {
        const TestHome home;
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Library")));
        // Mode 0755 differs from the 0700 given to new folders, so a save that changed an existing
        // folder would show.
        QVERIFY(QFile::setPermissions(home.file(QStringLiteral("Library")),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                | QFile::ReadOther | QFile::ExeOther));
        const QString path = home.file(QStringLiteral("Library/Caches/Velmora/specs.json"));
        VLSpecsExport contents;
        contents.specs = { fullCard() };
        VLSpecsFile::save(contents, path);
        QCOMPARE(VLSpecsFile::load(path), std::optional<VLSpecsExport>(contents));
        QCOMPARE(modeOf(home.file(QStringLiteral("Library"))), 0755);
        QCOMPARE(modeOf(home.file(QStringLiteral("Library/Caches"))), 0700);
        QCOMPARE(modeOf(home.file(QStringLiteral("Library/Caches/Velmora"))), 0700);
        QCOMPARE(modeOf(path), 0600);
        // A save leaves no other visible file beside the finished one.
        QCOMPARE(QDir(home.file(QStringLiteral("Library/Caches/Velmora"))).entryList(QDir::Files),
            QStringList({ QStringLiteral("specs.json") }));
    }

    void savingWhereNoFolderCanBeMadeLeavesNothing()
    {
        const TestHome home;
        // A plain file stands where a folder is needed, so the path below it cannot be created.
        // The save reports nothing to its caller; the outcome shows only on disk.
        QVERIFY(writeFile(home.file(QStringLiteral("blocker")), "x"));
        const QString path = home.file(QStringLiteral("blocker/Velmora/specs.json"));
        VLSpecsFile::save(VLSpecsExport(), path);
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(readFile(home.file(QStringLiteral("blocker"))), QByteArray("x"));
    }

    void savingReplacesTheOldFileWhole()
    {
        const TestHome home;
        const QString path = home.file(QStringLiteral("specs.json"));
        VLSpecsExport contents;
        // Three cards make the first file longer than the second, so any old bytes left behind the
        // new text would break the exact comparison.
        contents.specs = { fullCard(), fullCard(), fullCard() };
        VLSpecsFile::save(contents, path);
        VLSpecsFile::save(VLSpecsExport(), path);
        QCOMPARE(readFile(path), QByteArray(R"({"online":false,"specs":[],"version":1})"));
        QCOMPARE(modeOf(path), 0600);
    }

    void fileBeyondTheCapIsNotRead_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("read");
        QTest::newRow("small") << qint64(200) << true;
        // The cap is inclusive: a file of exactly readCap bytes is read, and one byte more is
        // refused.
        QTest::newRow("at the cap") << VLSpecsFile::readCap << true;
        QTest::newRow("a byte beyond") << VLSpecsFile::readCap + 1 << false;
        QTest::newRow("a cache of 250 MB") << qint64(250000000) << false;
    }

    void fileBeyondTheCapIsNotRead()
    {
        // The cache is read on the main thread at start, by the feed and by the catalogue: a file
        // beyond what any real catalogue writes is refused before it is read, and both read
        // every file up to that size, the largest the feed writes.
        QFETCH(qint64, size);
        QFETCH(bool, read);
        const TestHome home;
        const QString path = home.file(QStringLiteral("specs.json"));
        const QByteArray json = R"({"online":true,"specs":[{"dir":"\/a\/b","code":"A1"}],"version":1})";
        // Written a piece at a time: the test need not hold the file.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(json) == json.size());
        // JSON allows blanks after the document, so padding sets the file size without changing
        // its content. For the 200-byte row, the text takes 66 bytes and one shorter piece adds
        // the other 134.
        const QByteArray blanks(1 << 20, ' ');
        for (qint64 left = size - json.size(); left > 0; left -= blanks.size())
            QVERIFY(file.write(blanks.constData(), qMin<qint64>(left, blanks.size())) > 0);
        // Closing flushes buffered bytes, so the size and both readers see the complete file.
        file.close();
        QCOMPARE(QFileInfo(path).size(), size);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(VLSpecsFile::load(path).has_value(), read);
        QCOMPARE(VLProjectsScan::specs(path).size(), read ? 1 : 0);
        qInfo("both readers took %lld ms", clock.elapsed());
        // Only refusals are timed, and the one second covers both readers together; a file that is
        // really read may take longer.
        if (!read)
            QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    }

    void saveBeyondTheCapWritesNothing()
    {
        // The feed writes no cache that its readers would refuse: an export whose bytes pass the
        // cap is not written, and the file keeps what it held.
        const TestHome home;
        const QString path = home.file(QStringLiteral("specs.json"));
        VLSpecsExport before;
        before.online = true;
        before.specs = { fullCard() };
        VLSpecsFile::save(before, path);
        VLSpecsExport beyond;
        beyond.specs = { fullCard() };
        // Each of these characters takes one byte in the file, so this text alone fills the cap
        // and the JSON around it goes past.
        beyond.specs[0].state = QString(int(VLSpecsFile::readCap), u'y');
        VLSpecsFile::save(beyond, path);
        QCOMPARE(VLSpecsFile::load(path), std::optional<VLSpecsExport>(before));
    }
};

// Runs the tests with a core application and no GUI. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSpecsFile)
#include "tst_specsfile.moc"
