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
};

void TestSettingsFile::readsRegularFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("{\"a\": 1}\n");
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
    QVERIFY(!SettingsFile::read(path, 1000));
    QCOMPARE(SettingsFile::read(path, 1001)->size(), 1001);
    QVERIFY(!SettingsFile::read(path)->isEmpty());
}

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
