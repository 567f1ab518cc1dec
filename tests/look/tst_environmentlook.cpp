/*
 * Exercises the JSON look file behind VLEnvironmentLook and the VLLookChoice record stored in it.
 * Records pass two stages: decoding fails on missing keys or wrong types, and isValid() then
 * judges ranges and names. Writing a record is queued and skips a file that already holds an equal
 * one, while writing bytes validates them, stores them verbatim and returns whether it worked. The
 * path is static state, so init() points it into a fresh temporary folder before each test.
 * Several tests set the file's date into the past so that a rewrite shows.
 */
#include "Velmora/look/EnvironmentLook.h"
#include "support/HostileFiles.h"
#include "support/JsonEdit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cmath>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The nine keys a record cannot do without, all with values in range. Tests derive input from it
// with withKey(), where QJsonValue::Undefined takes a key out, so such input differs from a good
// file in a single place.
const QByteArray kRequiredOnly = R"({"style":"aurora","hue":0.72,"glass":0.5,"tint":0.3,"theme":"dark",)"
                                 R"("text":1,"contrast":0.4,"radius":1.5,"density":1})";

VLLookChoice sample()
{
    return VLLookChoice(QStringLiteral("aurora"), 0.72, 0.5, 0.3, QStringLiteral("dark"), 1, 0.4, 1.5, 1);
}

// Reads with QFile and not through VLEnvironmentLook, so a check sees what is really on disk. A
// file that cannot be opened gives the same empty result as an empty one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// QVERIFY returns from the function it stands in, so this helper has to return void. The
// destructor closes the file on return, which flushes the bytes before a test sets the file's
// date.
void writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestEnvironmentLook : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cleanupTestCase();

    void harnessPathIsTheTemporaryLookFile();
    void testProcessWithoutVariableHasNoPath();
    void emptyVariableIsUsedUnchanged();

    void requiredKeysOnlyDecode();
    void badFilesDoNotDecode_data();
    void badFilesDoNotDecode();
    void optionalNullReadsAbsent();
    void readGivesInvalidRecordsToo();
    void encodingOmitsAbsentKeys();

    void validity_data();
    void validity();
    void equality_data();
    void equality();

    void writeOfEqualRecordLeavesFileAlone();
    void writeOfDifferentRecordReplacesFile();
    void writeCreatesMissingFolder();
    void burstOfWritesEndsWithTheLastRecord();
    void writeIsOwnerOnly();
    void writeThroughALinkKeepsTheLink();
    void hostileFilesReadAsUnreadable_data();
    void hostileFilesReadAsUnreadable();
    void writeWithoutPathOrFiniteNumbersDoesNothing();
    void writeBytesKeepsThemUnchanged();
    void writeBytesRefusesBadInput_data();
    void writeBytesRefusesBadInput();
    void modifiedKeepsNanoseconds();

private:
    // Owns the folder; resetting it deletes the folder with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
};

// Creates the folder but not the file, so a test starts with a known path at which nothing exists.
// writeRaw() needs the folder, as QFile does not create one.
void TestEnvironmentLook::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_file = m_dir->filePath(QStringLiteral("orlin/look.json"));
    QDir().mkpath(m_dir->filePath(QStringLiteral("orlin")));
    VLEnvironmentLook::setPath(m_file);
}

void TestEnvironmentLook::cleanup()
{
    m_dir.reset();
}

void TestEnvironmentLook::cleanupTestCase()
{
    VLEnvironmentLook::resetPathForTesting();
}

void TestEnvironmentLook::harnessPathIsTheTemporaryLookFile()
{
    // The test runner hands every test a look file inside its temporary home.
    const QString variable = qEnvironmentVariable("VL_LOOK_FILE");
    if (variable.isEmpty())
        QSKIP("not run through the test runner");
    // init() has set a path of its own, which must be dropped before path() will look at the
    // environment.
    VLEnvironmentLook::resetPathForTesting();
    QCOMPARE(VLEnvironmentLook::path(), std::optional<QString>(variable));
    QVERIFY(variable.startsWith(qEnvironmentVariable("HOME") + QLatin1Char('/')));
}

