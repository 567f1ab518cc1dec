/*
 * Checks the two ways of reading a file: read(), which gives the whole content or nothing, and
 * readPrefix(), which gives at most the first bytes up to a limit. Both return an optional, so an
 * empty file is a success with no bytes and differs from a refusal. Folders, devices behind links
 * and pipes must be refused without hanging, so each test builds real ones in a temporary folder.
 */
#include "platform/SettingsFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestSettingsFile : public QObject
{
    Q_OBJECT
private slots:
    void readsRegularFiles_data();
    void readsRegularFiles();
    void refusesWhatIsNoSettingsFile();
    void fifoDoesNotBlock();
    void capIsKept();
    void prefixOfAnySize_data();
    void prefixOfAnySize();
    void prefixRefusesWhatIsNoRegularFile();
};

void TestSettingsFile::readsRegularFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("{\"a\": 1}\n");
    // The length is given because the text holds a zero byte: eight characters, the zero and 0xff
    // make 10. Without it the array would end after eight.
    QTest::newRow("binary") << QByteArray("bplist00\0\xff", 10);
    QTest::newRow("large") << QByteArray(300000, 'x');
}

void TestSettingsFile::readsRegularFiles()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const auto read = SettingsFile::read(path);
    // Tests that a value is present, not that it has bytes, so the empty row passes here too.
    QVERIFY(read);
    QCOMPARE(*read, bytes);
}

void TestSettingsFile::refusesWhatIsNoSettingsFile()
{
    QTemporaryDir dir;
    QVERIFY(!SettingsFile::read(dir.filePath(QStringLiteral("missing"))));
    QVERIFY(!SettingsFile::read(dir.path())); // a folder
    QVERIFY(!SettingsFile::read(QString()));
    // A link to an endless device must not be read at all.
    const QString zero = dir.filePath(QStringLiteral("zero.json"));
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), zero));
    QVERIFY(!SettingsFile::read(zero));
}

void TestSettingsFile::fifoDoesNotBlock()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.json"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QElapsedTimer clock;
    clock.start();
    // Opening a pipe for reading normally blocks until someone opens it for writing, and nobody
    // does here.
    QVERIFY(!SettingsFile::read(fifo));
    QVERIFY(clock.elapsed() < 1000);
}

void TestSettingsFile::capIsKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1001, 'x'));
    file.close();
    // One byte over the cap gives nothing, not the first 1000 bytes. The cap itself is allowed, as
    // the next check with 1001 shows.
    QVERIFY(!SettingsFile::read(path, 1000));
    QCOMPARE(SettingsFile::read(path, 1001)->size(), 1001);
    // With no cap given, the default must leave room for these 1001 bytes.
    QVERIFY(!SettingsFile::read(path)->isEmpty());
}

void TestSettingsFile::prefixOfAnySize_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<qint64>("read");
    QTest::newRow("shorter file") << qint64(10) << qint64(1000) << qint64(10);
    QTest::newRow("longer file") << qint64(10 * 1024 * 1024) << qint64(1000) << qint64(1000);
    QTest::newRow("exact") << qint64(1000) << qint64(1000) << qint64(1000);
    QTest::newRow("empty") << qint64(0) << qint64(1000) << qint64(0);
}

void TestSettingsFile::prefixOfAnySize()
{
    QFETCH(qint64, size);
    QFETCH(qint64, limit);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    QByteArray bytes(size, 'x');
    // Marks every 997th byte so that the content depends on the position. In a prefix of 1000,
    // byte 0 is 'a' and byte 997 is 'j' (997 % 26 = 9), so bytes from a wrong offset would show.
    for (qint64 i = 0; i < size; i += 997)
        bytes[i] = char('a' + i % 26);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const auto read = SettingsFile::readPrefix(path, limit);
    QVERIFY(read);
    // QTEST compares with the column "read" by its name; the local variable of that name is the
    // result.
    QTEST(qint64(read->size()), "read");
    QCOMPARE(*read, bytes.left(read->size()));
}

void TestSettingsFile::prefixRefusesWhatIsNoRegularFile()
{
    QTemporaryDir dir;
    QVERIFY(!SettingsFile::readPrefix(dir.filePath(QStringLiteral("missing")), 10));
    QVERIFY(!SettingsFile::readPrefix(dir.path(), 10));
    const QString zero = dir.filePath(QStringLiteral("zero"));
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), zero));
    QVERIFY(!SettingsFile::readPrefix(zero, 10));
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    // No clock here: a blocking open would hold up the test itself.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(!SettingsFile::readPrefix(fifo, 10));
}

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
