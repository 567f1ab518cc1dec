/*
 * Checks how background pictures are found, listed, imported and generated. init() gives each test
 * its own home, look file path, built-in folder and temporary folder, and cleanup() takes these
 * process-wide settings back. Lookup tests use one-byte files, while import tests save real
 * pictures and read back the stored JPEG. Generation tests write a small Python script to the
 * place where VLLookImages expects its tool; it logs its arguments to args.json, which shows
 * whether and how it was started.
 */
#include "Velmora/core/Strings.h"
#include "Velmora/look/EnvironmentLook.h"
#include "Velmora/look/LookImages.h"
#include "support/TestHome.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {

// The single byte is no picture, which is enough where only names and folders count. Missing
// parent folders are made first.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// A text as a Python string literal (a JSON string is one).
QByteArray pyText(const QString &text)
{
    // The text is wrapped in an array to be written as JSON, then the brackets are cut off. "dune"
    // gives ["dune"], 8 bytes, and the middle 6 are the quoted literal.
    const QByteArray array = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QImage picture(int width, int height)
{
    // The format has no alpha channel, so the picture can be saved as JPEG too. A new QImage holds
    // undefined pixels until it is filled.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

} // namespace

class TestLookImages : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void isSafe_data();
    void isSafe();
    void urlPrefersUserFolderThenExtensionOrder();
    void urlAndDataOfUnknownOrUnsafeNames();
    void listJoinsFoldersWithoutRepeats();
    void withoutLookFileOnlyBuiltInCounts();

    void addStoresReducedJpeg();
    void addKeepsSmallPictureSize();
    void addAppliesOrientation();
    void addReadsWebp();
    void addRefuses_data();
    void addRefuses();

    void generateWithoutScript();
    void generateFailures_data();
    void generateFailures();
    void generateStoresPicture();
    void generateWithoutLookFileStartsNothing();
    void generateEndsScriptAfterTimeOut();

private:
    // The user folder is "backgrounds" beside the look file, so it follows the path that init()
    // sets.
    QString user(const QString &file) const { return m_home->file(QStringLiteral("orlin/backgrounds/") + file); }
    QString shipped(const QString &file) const { return m_home->file(QStringLiteral("shipped/") + file); }
    void writeScript(const QString &body);
    QStringList leftovers() const;

    // Held by pointer because Qt Test runs all test functions on one object, and each of them
    // needs a fresh home.
    std::unique_ptr<TestHome> m_home;
    // The TMPDIR value from before the test, put back by cleanup().
    QByteArray m_oldTmp;
};

void TestLookImages::init()
{
    // Comes first, since every path below lies inside this home.
    m_home = std::make_unique<TestHome>();
    VLEnvironmentLook::setPath(m_home->file(QStringLiteral("orlin/look.json")));
    VLLookImages::setBuiltIn(m_home->file(QStringLiteral("shipped")));
    QDir().mkpath(m_home->file(QStringLiteral("tmp")));
    m_oldTmp = qgetenv("TMPDIR");
    // Temporary files of the generator then land in a folder of the test's own, where leftovers()
    // can look for them. The folder has to exist by then.
    qputenv("TMPDIR", m_home->file(QStringLiteral("tmp")).toLocal8Bit());
}

void TestLookImages::cleanup()
{
    qputenv("TMPDIR", m_oldTmp);
    // Keeps the short limit of the time-out test from reaching the tests after it.
    VLLookImages::setGenerateTimeoutForTesting(0);
    m_home.reset();
    VLEnvironmentLook::resetPathForTesting();
}

void TestLookImages::writeScript(const QString &body)
{
    const QString path = VLLookImages::scriptPath();
    // Compared before anything is written: if the path were outside the temporary home, the helper
    // would return here and create nothing.
    QCOMPARE(path, m_home->file(QStringLiteral("Projects/ardos-kit/tools/gen_image_fal.py")));
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // These imports also serve the bodies, which use sys and time without importing them.
    file.write("import json, sys, time\n");
    file.write(QByteArray("log = ") + pyText(m_home->file(QStringLiteral("args.json"))) + '\n');
    // Logged before the body runs, so the file exists even if the body exits with an error or is
    // stopped.
    file.write("open(log, 'w').write(json.dumps(sys.argv))\n");
    file.write(body.toUtf8());
}