void TestEnvironmentLook::testProcessWithoutVariableHasNoPath()
{
    const QByteArray saved = qgetenv("VL_LOOK_FILE");
    const bool had = qEnvironmentVariableIsSet("VL_LOOK_FILE");
    qunsetenv("VL_LOOK_FILE");
    VLEnvironmentLook::resetPathForTesting();
    const std::optional<QString> path = VLEnvironmentLook::path();
    // The variable is put back before the checks, because a failing QVERIFY leaves the function at
    // once.
    if (had)
        qputenv("VL_LOOK_FILE", saved);
    QVERIFY(!path);
    // If the variable was set at the start, it is back by now. folder() and read() then find
    // nothing only because the answer of the path() call above is kept until the next reset.
    QVERIFY(!VLEnvironmentLook::folder());
    QVERIFY(!VLEnvironmentLook::read());
}

// A variable that is set counts as a path whatever its text, so path() holds a string here and not
// nullopt as for an unset one.
void TestEnvironmentLook::emptyVariableIsUsedUnchanged()
{
    const QByteArray saved = qgetenv("VL_LOOK_FILE");
    qputenv("VL_LOOK_FILE", "");
    VLEnvironmentLook::resetPathForTesting();
    const std::optional<QString> path = VLEnvironmentLook::path();
    qputenv("VL_LOOK_FILE", saved);
    QCOMPARE(path, std::optional<QString>(QString()));
}

// Absent optional keys stay empty in the record and no default is filled in, so a caller can tell
// them from stored values. data() returns the file's bytes as they are.
void TestEnvironmentLook::requiredKeysOnlyDecode()
{
    writeRaw(m_file, kRequiredOnly);
    const std::optional<VLLookChoice> choice = VLEnvironmentLook::read();
    QVERIFY(choice);
    QCOMPARE(choice->style, QStringLiteral("aurora"));
    QCOMPARE(choice->hue, 0.72);
    QCOMPARE(choice->theme, QStringLiteral("dark"));
    QCOMPARE(choice->radius, 1.5);
    QVERIFY(!choice->accent && !choice->bg && !choice->ink && !choice->image);
    QVERIFY(!choice->font && !choice->working && !choice->blur);
    QVERIFY(!choice->veil); // never filled in with the live look's 0.5
    QVERIFY(choice->isValid());
    QCOMPARE(VLEnvironmentLook::data(), std::optional<QByteArray>(kRequiredOnly));
}

// Types are strict and nothing is converted, so the text 0.5 is no hue. A wrong type in an
// optional key such as accent or blur spoils the whole record, although leaving the key out would
// be fine. The array row is well-formed JSON whose top level is not an object.
void TestEnvironmentLook::badFilesDoNotDecode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("missing density") << withKey(kRequiredOnly, QStringLiteral("density"), QJsonValue::Undefined);
    QTest::newRow("hue as text") << withKey(kRequiredOnly, QStringLiteral("hue"), QStringLiteral("0.5"));
    QTest::newRow("theme as number") << withKey(kRequiredOnly, QStringLiteral("theme"), 1);
    QTest::newRow("null required") << withKey(kRequiredOnly, QStringLiteral("glass"), QJsonValue::Null);
    QTest::newRow("accent as number") << withKey(kRequiredOnly, QStringLiteral("accent"), 255);
    QTest::newRow("blur as text") << withKey(kRequiredOnly, QStringLiteral("blur"), QStringLiteral("3"));
    QTest::newRow("array") << QByteArray("[" + kRequiredOnly + "]");
    QTest::newRow("not json") << QByteArray("style=aurora");
    QTest::newRow("empty") << QByteArray();
}

void TestEnvironmentLook::badFilesDoNotDecode()
{
    QFETCH(QByteArray, bytes);
    writeRaw(m_file, bytes);
    QVERIFY(!VLEnvironmentLook::read());
    QVERIFY(VLEnvironmentLook::data()); // the bytes themselves are there
}

