/*
 * Runs the hub writer on real files in temporary folders and checks the exact JSON bytes, the
 * modes of what it creates, and what is left in the folder after a replacement, a refused write or
 * earlier interrupted ones. makeFolders() and writeAtomically() return an optional error, so an
 * empty result means success. prettyJSON() is the other way round: empty means that the value
 * could not be encoded. File tests each use their own QTemporaryDir, which is deleted when the
 * test returns.
 */
#include "Velmora/core/hub/HubWriter.h"
#include "support/TestFiles.h"

#include <QCborArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// A file (or folder) with the given name, last modified `age` seconds ago.
void makeAged(const QString &path, int age, bool folder = false)
{
    if (folder) {
        QVERIFY(QDir().mkdir(path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Leaves the JSON cut off in the middle, like the file of a writer that was killed.
        file.write("{\n  \"half\" : ");
    }
    const timespec when { ::time(nullptr) - age, 0 };
    const timespec times[2] = { when, when };
    // Has to follow the block above: the file is flushed and closed at the end of its scope, and a
    // later write would set the time back to now. The two entries are access and modification
    // time.
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

} // namespace

class TestHubWriter : public QObject
{
    Q_OBJECT

private slots:
    void prettyForm_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("empty object") << QJsonValue(QJsonObject {}) << QByteArray("{}");
        QTest::newRow("empty array") << QJsonValue(QJsonArray {}) << QByteArray("[]");
        // Keys are sorted by character code, so the upper-case "Z" comes before "hidden" whatever
        // the insertion order. An empty array stays on one line; a filled one puts each item on
        // its own line, two spaces deeper.
        QTest::newRow("sorted keys, spaced colon")
            << QJsonValue(QJsonObject { { "order", QJsonArray {} }, { "hidden", QJsonArray { "a.b" } }, { "Z", true } })
            << QByteArray("{\n  \"Z\" : true,\n  \"hidden\" : [\n    \"a.b\"\n  ],\n  \"order\" : []\n}");
        QTest::newRow("slashes unescaped")
            << QJsonValue(QStringLiteral("/Applications/Orlin OS.app")) << QByteArray("\"/Applications/Orlin OS.app\"");
        QTest::newRow("escapes") << QJsonValue(QStringLiteral("a\"b\\c\nd\te\x01"))
                                 << QByteArray("\"a\\\"b\\\\c\\nd\\te\\u0001\"");
        QTest::newRow("non-ASCII as is") << QJsonValue(QStringLiteral("Вельмора"))
                                         << QStringLiteral("\"Вельмора\"").toUtf8();
        QTest::newRow("integer") << QJsonValue(qint64(3)) << QByteArray("3");
        QTest::newRow("fraction") << QJsonValue(1700000000.25) << QByteArray("1700000000.25");
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QByteArray("null");
        QTest::newRow("nested")
            << QJsonValue(
                   QJsonObject { { "b", QJsonObject { { "y", 1 }, { "x", QJsonArray { false, QJsonValue() } } } } })
            << QByteArray("{\n  \"b\" : {\n    \"x\" : [\n      false,\n      null\n    ],\n    \"y\" : 1\n  }\n}");
    }

    void prettyForm()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QByteArray, expected);
        const auto bytes = VLHubWriter::prettyJSON(value);
        QVERIFY(bytes);
        QCOMPARE(*bytes, expected);
        // What is written reads back as the same value, integers and reals kept apart.
        const QJsonDocument back = QJsonDocument::fromJson("[" + *bytes + "]");
        // The text is wrapped in brackets because QJsonDocument accepts only an array or object at
        // the top level, while some rows are bare strings or numbers.
        QCOMPARE(back.array().first(), value.isUndefined() ? QJsonValue() : value);
        QCOMPARE(back.array().first().toVariant().typeId(), value.toVariant().typeId());
    }

    void wholeRealsStayRealsGivenAsCbor()
    {
        // CBOR keeps integers and doubles as separate types, so 3 and 3.0 can be written
        // differently. Callers who need whole reals to stay reals must pass this form.
        const QCborArray values { qint64(3), 3.0, 0.5, true };
        QCOMPARE(
            VLHubWriter::prettyJSON(values).value_or(QByteArray()), QByteArray("[\n  3,\n  3.0,\n  0.5,\n  true\n]"));
        // Through QJsonValue a whole real is already the integer 3.
        QCOMPARE(VLHubWriter::prettyJSON(QJsonValue(3.0)).value_or(QByteArray()), QByteArray("3"));
    }

    void nonFiniteNumbersAreNotEncoded()
    {
        // JSON has no notation for NaN or infinity. One such number makes the whole result empty,
        // even when the other items are valid.
        QVERIFY(!VLHubWriter::prettyJSON(QJsonArray { 1, std::numeric_limits<double>::quiet_NaN() }));
        QVERIFY(!VLHubWriter::prettyJSON(QJsonObject { { "x", std::numeric_limits<double>::infinity() } }));
    }

    void foldersAreOwnerOnlyAndExistingOnesKeepTheirMode()
    {
        QTemporaryDir dir;
        // QTemporaryDir creates its folder with mode 0700. Widening it to 0755 makes a change by
        // makeFolders() visible.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        // With the mask cleared, the modes below come from the writer's own request. Under a mask
        // of 077 even a request for 0777 would end up as 0700. The mask belongs to the whole
        // process, so it is restored right after the call.
        const mode_t old = ::umask(0);
        const auto error = VLHubWriter::makeFolders(dir.filePath("a/b/c"));
        ::umask(old);
        QVERIFY2(!error, qPrintable(error.value_or(QString())));
        QCOMPARE(modeOf(dir.path()), 0755);
        QCOMPARE(modeOf(dir.filePath("a")), 0700);
        QCOMPARE(modeOf(dir.filePath("a/b/c")), 0700);
        QVERIFY(!VLHubWriter::makeFolders(dir.filePath("a/b/c")));
    }

    void folderOverAFileFails()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("plain"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // A regular file stands where a parent folder is needed, so an error has to come back.
        QVERIFY(VLHubWriter::makeFolders(dir.filePath("plain/sub")));
    }

    void atomicWriteIsOwnerOnlyAndLeavesNoTemporaryFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("menubar.json");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        // The old file is readable by others, so the 0600 below shows that the replacement does
        // not inherit the earlier mode.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);

        const mode_t previous = ::umask(0);
        const auto error = VLHubWriter::writeAtomically(path, "new");
        ::umask(previous);
        QVERIFY(!error);
        QCOMPARE(modeOf(path), 0600);
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("new"));
        // Temporary names start with a dot, so without the Hidden filter a leftover would go
        // unnoticed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "menubar.json" });
    }

    void staleTemporariesOfTheTargetAreSwept()
    {
        // What writers killed mid-write left behind: gone once a minute old. Anything else,
        // and a temporary that a writer may still be filling, stays.
        QTemporaryDir dir;
        const QString path = dir.filePath("menubar.json");
        for (int i = 0; i < 44; ++i) {
            // Gives .menubar.json.Ab00Cd to .menubar.json.Ab43Cd, aged 61 to 104 seconds: the
            // target's name behind a dot plus six letters or digits, all just past the one-minute
            // limit.
            const QString name
                = QStringLiteral(".menubar.json.%1").arg(QStringLiteral("Ab%1Cd").arg(i, 2, 10, QLatin1Char('0')));
            makeAged(dir.filePath(name), 61 + i);
        }
        // Each name misses the sweep for one reason, in order: only 5 seconds old, seven
        // characters at the end, a hyphen in the ending, another target, a folder, no leading dot.
        const QStringList kept { ".menubar.json.Fresh1", ".menubar.json.Ab12Cd7", ".menubar.json.ab-2cd",
            ".icons-hidden.json.Ab12Cd", ".menubar.json.Folder", "menubar.json.Ab12Cd" };
        makeAged(dir.filePath(kept[0]), 5);
        makeAged(dir.filePath(kept[1]), 600);
        makeAged(dir.filePath(kept[2]), 600);
        makeAged(dir.filePath(kept[3]), 600);
        makeAged(dir.filePath(kept[4]), 600, true);
        makeAged(dir.filePath(kept[5]), 600);

        // The sweep is part of an ordinary write, so nothing else has to be called.
        QVERIFY(!VLHubWriter::writeAtomically(path, "{}"));
        QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QStringList want = kept;
        want << "menubar.json";
        left.sort();
        want.sort();
        QCOMPARE(left, want);
    }

    void failedWriteKeepsThePreviousFile()
    {
        QTemporaryDir dir;
        // The writer does not create missing parent folders; makeFolders() has to run first.
        QVERIFY(VLHubWriter::writeAtomically(dir.filePath("missing/x.json"), "x"));
        // A read-only folder refuses the temporary file; the old file stays as it was.
        const QString path = dir.filePath("keep.json");
        QVERIFY(!VLHubWriter::writeAtomically(path, "old"));
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0500) == 0);
        // The folder's mode is put back before any check, since a failed check returns at once and
        // QTemporaryDir could not then delete the contents.
        const auto error = VLHubWriter::writeAtomically(path, "new");
        ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
        // Root is not bound by permission bits, so its write may succeed, and the refusal is
        // checked only for other users.
        if (::geteuid() != 0)
            QVERIFY(error);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        if (::geteuid() != 0)
            QCOMPARE(file.readAll(), QByteArray("old"));
    }
};

QTEST_GUILESS_MAIN(TestHubWriter)
#include "tst_hubwriter.moc"