QStringList TestLookImages::leftovers() const
{
    // The pattern matches the output names handed to the script, so an empty list means that the
    // picture file was removed again.
    return QDir(m_home->file(QStringLiteral("tmp"))).entryList({ QStringLiteral("vl-bg-*") }, QDir::Files);
}

void TestLookImages::isSafe_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    // A name has 1 to 64 characters: 64 passes, while 65 and the empty name fail.
    QTest::newRow("64") << QString(64, QLatin1Char('a')) << true;
    QTest::newRow("65") << QString(65, QLatin1Char('a')) << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("mixed") << QStringLiteral("gen-1700000000_B2") << true;
    QTest::newRow("space") << QStringLiteral("my dunes") << false;
    // Refusing every dot rules out both a file extension and "..". In the last row "ü" is a
    // letter, but not an ASCII one.
    QTest::newRow("dot") << QStringLiteral("dunes.jpg") << false;
    QTest::newRow("slash") << QStringLiteral("a/b") << false;
    QTest::newRow("dots") << QStringLiteral("..") << false;
    QTest::newRow("non-ascii") << QStringLiteral("dünen") << false;
}

void TestLookImages::isSafe()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(VLLookImages::isSafe(name), safe);
}

void TestLookImages::urlPrefersUserFolderThenExtensionOrder()
{
    // The PNG is made first, so the JPEG cannot win by being the older file.
    touch(user(QStringLiteral("dunes.png")));
    touch(user(QStringLiteral("dunes.jpg")));
    QCOMPARE(VLLookImages::url(QStringLiteral("dunes")), std::optional<QString>(user(QStringLiteral("dunes.jpg"))));

    // The folder outranks the extension: "sea" resolves to the user's PNG although the built-in
    // folder has a JPEG.
    touch(shipped(QStringLiteral("sea.jpg")));
    touch(user(QStringLiteral("sea.png")));
    QCOMPARE(VLLookImages::url(QStringLiteral("sea")), std::optional<QString>(user(QStringLiteral("sea.png"))));

    touch(shipped(QStringLiteral("forest.webp")));
    QCOMPARE(
        VLLookImages::url(QStringLiteral("forest")), std::optional<QString>(shipped(QStringLiteral("forest.webp"))));
    // data() returns the bytes as they are. It does not decode them, or this one byte would fail.
    QCOMPARE(VLLookImages::data(QStringLiteral("forest")), std::optional<QByteArray>("x"));
}

void TestLookImages::urlAndDataOfUnknownOrUnsafeNames()
{
    // The file exists, so only the space in the name can be the reason for finding nothing.
    touch(user(QStringLiteral("a b.jpg")));
    QVERIFY(!VLLookImages::url(QStringLiteral("a b")));
    QVERIFY(!VLLookImages::url(QStringLiteral("missing")));
    QVERIFY(!VLLookImages::data(QStringLiteral("missing")));
    // This is where "../secret" would lead from the backgrounds folder. With the file in place,
    // the empty result must come from the name check.
    touch(m_home->file(QStringLiteral("orlin/secret.jpg")));
    QVERIFY(!VLLookImages::url(QStringLiteral("../secret")));
}

void TestLookImages::listJoinsFoldersWithoutRepeats()
{
    // Only three of these count. "alpha.PNG" shows that the case of the extension is ignored; "my
    // pic" and "a.b" are unsafe names, ".jpg" has no name at all, and the other two lack a picture
    // extension.
    for (const char *file :
        { "zeta.jpg", "alpha.PNG", "dunes.jpeg", "my pic.jpg", "notes.txt", "noext", ".jpg", "a.b.webp" })
        touch(user(QString::fromLatin1(file)));
    // "dunes" repeats a user picture and is listed once; a GIF is not listed.
    for (const char *file : { "dunes.jpg", "beach.webp", "Cliff.jpg", "sea.gif" })
        touch(shipped(QString::fromLatin1(file)));
    // User pictures come first, then the built-in ones, each group sorted by itself. The sort goes
    // by character code, so "Cliff" stands before "beach": C is 67 and b is 98.
    const QStringList expected { QStringLiteral("alpha"), QStringLiteral("dunes"), QStringLiteral("zeta"),
        QStringLiteral("Cliff"), QStringLiteral("beach") };
    QCOMPARE(VLLookImages::list(), expected);
}