// Null in an optional key means the same as leaving it out, whereas null in a required key makes
// decoding fail. Unknown keys are skipped, so a file with extra entries still loads.
void TestEnvironmentLook::optionalNullReadsAbsent()
{
    QByteArray bytes = withKey(kRequiredOnly, QStringLiteral("veil"), QJsonValue::Null);
    bytes = withKey(bytes, QStringLiteral("font"), QJsonValue::Null);
    bytes = withKey(bytes, QStringLiteral("future"), QStringLiteral("ignored"));
    writeRaw(m_file, bytes);
    const std::optional<VLLookChoice> choice = VLEnvironmentLook::read();
    QVERIFY(choice);
    QVERIFY(!choice->veil);
    QVERIFY(!choice->font);
}

// The value sepia has the right type and so decodes, but it is no accepted theme. read() does not
// filter such records, so a caller must ask isValid() before relying on one.
void TestEnvironmentLook::readGivesInvalidRecordsToo()
{
    writeRaw(m_file, withKey(kRequiredOnly, QStringLiteral("theme"), QStringLiteral("sepia")));
    const std::optional<VLLookChoice> choice = VLEnvironmentLook::read();
    QVERIFY(choice);
    QVERIFY(!choice->isValid());
}

void TestEnvironmentLook::encodingOmitsAbsentKeys()
{
    VLLookChoice choice = sample();
    choice.image = QStringLiteral("dunes");
    choice.blur = 12;
    const QJsonObject object = QJsonDocument::fromJson(*choice.encoded()).object();
    // Nine required keys plus image and blur make 11; an absent optional is left out, not written
    // as null.
    QCOMPARE(object.size(), 11);
    QVERIFY(!object.contains(QStringLiteral("veil")));
    QVERIFY(!object.contains(QStringLiteral("accent")));
    QCOMPARE(object.value(QStringLiteral("image")).toString(), QStringLiteral("dunes"));
    QVERIFY(!choice.encoded()->contains('\n')); // compact

    const std::optional<VLLookChoice> back = VLLookChoice::fromJson(*choice.encoded());
    QVERIFY(back);
    QVERIFY(*back == choice);
    QCOMPARE(back->blur, std::optional<double>(12));
    QVERIFY(!back->veil);
}

