/*
 * Checks how a file entry is read from and written to its two JSON forms, how its date, extension,
 * bundle test, equality and hash behave, and which texts the file errors carry. A slot whose name
 * ends in _data fills a table, and Qt Test then runs the slot of the same name once per row; the
 * other slots stand alone. No state passes between tests, so each row can be understood by itself.
 */
#include "Velmora/access/agent/FileEntry.h"

#include <QJsonDocument>
#include <QTest>

class TestFileEntry : public QObject
{
    Q_OBJECT
private slots:
    void wireReadingIsLenient_data();
    void wireReadingIsLenient();
    void wireAndCodedFormsDifferInTheFolderKey();
    void datesOutOfRange();
    void bundles_data();
    void bundles();
    void equalEntriesHashAlike();
    void errorTexts_data();
    void errorTexts();
};

// A literal that does not parse gives an empty object here, not an error. A typo in one would
// therefore make a "must be refused" check pass for the wrong reason.
static QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

void TestFileEntry::wireReadingIsLenient_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isDir");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<double>("mtime");
    // Without a name key the last component of the path serves as the name; the other missing keys
    // become false and zero.
    QTest::newRow("only path") << QByteArray(R"({"path":"/Users/u/Documents/a.txt"})") << true
                               << QStringLiteral("a.txt") << false << qint64(0) << 0.0;
    // Where no entry is expected the remaining columns are fillers, since the test returns before
    // fetching them.
    QTest::newRow("no path") << QByteArray(R"({"name":"a"})") << false << QString() << false << qint64(0) << 0.0;
    QTest::newRow("number path") << QByteArray(R"({"path":12})") << false << QString() << false << qint64(0) << 0.0;
    // A size must be a whole number, so 12.5 reads as 0 and is not rounded to 12. The time is a
    // double and takes the integral 12 as it is.
    QTest::newRow("fractional size, integral mtime") << QByteArray(R"({"path":"/a/b","size":12.5,"mtime":12})") << true
                                                     << QStringLiteral("b") << false << qint64(0) << 12.0;
    QTest::newRow("all keys") << QByteArray(R"({"path":"/a/b","name":"x","dir":true,"size":7,"mtime":1.5})") << true
                              << QStringLiteral("x") << true << qint64(7) << 1.5;
    QTest::newRow("wrong types") << QByteArray(R"({"path":"/a/b","name":3,"dir":"yes","size":"7","mtime":"1"})") << true
                                 << QStringLiteral("b") << false << qint64(0) << 0.0;
    // No integer holds these sizes: they are no size at all.
    QTest::newRow("huge size") << QByteArray(R"({"path":"/a/b","size":1e300,"mtime":1e300})") << true
                               << QStringLiteral("b") << false << qint64(0) << 1e300;
    QTest::newRow("huge negative size") << QByteArray(R"({"path":"/a/b","size":-1e300})") << true << QStringLiteral("b")
                                        << false << qint64(0) << 0.0;
}

void TestFileEntry::wireReadingIsLenient()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, present);
    const std::optional<VLFileEntry> entry = VLFileEntry::fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(entry.has_value(), present);
    // Rows without an entry must stop here, because reaching through an empty optional is
    // undefined.
    if (!present)
        return;
    QFETCH(QString, name);
    QFETCH(bool, isDir);
    QFETCH(qint64, size);
    QFETCH(double, mtime);
    QCOMPARE(entry->name, name);
    QCOMPARE(entry->isDir, isDir);
    QCOMPARE(entry->size, size);
    QCOMPARE(entry->mtime, mtime);
}

void TestFileEntry::wireAndCodedFormsDifferInTheFolderKey()
{
    const VLFileEntry entry { QStringLiteral("/h/a"), QStringLiteral("a"), true, 42, 1700000000.25 };
    const QJsonObject wire = entry.json();
    // QJsonObject returns its keys sorted, so the expected list is alphabetical, and one key too
    // many fails as surely as one missing.
    QCOMPARE(wire.keys(), QStringList({ "dir", "mtime", "name", "path", "size" }));
    // The time ends in .25, which a double holds exactly, so the round trip can be compared
    // without a tolerance.
    QCOMPARE(VLFileEntry::fromJson(wire), entry);

    const QJsonObject coded = entry.encoded();
    QVERIFY(coded.contains(QStringLiteral("isDir")));
    QVERIFY(!coded.contains(QStringLiteral("dir")));
    QCOMPARE(VLFileEntry::decoded(coded), entry);
    // The record form wants every key; the wire form does with "dir".
    QCOMPARE(VLFileEntry::decoded(wire), std::nullopt);
    QJsonObject partial = coded;
    partial.remove(QStringLiteral("mtime"));
    QCOMPARE(VLFileEntry::decoded(partial), std::nullopt);
    // The same kind of size that the wire form turns into 0 makes the record form refuse the whole
    // entry.
    QCOMPARE(
        VLFileEntry::decoded(object(R"({"path":"/a","name":"a","isDir":false,"size":1.5,"mtime":0})")), std::nullopt);
    QCOMPARE(
        VLFileEntry::decoded(object(R"({"path":"/a","name":"a","isDir":false,"size":1e300,"mtime":0})")), std::nullopt);
}

