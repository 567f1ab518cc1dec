/*
 * Checks that VLFolderWatch reports changes in the folder that holds a given file, whether or not
 * the file exists. The tests create a watch with a counting callback, change something on disk,
 * and let the event loop run so that the callback can arrive. The returned pointer owns the watch:
 * it is null when there is no folder to watch, and resetting it ends the calls, even from inside
 * the callback.
 */
#include "Velmora/core/FolderWatch.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

class TestFolderWatch : public QObject
{
    Q_OBJECT

private slots:
    void folderOf_data();
    void folderOf();
    void noWatchWithoutFolder_data();
    void noWatchWithoutFolder();
    void anyChangeInFolderCalls_data();
    void anyChangeInFolderCalls();
    void atomicReplacementCalls();
    void changesElsewhereAreQuiet();
    void droppedWatchIsSilent();
    void ownerMayDropWatchFromCallback();
};

void TestFolderWatch::folderOf_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("folder");
    QTest::newRow("nested") << "/home/a/.config/orlin/look.json"
                            << "/home/a/.config/orlin";
    // The slash is kept here, since cutting it off would leave an empty folder name.
    QTest::newRow("root file") << "/look.json"
                               << "/";
    QTest::newRow("bare name") << "look.json"
                               << "";
    QTest::newRow("relative") << "orlin/look.json"
                              << "orlin";
    // The last named part counts as the file even with a slash behind it, so the result is its
    // parent.
    QTest::newRow("trailing slash") << "/home/a/orlin/"
                                    << "/home/a";
}

void TestFolderWatch::folderOf()
{
    QFETCH(QString, file);
    QFETCH(QString, folder);
    QCOMPARE(VLFolderWatch::folderOf(file), folder);
}

void TestFolderWatch::noWatchWithoutFolder_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("missing folder") << "missing/deeper/look.json";
    QTest::newRow("bare name") << "look.json";
    // A regular file called plain stands where the folder should be, so the path exists but cannot
    // hold look.json.
    QTest::newRow("folder is a file") << "plain/look.json";
}

void TestFolderWatch::noWatchWithoutFolder()
{
    QFETCH(QString, file);
    QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    // A bare name must stay bare: joined to the temporary folder it would gain an existing parent
    // and a watch would be made.
    const QString path = file.contains(QLatin1Char('/')) ? dir.filePath(file) : file;
    QVERIFY(!VLFolderWatch::create(path, [] {}));
}

namespace {

// A failing QVERIFY in here marks the test as failed but returns only from this helper, so the
// caller goes on. Opening for writing empties an existing file, and the destructor closes it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

void TestFolderWatch::anyChangeInFolderCalls_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("create") << "create";
    QTest::newRow("rename") << "rename";
    QTest::newRow("delete") << "delete";
    QTest::newRow("subfolder") << "mkdir";
    QTest::newRow("write") << "write";
}

void TestFolderWatch::anyChangeInFolderCalls()
{
    QFETCH(QString, change);
    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("other.txt"));
    // Written before the watch exists, so that its creation is not counted as a change.
    writeFile(other, "x");

    int calls = 0;
    // The watched file itself does not exist and is never touched.
    auto watch = VLFolderWatch::create(dir.filePath(QStringLiteral("look.json")), [&] { ++calls; });
    QVERIFY(watch);
    // Gives the event loop time to deliver a stray call, so that the count below starts from a
    // proven zero.
    QTest::qWait(50);
    QCOMPARE(calls, 0);

    if (change == QLatin1String("create"))
        writeFile(dir.filePath(QStringLiteral("new.txt")), "y");
    else if (change == QLatin1String("rename"))
        QVERIFY(QFile::rename(other, dir.filePath(QStringLiteral("renamed.txt"))));
    else if (change == QLatin1String("delete"))
        QVERIFY(QFile::remove(other));
    else if (change == QLatin1String("mkdir"))
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    else
        writeFile(other, "changed");

    // Asks for at least one call rather than exactly one, because a single change can raise
    // several events, such as a create followed by a write.
    QTRY_VERIFY_WITH_TIMEOUT(calls > 0, 3000);
}

void TestFolderWatch::atomicReplacementCalls()
{
    QTemporaryDir dir;
    const QString look = dir.filePath(QStringLiteral("look.json"));
    writeFile(look, "{}");
    int calls = 0;
    auto watch = VLFolderWatch::create(look, [&] { ++calls; });
    QVERIFY(watch);
    const QString temp = dir.filePath(QStringLiteral(".look.json.tmp"));
    writeFile(temp, "{\"a\":1}");
    QTRY_VERIFY_WITH_TIMEOUT(calls > 0, 3000);
    // The temporary file has already caused calls, so the count starts over and the next wait can
    // only be satisfied by a later one.
    calls = 0;
    // The C function replaces an existing target in one step, whereas QFile::rename refuses when
    // the new name is taken.
    QVERIFY(::rename(QFile::encodeName(temp).constData(), QFile::encodeName(look).constData()) == 0);
    QTRY_VERIFY_WITH_TIMEOUT(calls > 0, 3000);
}

void TestFolderWatch::changesElsewhereAreQuiet()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("watched")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("elsewhere")));
    int calls = 0;
    auto watch = VLFolderWatch::create(dir.filePath(QStringLiteral("watched/look.json")), [&] { ++calls; });
    QVERIFY(watch);
    // Has the same file name as the watched path, so matching by name alone would be noticed.
    writeFile(dir.filePath(QStringLiteral("elsewhere/look.json")), "{}");
    // Silence cannot be polled for, so the test waits a fixed time and then looks at the count.
    QTest::qWait(200);
    QCOMPARE(calls, 0);
}

void TestFolderWatch::droppedWatchIsSilent()
{
    QTemporaryDir dir;
    int calls = 0;
    auto watch = VLFolderWatch::create(dir.filePath(QStringLiteral("look.json")), [&] { ++calls; });
    QVERIFY(watch);
    watch.reset();
    writeFile(dir.filePath(QStringLiteral("look.json")), "{}");
    QTest::qWait(200);
    QCOMPARE(calls, 0);
}

void TestFolderWatch::ownerMayDropWatchFromCallback()
{
    QTemporaryDir dir;
    int calls = 0;
    std::unique_ptr<VLFolderWatch> watch;
    // The pointer is declared first and assigned afterwards because the lambda needs to refer to
    // it. Resetting it here destroys the watch while its own callback is still running, so the
    // watch must not use its members once the callback returns.
    watch = VLFolderWatch::create(dir.filePath(QStringLiteral("look.json")), [&] {
        ++calls;
        watch.reset();
    });
    QVERIFY(watch);
    // Several events in one burst: the first callback drops the watch, the rest must not run.
    for (int i = 0; i < 5; ++i)
        writeFile(dir.filePath(QStringLiteral("f%1").arg(i)), "x");
    QTRY_VERIFY_WITH_TIMEOUT(!watch, 3000);
    // Leaves time for the rest of the burst, which would raise the count above 1 if it still got
    // through.
    QTest::qWait(100);
    QCOMPARE(calls, 1);
}

QTEST_GUILESS_MAIN(TestFolderWatch)
#include "tst_folderwatch.moc"