void TestEnvironmentLook::validity_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("valid");

    QTest::newRow("accent lower") << "accent" << QJsonValue(QStringLiteral("#a1b2c3")) << true;
    QTest::newRow("accent upper") << "accent" << QJsonValue(QStringLiteral("#A1B2C3")) << true;
    // A colour is a # and six characters that parse as a hex number, so a sign may take the place
    // of one digit: +a1b2c passes, + alone is too short, and +-1b2c has six characters but is no
    // number. The rows spread this rule over accent, bg and ink.
    QTest::newRow("accent signed") << "accent" << QJsonValue(QStringLiteral("#+a1b2c")) << true;
    QTest::newRow("accent minus") << "accent" << QJsonValue(QStringLiteral("#-a1b2c")) << true;
    QTest::newRow("accent sign only") << "bg" << QJsonValue(QStringLiteral("#+")) << false;
    QTest::newRow("accent no hash") << "accent" << QJsonValue(QStringLiteral("a1b2c3f")) << false;
    QTest::newRow("accent five digits") << "accent" << QJsonValue(QStringLiteral("#a1b2c")) << false;
    QTest::newRow("accent seven digits") << "ink" << QJsonValue(QStringLiteral("#a1b2c3d")) << false;
    QTest::newRow("accent not hex") << "bg" << QJsonValue(QStringLiteral("#a1b2cg")) << false;
    QTest::newRow("accent two signs") << "ink" << QJsonValue(QStringLiteral("#+-1b2c")) << false;
    QTest::newRow("accent space") << "ink" << QJsonValue(QStringLiteral("# 1b2c3")) << false;
    QTest::newRow("image empty") << "image" << QJsonValue(QString()) << true;
    QTest::newRow("image 64") << "image" << QJsonValue(QString(64, QLatin1Char('a'))) << true;
    QTest::newRow("image 65") << "image" << QJsonValue(QString(65, QLatin1Char('a'))) << false;
    QTest::newRow("image space") << "image" << QJsonValue(QStringLiteral("my dunes")) << false;
    QTest::newRow("image dot") << "image" << QJsonValue(QStringLiteral("dunes.jpg")) << false;
    QTest::newRow("image cyrillic") << "image" << QJsonValue(QStringLiteral("дюны")) << false;
    QTest::newRow("theme auto") << "theme" << QJsonValue(QStringLiteral("auto")) << true;
    QTest::newRow("theme system") << "theme" << QJsonValue(QStringLiteral("system")) << true;
    QTest::newRow("theme capital") << "theme" << QJsonValue(QStringLiteral("Dark")) << false;
    // Upper limits are inclusive: hue takes 1 and refuses 1.0001, and in the same way radius takes
    // 3 and blur takes 60.
    QTest::newRow("hue 1") << "hue" << QJsonValue(1) << true;
    QTest::newRow("hue above") << "hue" << QJsonValue(1.0001) << false;
    QTest::newRow("glass below") << "glass" << QJsonValue(-0.01) << false;
    QTest::newRow("contrast 0") << "contrast" << QJsonValue(0) << true;
    QTest::newRow("text 0.5") << "text" << QJsonValue(0.5) << true;
    QTest::newRow("text 2.01") << "text" << QJsonValue(2.01) << false;
    QTest::newRow("radius 3") << "radius" << QJsonValue(3) << true;
    QTest::newRow("radius 3.1") << "radius" << QJsonValue(3.1) << false;
    QTest::newRow("density 0.4") << "density" << QJsonValue(0.4) << false;
    QTest::newRow("blur 60") << "blur" << QJsonValue(60) << true;
    QTest::newRow("blur 60.5") << "blur" << QJsonValue(60.5) << false;
    QTest::newRow("veil 1.01") << "veil" << QJsonValue(1.01) << false;
    QTest::newRow("veil 0") << "veil" << QJsonValue(0) << true;
}

void TestEnvironmentLook::validity()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(bool, valid);
    const std::optional<VLLookChoice> choice = VLLookChoice::fromJson(withKey(kRequiredOnly, key, value));
    QVERIFY(choice);
    QCOMPARE(choice->isValid(), valid);
}

// Numbers match within a tolerance that lies between 0.0005 and 0.0015: 0.7200 equals 0.7205 but
// not 0.7215. An absent blur or veil counts as 0, so it equals a stored 0 and differs from 0.5.
// Text is compared exactly, case included, and absent text differs from present text.
void TestEnvironmentLook::equality_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("a");
    QTest::addColumn<QJsonValue>("b");
    QTest::addColumn<bool>("equal");
    const QJsonValue absent = QJsonValue::Undefined;

    QTest::newRow("hue within") << "hue" << QJsonValue(0.7200) << QJsonValue(0.7205) << true;
    QTest::newRow("hue beyond") << "hue" << QJsonValue(0.7200) << QJsonValue(0.7215) << false;
    QTest::newRow("density beyond") << "density" << QJsonValue(1.0) << QJsonValue(1.002) << false;
    QTest::newRow("blur absent vs small") << "blur" << absent << QJsonValue(0.0004) << true;
    QTest::newRow("blur absent vs 1") << "blur" << absent << QJsonValue(1) << false;
    QTest::newRow("veil absent vs 0") << "veil" << absent << QJsonValue(0) << true;
    QTest::newRow("veil absent vs half") << "veil" << absent << QJsonValue(0.5) << false;
    QTest::newRow("font absent vs system") << "font" << absent << QJsonValue(QStringLiteral("system")) << false;
    QTest::newRow("image empty vs absent") << "image" << QJsonValue(QString()) << absent << false;
    QTest::newRow("accent case") << "accent" << QJsonValue(QStringLiteral("#aabbcc"))
                                 << QJsonValue(QStringLiteral("#AABBCC")) << false;
    QTest::newRow("style") << "style" << QJsonValue(QStringLiteral("a")) << QJsonValue(QStringLiteral("b")) << false;
}