void TestLookImages::withoutLookFileOnlyBuiltInCounts()
{
    touch(user(QStringLiteral("mine.jpg")));
    touch(shipped(QStringLiteral("dunes.jpg")));
    // Without a look file path there is no user folder, so "mine" disappears although its file is
    // still on disk.
    VLEnvironmentLook::setPath(std::nullopt);
    QVERIFY(!VLLookImages::userFolder());
    QCOMPARE(VLLookImages::list(), QStringList { QStringLiteral("dunes") });
    QVERIFY(!VLLookImages::url(QStringLiteral("mine")));

    const QString source = m_home->file(QStringLiteral("source.png"));
    // A real picture under a valid name, so the refusal can only come from the missing user
    // folder.
    QVERIFY(picture(40, 30).save(source));
    QVERIFY(!VLLookImages::add(source, QStringLiteral("new")));

    VLLookImages::setBuiltIn(std::nullopt);
    QVERIFY(VLLookImages::list().isEmpty());
}

void TestLookImages::addStoresReducedJpeg()
{
    const QString source = m_home->file(QStringLiteral("big.png"));
    QVERIFY(picture(4000, 3000).save(source));
    const std::optional<QString> name = VLLookImages::add(source);
    QVERIFY(name);
    // When no name is passed, add() makes one up: "my-" and at least ten digits.
    QVERIFY2(QRegularExpression(QStringLiteral("^my-\\d{10,}$")).match(*name).hasMatch(), qPrintable(*name));
    QCOMPARE(VLLookImages::url(*name), std::optional<QString>(user(*name + QStringLiteral(".jpg"))));
    QImageReader stored(user(*name + QStringLiteral(".jpg")));
    QCOMPARE(stored.format(), QByteArray("jpeg"));
    // The longer side is brought down to 1920: 1920 / 4000 is 0.48, and 3000 * 0.48 is 1440.
    QCOMPARE(stored.size(), QSize(1920, 1440));
    QCOMPARE(VLLookImages::list(), QStringList { *name });

    // Portrait: the longer side is the height.
    const QString tall = m_home->file(QStringLiteral("tall.jpg"));
    QVERIFY(picture(1000, 3000).save(tall));
    QCOMPARE(VLLookImages::add(tall, QStringLiteral("tall")), std::optional<QString>(QStringLiteral("tall")));
    // Here the factor is 1920 / 3000 = 0.64, so the width of 1000 becomes 640.
    QCOMPARE(QImageReader(user(QStringLiteral("tall.jpg"))).size(), QSize(640, 1920));
}

void TestLookImages::addKeepsSmallPictureSize()
{
    const QString source = m_home->file(QStringLiteral("small.png"));
    QVERIFY(picture(300, 200).save(source));
    QCOMPARE(VLLookImages::add(source, QStringLiteral("small")), std::optional<QString>(QStringLiteral("small")));
    // Both sides are under 1920, so the picture is not enlarged.
    QCOMPARE(QImageReader(user(QStringLiteral("small.jpg"))).size(), QSize(300, 200));
    // Adding again under the same name replaces the picture.
    QVERIFY(picture(100, 50).save(source));
    QCOMPARE(VLLookImages::add(source, QStringLiteral("small")), std::optional<QString>(QStringLiteral("small")));
    QCOMPARE(QImageReader(user(QStringLiteral("small.jpg"))).size(), QSize(100, 50));
}

void TestLookImages::addAppliesOrientation()
{
    // A landscape JPEG whose EXIF orientation (6) says: turn 90° clockwise to show it.
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(picture(400, 200).save(&buffer, "jpeg"));
    }
    const QByteArray exif = QByteArray::fromHex("ffe10022"
                                                "457869660000"
                                                "4d4d002a00000008"
                                                "0001"
                                                "011200030000000100060000"
                                                "00000000");
    // A JPEG starts with a two-byte marker, and the EXIF segment has to follow it directly, hence
    // offset 2.
    jpeg.insert(2, exif);
    const QString source = m_home->file(QStringLiteral("turned.jpg"));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(jpeg);
    file.close();
    // Makes sure that Qt sees the turn in the source. Without it, the checks below would say
    // nothing about orientation.
    QCOMPARE(QImageReader(source).transformation(), QImageIOHandler::TransformationRotate90);

    QVERIFY(VLLookImages::add(source, QStringLiteral("upright")));
    QImageReader stored(user(QStringLiteral("upright.jpg")));
    // The turn is now in the pixels, 400 x 200 having become 200 x 400, and no longer in the
    // metadata. If both remained, viewers would turn the picture twice.
    QCOMPARE(stored.transformation(), QImageIOHandler::TransformationNone);
    QCOMPARE(stored.size(), QSize(200, 400));
}

