/*
 * Sets known modification times with utimensat and checks that both forms of VLFileTime::modified
 * return them as seconds in a double. The stat form converts what the caller already fetched,
 * while the path form looks the file up itself and gives an empty optional when it is missing. The
 * two differ on symbolic links, where the path form reports the target.
 */
#include "Velmora/core/FileTime.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

// The modification time with its fraction, from a path and from what stat gave.
class TestFileTime : public QObject
{
    Q_OBJECT
private slots:
    void fromPathAndFromStat_data();
    void fromPathAndFromStat();
    void linkKeepsItsOwnTime();
};

void TestFileTime::fromPathAndFromStat_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<long>("nanoseconds");
    QTest::newRow("whole second") << qint64(1700000000) << 0L;
    QTest::newRow("fraction") << qint64(1700000000) << 123456789L;
    QTest::newRow("last nanosecond") << qint64(1) << 999999999L;
    // Nanoseconds count forward even before the epoch, so this time is -86400 + 0.5 = -86399.5.
    QTest::newRow("before 1970") << qint64(-86400) << 500000000L;
}

void TestFileTime::fromPathAndFromStat()
{
    QFETCH(qint64, seconds);
    QFETCH(long, nanoseconds);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The first entry is the access time and the second the modification time.
    const timespec times[2] = { { time_t(seconds), nanoseconds }, { time_t(seconds), nanoseconds } };
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);

    struct stat info {
    };
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    const double expected = double(seconds) + double(nanoseconds) / 1e9;
    // Both give the very same double, so a time stored from one compares equal to the other.
    QCOMPARE(VLFileTime::modified(info), expected);
    QCOMPARE(VLFileTime::modified(path), std::optional<double>(expected));
    QCOMPARE(VLFileTime::modified(dir.filePath(QStringLiteral("missing"))), std::nullopt);
}

void TestFileTime::linkKeepsItsOwnTime()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target"));
    const QString link = dir.filePath(QStringLiteral("link"));
    QFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(QFile::link(target, link));
    // A quarter of a second is exact in binary, so the expected 1000.25 carries no rounding.
    const timespec old[2] = { { 1000, 250000000 }, { 1000, 250000000 } };
    // Without AT_SYMLINK_NOFOLLOW the old time would land on the target, and the two times could
    // not be told apart.
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(link).constData(), old, AT_SYMLINK_NOFOLLOW), 0);
    struct stat own {
    };
    QCOMPARE(::lstat(QFile::encodeName(link).constData(), &own), 0);
    QCOMPARE(VLFileTime::modified(own), 1000.25);
    // The path's time follows the link to its target.
    QVERIFY(VLFileTime::modified(link).value_or(0) > 1000000);
}

QTEST_GUILESS_MAIN(TestFileTime)
#include "tst_filetime.moc"