void TestEnvironmentLook::equality()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, a);
    QFETCH(QJsonValue, b);
    QFETCH(bool, equal);
    const std::optional<VLLookChoice> left = VLLookChoice::fromJson(withKey(kRequiredOnly, key, a));
    const std::optional<VLLookChoice> right = VLLookChoice::fromJson(withKey(kRequiredOnly, key, b));
    QVERIFY(left && right);
    QCOMPARE(*left == *right, equal);
    QCOMPARE(*right == *left, equal);
}

void TestEnvironmentLook::writeOfEqualRecordLeavesFileAlone()
{
    // Written by another app in its own number format and key order, without a veil.
    const QByteArray theirs
        = R"({"density":1.0,"radius":1.5,"contrast":0.4,"text":1.0,"theme":"dark","tint":0.3,"glass":0.5,)"
          R"("hue":0.7204,"style":"aurora","image":"dunes","blur":0})";
    writeRaw(m_file, theirs);
    // Access time comes first, then modification time. With a date this far back, a rewrite shows
    // however coarse the file system's clock is.
    timespec old[2] = { { 1000, 123456789 }, { 1000, 123456789 } };
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(m_file).constData(), old, 0) == 0);
    const std::optional<qint64> before = VLEnvironmentLook::modified();
    QCOMPARE(before, std::optional<qint64>(1000123456789LL));

    // What the live look would publish after taking that file in.
    VLLookChoice choice = *VLEnvironmentLook::read();
    VLEnvironmentLook::write(choice);
    QCOMPARE(VLEnvironmentLook::modified(), before);
    QCOMPARE(readAll(m_file), theirs);

    // Differs from the stored 0.7204 by 0.0004, which is within the tolerance, so the file must
    // still be left alone.
    choice.hue = 0.72;
    VLEnvironmentLook::write(choice);
    QCOMPARE(VLEnvironmentLook::modified(), before);
}

void TestEnvironmentLook::writeOfDifferentRecordReplacesFile()
{
    writeRaw(m_file, kRequiredOnly);
    timespec old[2] = { { 1000, 0 }, { 1000, 0 } };
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(m_file).constData(), old, 0) == 0);
    VLLookChoice choice = sample();
    choice.tint += 0.002;
    VLEnvironmentLook::write(choice);
    // No wait comes before this line, so modified() itself has to account for the write just
    // queued.
    QVERIFY(VLEnvironmentLook::modified() != std::optional<qint64>(1000000000000LL));
    const std::optional<VLLookChoice> stored = VLEnvironmentLook::read();
    QVERIFY(stored);
    QCOMPARE(stored->tint, 0.302);
    // Hidden files are listed as well, so a temporary or lock file left beside look.json would
    // raise the count.
    QVERIFY(QDir(m_dir->filePath(QStringLiteral("orlin"))).entryList(QDir::Files | QDir::Hidden).size() == 1);
}