// A time far outside what a date holds gives no date rather than a wrong one.
void TestFileEntry::datesOutOfRange()
{
    // 9.3e15 seconds are 9.3e18 milliseconds, just above the 9.22e18 that a signed 64-bit count
    // holds. This value catches a range check made before the multiplication by 1000.
    for (const double mtime : { 1e300, -1e300, 9.3e15 }) {
        const VLFileEntry entry { QStringLiteral("/a"), QStringLiteral("a"), false, 0, mtime };
        QVERIFY2(!entry.date().isValid(), qPrintable(QString::number(mtime)));
    }
    const VLFileEntry entry { QStringLiteral("/a"), QStringLiteral("a"), false, 0, 1700000000.25 };
    // The quarter second must survive: 1700000000.25 s becomes 1700000000250 ms.
    QCOMPARE(entry.date(), QDateTime::fromMSecsSinceEpoch(1700000000250, Qt::UTC));
}

void TestFileEntry::bundles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isDir");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<bool>("bundle");
    // The extension comes back in lower case, so a bundle is recognised however its name is
    // written, but only when the entry is a folder.
    QTest::newRow("folder Old.APP") << "/a/Old.APP"
                                    << "Old.APP" << true << "app" << true;
    QTest::newRow("file x.app") << "/a/x.app"
                                << "x.app" << false << "app" << false;
    QTest::newRow("name decides, not path") << "/a/b.app"
                                            << "b" << true << "" << false;
    QTest::newRow("photos library") << "/a/P.photoslibrary"
                                    << "P.photoslibrary" << true << "photoslibrary" << true;
    QTest::newRow("two dots") << "/a/x.tar.GZ"
                              << "x.tar.GZ" << false << "gz" << false;
    // A leading dot marks a hidden name and starts no extension, so even a folder called .app is
    // no bundle.
    QTest::newRow("hidden name") << "/a/.app"
                                 << ".app" << true << "" << false;
}

void TestFileEntry::bundles()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(bool, isDir);
    const VLFileEntry entry { path, name, isDir, 0, 0 };
    QTEST(entry.ext(), "ext");
    QTEST(entry.isBundle(), "bundle");
}

void TestFileEntry::equalEntriesHashAlike()
{
    const VLFileEntry plus { QStringLiteral("/a"), QStringLiteral("a"), false, 1, 0.0 };
    // 0.0 and -0.0 compare equal but differ in their bits. A hash over the raw bits would break
    // the rule that equal keys hash alike, and QHash lookups would miss.
    const VLFileEntry minus { QStringLiteral("/a"), QStringLiteral("a"), false, 1, -0.0 };
    QCOMPARE(plus, minus);
    QCOMPARE(qHash(plus), qHash(minus));
    QVERIFY(!(plus == VLFileEntry { QStringLiteral("/a"), QStringLiteral("a"), true, 1, 0.0 }));
}

void TestFileEntry::errorTexts_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("text");
    // A refusal puts its own prefix before the given reason, while the next two kinds show the
    // text unchanged.
    QTest::newRow("denied") << 0 << QStringLiteral("агент отказал: путь вне дома или секрет");
    QTest::newRow("agent") << 1 << QStringLiteral("агент не прислал данные");
    QTest::newRow("io") << 2 << QStringLiteral("нет папки /x");
    QTest::newRow("needsAgent") << 3
                                << QStringLiteral("нужен агент среды: Rodor Орлина → Настройки → «Доступы среды» → "
                                                  "«Поставить агента»");
    QTest::newRow("noFullDisk") << 4
                                << QStringLiteral("агенту среды нужен «Полный доступ к диску» (один раз): Rodor "
                                                  "Орлина → Настройки → «Доступы среды»");
}

void TestFileEntry::errorTexts()
{
    QFETCH(int, which);
    // The order matters: the "which" column indexes this array, so a new error needs its row and
    // its place here to agree.
    const VLFilesError errors[] = {
        VLFilesError::denied(QStringLiteral("путь вне дома или секрет")),
        VLFilesError::agent(QStringLiteral("агент не прислал данные")),
        VLFilesError::io(QStringLiteral("нет папки /x")),
        VLFilesError::needsAgent(),
        VLFilesError::noFullDisk(),
    };
    const VLFilesError &error = errors[which];
    QTEST(error.errorDescription(), "text");
    QTEST(QString::fromUtf8(error.what()), "text");
    // For the io row this compares two errors of the same kind, so equality has to look at the
    // text too.
    QVERIFY(!(error == VLFilesError::io(QStringLiteral("другое"))));
    QCOMPARE(VLFilesError::needsAgent().errorDescription(), VLFiles::hint());
    QCOMPARE(VLFilesError::noFullDisk().errorDescription(), VLFiles::hintFullDisk());
}

// The class with Q_OBJECT lives in a .cpp file, so its generated moc code has to be included after
// it.
QTEST_GUILESS_MAIN(TestFileEntry)
#include "tst_fileentry.moc"
