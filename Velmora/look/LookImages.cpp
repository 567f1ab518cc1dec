/*
 * Finds background pictures by name in two folders and fills the user's one, either from an image
 * file or from an external script. Lookup and listing both walk the folders in the order
 * searchFolders gives, and names are held to the one rule in isSafe. generate works on a pool
 * thread and hands the script's output to add, so a generated picture gets the same scaling and
 * encoding as one the user picked. The built-in folder sits behind a mutex and the time limit is
 * atomic, which lets different threads use them.
 */
#include "Velmora/look/LookImages.h"

#include "Velmora/core/Strings.h"
#include "Velmora/look/EnvironmentLook.h"
#include "platform/Home.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMutex>
#include <QProcess>
#include <QSaveFile>
#include <QUuid>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>

namespace {

constexpr int kLongestSide = 1920;
constexpr int kJpegQuality = 82;
constexpr int kDefaultGenerateTimeoutMs = 5 * 60 * 1000;

std::atomic<int> g_generateTimeoutMs { 0 };

// The flag tells "not worked out yet" from "cleared". After setBuiltIn with an absent folder it is
// true while the folder is empty, so builtIn does not bring the default back.
struct BuiltInState {
    QMutex lock;
    bool known = false;
    std::optional<QString> folder;
};

BuiltInState &builtInState()
{
    static BuiltInState s;
    return s;
}

// The order is the precedence: what the user has comes before what is built in. Either folder may
// be absent, and with neither the list is empty and no name is found.
QStringList searchFolders()
{
    QStringList folders;
    if (const std::optional<QString> user = VLLookImages::userFolder())
        folders << *user;
    if (const std::optional<QString> shipped = VLLookImages::builtIn())
        folders << *shipped;
    return folders;
}

// An empty folder means a relative path. Joining it with a slash would give "/backgrounds", at the
// root of the disk, instead of "backgrounds".
QString inFolder(const QString &folder, const QString &file)
{
    return folder.isEmpty() ? file : folder + QLatin1Char('/') + file;
}

// The result has to pass isSafe in add, so a prefix may hold only letters, digits, "-" and "_".
// With "my-" and 1700000000 seconds the name has 13 of the 64 characters allowed.
QString secondsName(const char *prefix)
{
    return QLatin1String(prefix) + QString::number(QDateTime::currentSecsSinceEpoch());
}

} // namespace

namespace VLLookImages {

const QStringList &extensions()
{
    static const QStringList list { QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
        QStringLiteral("webp") };
    return list;
}

std::optional<QString> builtIn()
{
    BuiltInState &s = builtInState();
    QMutexLocker locker(&s.lock);
    if (!s.known) {
        s.folder = Home::account() + QStringLiteral("/Projects/velmora/assets/backgrounds");
        s.known = true;
    }
    return s.folder;
}

void setBuiltIn(const std::optional<QString> &folder)
{
    BuiltInState &s = builtInState();
    QMutexLocker locker(&s.lock);
    s.folder = folder;
    s.known = true;
}

std::optional<QString> userFolder()
{
    const std::optional<QString> folder = VLEnvironmentLook::folder();
    if (!folder)
        return std::nullopt;
    return inFolder(*folder, QStringLiteral("backgrounds"));
}

bool isSafe(const QString &name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    // Compared by code unit, because QChar's own letter test would also accept accented letters.
    // Dots and slashes fail, so a name cannot lead out of its folder: "sea_2" passes, "../sea"
    // does not.
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-'
            || u == u'_';
    });
}