void TestEnvironmentLook::burstOfWritesEndsWithTheLastRecord()
{
    // A slider drag: one write per step, from the main thread, none waiting for the disk. The
    // callbacks arrive on this thread, and the last one reports the date of the finished file.
    QObject context;
    std::optional<qint64> reported;
    int callbacks = 0;
    VLLookChoice choice = sample();
    for (int step = 0; step < 100; ++step) {
        choice.tint = step / 100.0;
        VLEnvironmentLook::write(choice, &context, [&](std::optional<qint64> date) {
            QCOMPARE(QThread::currentThread(), QCoreApplication::instance()->thread());
            reported = date;
            ++callbacks;
        });
    }
    // Must give the last step, 99 / 100, although the writes were only queued a moment ago. So
    // read() has to wait for them, and afterwards nothing is being written.
    const std::optional<VLLookChoice> stored = VLEnvironmentLook::read();
    QVERIFY(stored);
    QCOMPARE(stored->tint, 0.99);
    QVERIFY(!VLEnvironmentLook::writing());
    // Callbacks arrive through the event loop, which QTRY_VERIFY keeps running while it waits.
    QTRY_VERIFY(reported == VLEnvironmentLook::modified());
    // Writes may be merged, so fewer than 100 callbacks are fine, but at least one must come.
    QVERIFY(callbacks >= 1 && callbacks <= 100);
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("orlin"))).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestEnvironmentLook::writeCreatesMissingFolder()
{
    const QString deep = m_dir->filePath(QStringLiteral("a/b/c/look.json"));
    VLEnvironmentLook::setPath(deep);
    VLEnvironmentLook::write(sample());
    // QFile::exists() looks straight at the disk, so the queued write has to be finished first.
    VLEnvironmentLook::waitForWrites();
    QVERIFY(QFile::exists(deep));
    QVERIFY(VLEnvironmentLook::read() && *VLEnvironmentLook::read() == sample());

    const QString other = m_dir->filePath(QStringLiteral("x/y/look.json"));
    VLEnvironmentLook::setPath(other);
    // The byte form is complete when it returns, so the file can be read back without waiting.
    QVERIFY(VLEnvironmentLook::write(kRequiredOnly));
    QCOMPARE(readAll(other), kRequiredOnly);
}

void TestEnvironmentLook::writeIsOwnerOnly()
{
    // A look file left readable by others by an earlier version becomes owner-only when it is
    // next written; the folder it was in keeps its mode, new folders are the owner's alone.
    const QString orlin = m_dir->filePath(QStringLiteral("orlin"));
    QCOMPARE(::chmod(QFile::encodeName(orlin).constData(), 0755), 0);
    writeRaw(m_file, kRequiredOnly);
    QCOMPARE(::chmod(QFile::encodeName(m_file).constData(), 0644), 0);
    // The umask is process-wide, so it is restored before any check can leave the function. With
    // 022 a plain create would give files 0644 and folders 0755, so the 0600 and 0700 expected
    // below can only come from the writer choosing the modes itself.
    const mode_t old = ::umask(022);
    const bool rewritten = VLEnvironmentLook::write(kRequiredOnly);
    const QString deep = m_dir->filePath(QStringLiteral("new/deeper/look.json"));
    VLEnvironmentLook::setPath(deep);
    const bool written = VLEnvironmentLook::write(kRequiredOnly);
    ::umask(old);
    QVERIFY(rewritten);
    QVERIFY(written);

    const auto mode = [](const QString &path) {
        struct stat info {
        };
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
    };
    QCOMPARE(mode(m_file), 0600);
    QCOMPARE(mode(orlin), 0755);
    QCOMPARE(mode(deep), 0600);
    QCOMPARE(mode(m_dir->filePath(QStringLiteral("new"))), 0700);
    QCOMPARE(mode(m_dir->filePath(QStringLiteral("new/deeper"))), 0700);
    QCOMPARE(readAll(deep), kRequiredOnly);
}

// The writer must follow the link and replace its target. Renaming a new file over m_file would
// swap the link for a plain file and leave dotfiles/look.json at {}.
void TestEnvironmentLook::writeThroughALinkKeepsTheLink()
{
    const QString kept = m_dir->filePath(QStringLiteral("dotfiles/look.json"));
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("dotfiles"))));
    writeRaw(kept, "{}");
    QCOMPARE(::symlink(QFile::encodeName(kept).constData(), QFile::encodeName(m_file).constData()), 0);
    QVERIFY(VLEnvironmentLook::write(kRequiredOnly));
    QVERIFY(QFileInfo(m_file).isSymLink());
    QCOMPARE(readAll(kept), kRequiredOnly);
    QCOMPARE(VLEnvironmentLook::data(), std::optional<QByteArray>(kRequiredOnly));
}