void TestLookImages::addReadsWebp()
{
    // WebP comes from an optional Qt plugin. The test asks for write support because it has to
    // make its own source file.
    if (!QImageWriter::supportedImageFormats().contains("webp"))
        QSKIP("no WebP image plugin");
    const QString source = m_home->file(QStringLiteral("pic.webp"));
    QVERIFY(picture(2400, 1200).save(source, "webp"));
    QVERIFY(VLLookImages::add(source, QStringLiteral("web")));
    // 1920 / 2400 is 0.8, so the height of 1200 becomes 960.
    QCOMPARE(QImageReader(user(QStringLiteral("web.jpg"))).size(), QSize(1920, 960));
}

void TestLookImages::addRefuses_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isPicture");
    // The one row with a good name and bad content; the others pair a real picture with a bad
    // name.
    QTest::newRow("not a picture") << "fine" << false;
    QTest::newRow("slash") << "a/b" << true;
    QTest::newRow("two dots") << "../escape" << true;
    // An empty name that is passed is refused, whereas leaving the argument out makes add() choose
    // one.
    QTest::newRow("empty name") << "" << true;
}

void TestLookImages::addRefuses()
{
    QFETCH(QString, name);
    QFETCH(bool, isPicture);
    const QString source = m_home->file(QStringLiteral("source.png"));
    if (isPicture) {
        QVERIFY(picture(40, 30).save(source));
    } else {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture at all");
    }
    QVERIFY(!VLLookImages::add(source, name));
    // "../escape" would have put its file here, one level above the backgrounds folder.
    QVERIFY(!QFile::exists(m_home->file(QStringLiteral("orlin/escape.jpg"))));
    // A refused import leaves no partial file. The list is also empty if the folder was never
    // made.
    QCOMPARE(QDir(m_home->file(QStringLiteral("orlin/backgrounds"))).entryList(QDir::Files), QStringList());
}

void TestLookImages::generateWithoutScript()
{
    const VLLookImageResult result = VLLookImages::generate(QStringLiteral("dunes")).result();
    QVERIFY(std::holds_alternative<VLLookImageError>(result));
    // A missing script has a message of its own, different from the one for a failed run.
    // Comparing through VL::t keeps the test independent of the language.
    QCOMPARE(std::get<VLLookImageError>(result).text, VL::t(QStringLiteral("look.image.notool")));
    QVERIFY(leftovers().isEmpty());
}

void TestLookImages::generateFailures_data()
{
    QTest::addColumn<QString>("body");
    // sys.argv[2] is the output path. This body leaves a partial file and reports failure, so the
    // file has to be removed as well.
    QTest::newRow("exit 1") << "open(sys.argv[2], 'w').write('partial')\nsys.exit(1)\n";
    QTest::newRow("exit 0 without picture") << "sys.exit(0)\n";
    // The script ends with code 0 and its file exists, yet the content is no picture: neither of
    // the two is enough for success.
    QTest::newRow("exit 0 with no picture inside") << "open(sys.argv[2], 'w').write('oops')\n";
}

void TestLookImages::generateFailures()
{
    QFETCH(QString, body);
    writeScript(body);
    const VLLookImageResult result = VLLookImages::generate(QStringLiteral("dunes")).result();
    QVERIFY(std::holds_alternative<VLLookImageError>(result));
    const QString text = std::get<VLLookImageError>(result).text;
    QCOMPARE(text, VL::t(QStringLiteral("look.image.fail")));
    // If VL::t returned the bare key for a missing text, the comparison above would still pass.
    // This line catches that.
    QVERIFY(text != QStringLiteral("look.image.fail"));
    QVERIFY(QFile::exists(m_home->file(QStringLiteral("args.json")))); // the script did run
    QCOMPARE(leftovers(), QStringList());
    QVERIFY(VLLookImages::list().isEmpty());
}