std::optional<QString> url(const QString &name)
{
    if (!isSafe(name))
        return std::nullopt;
    // The folder is the outer loop, so it outweighs the file type: "sea.webp" of the user's wins
    // over a built-in "sea.jpg".
    for (const QString &folder : searchFolders()) {
        for (const QString &extension : extensions()) {
            const QString path = inFolder(folder, name + QLatin1Char('.') + extension);
            if (QFileInfo::exists(path))
                return path;
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> data(const QString &name)
{
    const std::optional<QString> path = url(name);
    if (!path)
        return std::nullopt;
    return VLLookFiles::read(*path);
}

QStringList list()
{
    QStringList joined;
    for (const QString &folder : searchFolders()) {
        const QStringList entries
            = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        QStringList names;
        for (const QString &entry : entries) {
            // The last dot splits the entry. "a.b.jpg" gives the name "a.b", which isSafe drops
            // further down.
            const qsizetype dot = entry.lastIndexOf(QLatin1Char('.'));
            if (dot <= 0)
                continue; // no extension (a leading dot only marks a hidden file)
            if (extensions().contains(entry.mid(dot + 1).toLower()))
                names << entry.left(dot);
        }
        // Sorted within each folder and not over the whole, so that the user's names stay in
        // front.
        std::sort(names.begin(), names.end());
        joined << names;
    }
    QStringList result;
    for (const QString &name : std::as_const(joined)) {
        // The first occurrence stays. This removes shadowed built-in names and also joins
        // "sea.jpg" and "sea.png" of one folder into a single "sea".
        if (isSafe(name) && !result.contains(name))
            result << name;
    }
    return result;
}

// Nothing is written until the picture has been decoded and the name accepted, so a refused file
// or name leaves the folder as it was.
std::optional<QString> add(const QString &file, const std::optional<QString> &name)
{
    const std::optional<QString> folder = userFolder();
    if (!folder)
        return std::nullopt;

    QImageReader reader(file);
    if (!reader.canRead())
        return std::nullopt;
    reader.setAutoTransform(true);
    // Decoding at the reduced size keeps a large picture from being held in full; the longer
    // side is the same before and after the picture is turned upright.
    const QSize stored = reader.size();
    // A stored size of 4000 x 3000 is decoded at 1920 x 1440. Smaller pictures are not enlarged.
    if (stored.isValid() && std::max(stored.width(), stored.height()) > kLongestSide)
        reader.setScaledSize(stored.scaled(kLongestSide, kLongestSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Catches a picture whose size was not known before decoding, for which no reduced size could
    // be set.
    if (std::max(image.width(), image.height()) > kLongestSide)
        image = image.scaled(kLongestSide, kLongestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    const QString chosen = name.value_or(secondsName("my-"));
    if (!isSafe(chosen))
        return std::nullopt;

    QDir().mkpath(*folder);
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failure on
    // the way leaves an earlier picture of the same name intact.
    QSaveFile out(inFolder(*folder, chosen + QStringLiteral(".jpg")));
    if (!out.open(QIODevice::WriteOnly))
        return std::nullopt;
    QImageWriter writer(&out, "jpeg");
    writer.setQuality(kJpegQuality);
    if (!writer.write(image)) {
        out.cancelWriting();
        return std::nullopt;
    }
    if (!out.commit())
        return std::nullopt;
    return chosen;
}

QString scriptPath()
{
    return Home::account() + QStringLiteral("/Projects/ardos-kit/tools/gen_image_fal.py");
}

int generateTimeoutMs()
{
    const int ms = g_generateTimeoutMs.load();
    return ms > 0 ? ms : kDefaultGenerateTimeoutMs;
}

void setGenerateTimeoutForTesting(int ms)
{
    g_generateTimeoutMs.store(ms);
}

QFuture<VLLookImageResult> generate(const QString &prompt)
{
    // The texts are taken here, on the caller's thread, where the text tables live.
    const VLLookImageError noTool { VL::t(QStringLiteral("look.image.notool")) };
    const VLLookImageError failed { VL::t(QStringLiteral("look.image.fail")) };
    const QString script = scriptPath();
    const bool canStore = userFolder().has_value();
    const int timeoutMs = generateTimeoutMs();

    // Everything is captured by value, since the caller's variables may be gone when the worker
    // runs. The time limit is fixed here too: changing it later does not affect a picture already
    // under way.
    return QtConcurrent::run([=]() -> VLLookImageResult {
        if (!QFileInfo::exists(script))
            return noTool;
        // Without a look file there is nowhere to keep the picture: the script, which calls a
        // paid service, is not started for nothing.
        if (!canStore)
            return failed;

        // A new identifier for each run keeps pictures generated at the same time from writing to
        // one file.
        const QString output = QDir::temp().filePath(QStringLiteral("vl-bg-")
            + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png"));
        // Starts as the failure; only a clean script run followed by a successful add replaces it.
        VLLookImageResult result = failed;
        {
            QProcess process;
            process.setStandardOutputFile(QProcess::nullDevice());
            process.setStandardErrorFile(QProcess::nullDevice());
            // The prompt is one argument of its own: no shell sees it.
            process.start(QStringLiteral("/usr/bin/env"),
                { QStringLiteral("python3"), script,
                    prompt + QStringLiteral(", wallpaper, soft light, no text, no letters, no logos"), output,
                    QStringLiteral("--size"), QStringLiteral("landscape_16_9") });
            bool succeeded = false;
            if (process.waitForStarted(-1)) {
                if (process.waitForFinished(timeoutMs)) {
                    // The exit code means something only after a normal exit. If python3 is not
                    // found, env itself ends with a code other than 0, which counts as a failure
                    // here.
                    succeeded = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
                } else if (process.state() != QProcess::NotRunning) {
                    // Out of time: the script is asked to end, then killed after 3 seconds. With
                    // the default limit the worker waits for at most about 306 seconds once the
                    // script has started, and a late clean exit still counts as failed.
                    process.terminate();
                    if (!process.waitForFinished(3000)) {
                        process.kill();
                        process.waitForFinished(3000);
                    }
                }
            }
            if (succeeded) {
                if (const std::optional<QString> name = add(output, secondsName("gen-")))
                    result = *name;
            }
        }
        // Reached after success and failure alike, once the process object is gone. add has stored
        // its own copy by then.
        QFile::remove(output);
        return result;
    });
}

} // namespace VLLookImages