void TestEnvironmentLook::hostileFilesReadAsUnreadable_data()
{
    HostileFiles::addRows();
}

// Here data() must refuse as well, unlike for badly formed JSON, where the bytes are still handed
// out. The clock covers both calls, so neither may wait long on the file.
void TestEnvironmentLook::hostileFilesReadAsUnreadable()
{
    QFETCH(QString, kind);
    QVERIFY(HostileFiles::make(kind, m_file));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!VLEnvironmentLook::data());
    QVERIFY(!VLEnvironmentLook::read());
    QVERIFY(clock.elapsed() < 2000);
}

void TestEnvironmentLook::writeWithoutPathOrFiniteNumbersDoesNothing()
{
    VLLookChoice bad = sample();
    // JSON has no NaN, so a record holding one cannot be stored and the write is dropped without
    // creating a file.
    bad.blur = std::numeric_limits<double>::quiet_NaN();
    VLEnvironmentLook::write(bad);
    QVERIFY(!QFile::exists(m_file));

    // Without a path both forms of write do nothing, and of the two only the byte form says so, by
    // returning false.
    VLEnvironmentLook::setPath(std::nullopt);
    VLEnvironmentLook::write(sample());
    QVERIFY(!VLEnvironmentLook::write(kRequiredOnly));
    QVERIFY(!VLEnvironmentLook::modified());
    QVERIFY(!VLEnvironmentLook::data());
    QVERIFY(!QFile::exists(m_file));
}

// The unknown sharedBy key has to survive. It would be lost if the bytes were decoded and encoded
// again, because a record has no place for it.
void TestEnvironmentLook::writeBytesKeepsThemUnchanged()
{
    const QByteArray bytes = withKey(kRequiredOnly, QStringLiteral("sharedBy"), QStringLiteral("airdrop"));
    writeRaw(m_file, bytes);
    timespec old[2] = { { 1000, 0 }, { 1000, 0 } };
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(m_file).constData(), old, 0) == 0);
    QVERIFY(VLEnvironmentLook::write(bytes)); // always rewritten, even when equal
    QCOMPARE(readAll(m_file), bytes);
    QVERIFY(VLEnvironmentLook::modified() != std::optional<qint64>(1000000000000LL));
}

// The first two rows decode but are not valid, and the last two do not even decode; the byte form
// must refuse both kinds.
void TestEnvironmentLook::writeBytesRefusesBadInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("theme") << withKey(kRequiredOnly, QStringLiteral("theme"), QStringLiteral("sepia"));
    QTest::newRow("out of range") << withKey(kRequiredOnly, QStringLiteral("veil"), 1.5);
    QTest::newRow("missing key") << withKey(kRequiredOnly, QStringLiteral("style"), QJsonValue::Undefined);
    QTest::newRow("not json") << QByteArray("{");
}

void TestEnvironmentLook::writeBytesRefusesBadInput()
{
    QFETCH(QByteArray, bytes);
    writeRaw(m_file, kRequiredOnly);
    QVERIFY(!VLEnvironmentLook::write(bytes));
    // Input is judged before the file is touched, so a refused write leaves the earlier look in
    // place.
    QCOMPARE(readAll(m_file), kRequiredOnly);
}

// Dates are whole nanoseconds since 1970 in a qint64. A double would not do: this value is far
// above 2^53, so its last digits would be rounded off.
void TestEnvironmentLook::modifiedKeepsNanoseconds()
{
    QVERIFY(!VLEnvironmentLook::modified()); // no file yet
    writeRaw(m_file, kRequiredOnly);
    timespec when[2] = { { 1700000000, 987654321 }, { 1700000000, 987654321 } };
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(m_file).constData(), when, 0) == 0);
    QCOMPARE(VLEnvironmentLook::modified(), std::optional<qint64>(1700000000987654321LL));
}

QTEST_GUILESS_MAIN(TestEnvironmentLook)
#include "tst_environmentlook.moc"