void TestLookImages::generateStoresPicture()
{
    const QString made = m_home->file(QStringLiteral("made.png"));
    QVERIFY(picture(2560, 1440).save(made));
    // pyText() brings its own quotes, so %1 stands bare in the Python code.
    writeScript(QStringLiteral("import shutil\nshutil.copy(%1, sys.argv[2])\n").arg(QString::fromUtf8(pyText(made))));
    // Shell characters in the prompt reach the script as plain text of one argument.
    const QString prompt = QStringLiteral("dunes; touch \"$HOME/pwned\" $(id) `id` 'quoted' | cat > x");
    const VLLookImageResult result = VLLookImages::generate(prompt).result();
    QVERIFY(std::holds_alternative<QString>(result));
    const QString name = std::get<QString>(result);
    QVERIFY2(QRegularExpression(QStringLiteral("^gen-\\d{10,}$")).match(name).hasMatch(), qPrintable(name));
    // The generated picture gets the same reduction as an added one: 1920 / 2560 is 0.75, and 1440
    // * 0.75 is 1080.
    QCOMPARE(QImageReader(user(name + QStringLiteral(".jpg"))).size(), QSize(1920, 1080));
    // A shell would have run the touch inside the prompt and made this file.
    QVERIFY(!QFile::exists(m_home->file(QStringLiteral("pwned"))));
    QCOMPARE(leftovers(), QStringList());

    QFile log(m_home->file(QStringLiteral("args.json")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QJsonArray args = QJsonDocument::fromJson(log.readAll()).array();
    // Script path, prompt, output path, "--size" and its value. A prompt split at its spaces would
    // give more.
    QCOMPARE(args.size(), 5);
    QCOMPARE(args.at(0).toString(), VLLookImages::scriptPath());
    // The prompt arrives unchanged, with a fixed style text added at its end.
    QCOMPARE(args.at(1).toString(), prompt + QStringLiteral(", wallpaper, soft light, no text, no letters, no logos"));
    const QString output = args.at(2).toString();
    // The output name holds a UUID in capitals, so it differs from run to run.
    QVERIFY2(QRegularExpression(QStringLiteral("/tmp/vl-bg-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"
                                               "\\.png$"))
                 .match(output)
                 .hasMatch(),
        qPrintable(output));
    QVERIFY(output.startsWith(m_home->file(QStringLiteral("tmp/"))));
    QCOMPARE(args.at(3).toString(), QStringLiteral("--size"));
    QCOMPARE(args.at(4).toString(), QStringLiteral("landscape_16_9"));
}

void TestLookImages::generateWithoutLookFileStartsNothing()
{
    // The script is in place, so the missing log below proves that it was not started. It also
    // explains the general failure text rather than the one for a missing tool.
    writeScript(QStringLiteral("sys.exit(0)\n"));
    VLEnvironmentLook::setPath(std::nullopt);
    const VLLookImageResult result = VLLookImages::generate(QStringLiteral("dunes")).result();
    QVERIFY(std::holds_alternative<VLLookImageError>(result));
    QCOMPARE(std::get<VLLookImageError>(result).text, VL::t(QStringLiteral("look.image.fail")));
    QVERIFY(!QFile::exists(m_home->file(QStringLiteral("args.json"))));
}

void TestLookImages::generateEndsScriptAfterTimeOut()
{
    // Writes a partial file first, then sleeps far beyond the limit, so both stopping the script
    // and removing its file are tested.
    writeScript(QStringLiteral("open(sys.argv[2], 'w').write('partial')\ntime.sleep(60)\n"));
    VLLookImages::setGenerateTimeoutForTesting(1500);
    QElapsedTimer clock;
    clock.start();
    const VLLookImageResult result = VLLookImages::generate(QStringLiteral("dunes")).result();
    // The limit is 1.5 s and the script sleeps for 60 s. A bound of 20 s leaves room for a slow
    // machine but fails if the script was waited for.
    QVERIFY(clock.elapsed() < 20000);
    QVERIFY(std::holds_alternative<VLLookImageError>(result));
    QCOMPARE(std::get<VLLookImageError>(result).text, VL::t(QStringLiteral("look.image.fail")));
    QCOMPARE(leftovers(), QStringList());
}

// QImage and its readers and writers need no GUI application, so the tests run without a display.
QTEST_GUILESS_MAIN(TestLookImages)
#include "tst_lookimages.moc"
