/*
 * Locates the update source, downloads from it and works out which apps need updating. latest
 * fetches the manifest through fetch and decodes it, and plan compares its files with what
 * installed finds on disk. fetch copies from a local folder or runs curl, whose configuration is
 * built as text and fed through a pipe while the parent watches file size and time. Redirects of
 * requests that carry access headers are followed here, one curl run per hop. The source address
 * and the access file path are the shared state, kept behind one mutex and worked out at first
 * use.
 */
#include "Velmora/operations/Updater.h"

#include "Velmora/core/Module.h"
#include "Velmora/core/VelmoraHub.h"
#include "platform/SettingsFile.h"
#include "platform/ToolTable.h"
#include "platform/UserDefaults.h"
#include "platform/WriteAll.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QMutex>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// How many redirects fetch follows itself while it carries the access headers.
constexpr int maxRedirects = 5;
// The limit covers one curl run, so each hop that fetchWithCurl makes starts with a fresh 30
// minutes.
constexpr double fetchSeconds = 1800;

// An empty optional means not worked out yet: the getter fills it once and keeps it, and a setter
// replaces it. An empty string is a set value and is not worked out again.
struct Shared {
    QMutex lock;
    std::optional<QString> base;
    std::optional<QString> accessFile;
};

Shared &shared()
{
    static Shared s;
    return s;
}

// A value between double quotes in curl's configuration syntax: nothing in it can end the value
// or start a line of its own.
QString quoted(const QString &value)
{
    // Example: a"b followed by a line feed becomes "a\"b\n", with the line feed written as
    // backslash and n, so the value stays on one line.
    QString out = QStringLiteral("\"");
    for (const QChar c : value) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\') + c;
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

struct Keys {
    QString id;
    QString secret;
};

// Both fields stay empty when the file cannot be read. It takes the shared mutex through
// accessFile(), so it must not be called with that mutex held.
Keys readKeys()
{
    Keys keys;
    const std::optional<QByteArray> bytes = SettingsFile::read(VLUpdater::accessFile());
    if (!bytes)
        return keys;
    const QStringList lines = QString::fromUtf8(*bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Skips lines with no name or no value: "=x" has its sign at 0, and "ID=" has it at the
        // last position.
        if (equals <= 0 || equals == line.size() - 1)
            continue;
        QString key = line.left(equals);
        key.remove(QStringLiteral("export "));
        QString value = line.mid(equals + 1);
        // Quotes and spaces go from both ends in any mix, so a value written as "abc" or 'abc' is
        // read as abc. Those inside the value stay.
        const auto trimmed = [](QChar c) { return c == u'"' || c == u'\'' || c == u' '; };
        while (!value.isEmpty() && trimmed(value.front()))
            value.remove(0, 1);
        while (!value.isEmpty() && trimmed(value.back()))
            value.chop(1);
        // The name must match exactly once "export " is gone. When a key appears on several lines,
        // the last one wins.
        if (key == QLatin1String("CF_ACCESS_CLIENT_ID"))
            keys.id = value;
        else if (key == QLatin1String("CF_ACCESS_CLIENT_SECRET"))
            keys.secret = value;
    }
    return keys;
}

// headers tells fetchWithCurl who follows redirects: curl itself when false, the hop loop when
// true.
struct Config {
    QString text;
    bool headers = false;
};

// `keys` false leaves the access headers out whatever the file holds (a hop to another host).
Config config(const QString &url, const std::optional<QString> &out, bool keys)
{
    Keys found;
    if (keys && url.startsWith(QLatin1String("https://")))
        found = readKeys();
    // One key without the other counts as none, so the request then goes out without headers and
    // with curl following redirects.
    const bool headers = !found.id.isEmpty() && !found.secret.isEmpty();
    // "fail" turns an HTTP status of 400 or more into a nonzero exit code, which is how
    // fetchWithCurl learns of it. "show-error" keeps the message that "silent" would hide.
    QString text = QStringLiteral("url = ") + quoted(url) + QStringLiteral("\nfail\nsilent\nshow-error\n");
    if (!headers)
        text += QStringLiteral("location\n");
    text += QStringLiteral("retry = 3\nconnect-timeout = 15\n");
    // When curl follows redirects itself, this confines them to https, even if the first address
    // was not https.
    if (!headers)
        text += QStringLiteral("proto-redir = \"=https\"\n");
    // The final status and any redirect curl did not follow, for fetch to follow.
    text += QStringLiteral("write-out = \"\\n%{response_code} %{redirect_url}\\n\"\n");
    if (out)
        text += QStringLiteral("output = ") + quoted(*out) + QLatin1Char('\n');
    if (headers) {
        text += QStringLiteral("header = ") + quoted(QStringLiteral("CF-Access-Client-Id: ") + found.id)
            + QLatin1Char('\n');
        text += QStringLiteral("header = ") + quoted(QStringLiteral("CF-Access-Client-Secret: ") + found.secret)
            + QLatin1Char('\n');
    }
    return { text, headers };
}

// A new owner-only file; an existing one (or a link in its place) fails.
int createOwnerOnly(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A target that already exists is left as it was, because the function returns before the removal
// at the end. Once the target has been created here, any failure removes it.
bool copyLocal(const QString &from, const QString &to, qint64 cap)
{
    const int in = SettingsFile::openRegular(from);
    if (in < 0)
        return false;
    const int out = createOwnerOnly(to);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    qint64 copied = 0;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        copied += n;
        // The count is checked before the write, so the copy never holds more than cap bytes. With
        // a cap of 4 MiB and a source one byte longer, 64 full reads are written and the next, of
        // one byte, fails the copy.
        if (copied > cap || Posix::writeAll(out, buffer, size_t(n)) != 0) {
            ok = false;
            break;
        }
    }
    ::close(in);
    // Some file systems report a failed write only at close, so the copy counts as whole only
    // after this succeeds.
    if (::close(out) != 0)
        ok = false;
    if (!ok)
        QFile::remove(to);
    return ok;
}

struct CurlRun {
    int code = 127; // curl's exit code; 127 when it did not start or was stopped
    QByteArray text; // the end of what it printed, where the write-out line is
};

// How often a running download's file is measured.
constexpr int lookMs = 10;
// What is kept of curl's output: its last lines, the write-out among them.
constexpr qsizetype keptOutput = 64 * 1024;

// Runs curl with the configuration on its standard input, and ends it (with everything it
// started) as soon as the file it writes, open at `file`, passes `cap` bytes or the time is up.
// curl's own max-filesize cannot do this: it passes a body whose length the server does not
// announce.
CurlRun runCurl(const QString &config, int file, qint64 cap, double seconds)
{
    // The code starts at 127, so each early return below reports a run that did not start.
    CurlRun result;
    const QByteArray program = QFile::encodeName(ToolTable::path(QStringLiteral("/usr/bin/curl")));
    const QByteArray input = config.toUtf8();
    int feed[2] = { -1, -1 };
    int output[2] = { -1, -1 };
    // Close-on-exec keeps these descriptors out of children that other threads may start
    // meanwhile. The copies made by dup2 for curl do not carry the flag.
    if (::pipe2(feed, O_CLOEXEC) != 0)
        return result;
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(feed[0]);
        ::close(feed[1]);
        return result;
    }
    // The whole configuration waits in the pipe before curl starts: nothing is written to a
    // reader that may have gone, and no loop is needed to feed it.
    ::fcntl(feed[1], F_SETPIPE_SZ, 1024 * 1024);
    ::fcntl(feed[1], F_SETFL, O_NONBLOCK);
    // The write end is closed straight after this. curl reads its configuration up to end of file,
    // so an open write end would leave it waiting.
    const bool fed = Posix::writeAll(feed[1], input.constData(), size_t(input.size())) == 0;
    ::close(feed[1]);
    if (!fed) {
        ::close(feed[0]);
        ::close(output[0]);
        ::close(output[1]);
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, feed[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    // This must follow the three dup2 actions: it closes everything from descriptor 3 up,
    // including the pipe ends they copy from.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // A session of its own, so that curl and anything it starts end together.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Blocked and ignored signals survive exec. curl therefore gets an empty mask and the default
    // SIGPIPE action, whatever the calling thread has set.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // "-K -" makes curl read its configuration from standard input. The keys stay out of the
    // arguments, which other processes may be able to list.
    char *argv[]
        = { const_cast<char *>(program.constData()), const_cast<char *>("-K"), const_cast<char *>("-"), nullptr };
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(feed[0]);
    ::close(output[1]);
    // posix_spawn returns the error number itself instead of setting errno.
    if (failed != 0) {
        ::close(output[0]);
        return result;
    }

    QElapsedTimer clock;
    clock.start();
    bool stopped = false;
    // Measures through the descriptor held since the file was created, not by name. A size of
    // exactly cap still passes.
    const auto tooLarge = [&] {
        struct stat st;
        return ::fstat(file, &st) == 0 && st.st_size > cap;
    };
    int status = 0;
    // Each turn drains some output, checks the limits and asks whether curl has ended. Without the
    // draining, curl could block on a full pipe and never finish.
    for (;;) {
        if (output[0] >= 0) {
            pollfd ready { output[0], POLLIN, 0 };
            if (::poll(&ready, 1, lookMs) > 0) {
                char buffer[8192];
                const ssize_t n = ::read(output[0], buffer, sizeof buffer);
                if (n > 0) {
                    result.text.append(buffer, n);
                    // Cuts from the front, because the write-out line comes last.
                    if (result.text.size() > keptOutput)
                        result.text.remove(0, result.text.size() - keptOutput);
                } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                    ::close(output[0]);
                    // With the pipe closed there is nothing to poll, so later turns are paced by
                    // the sleep instead.
                    output[0] = -1;
                }
            }
        } else {
            ::usleep(lookMs * 1000);
        }
        // The negative pid addresses the process group, which curl leads because of
        // POSIX_SPAWN_SETSID. The loop goes on after the kill, so that waitpid still collects the
        // process.
        if (!stopped && (tooLarge() || clock.elapsed() > qint64(seconds * 1000))) {
            ::kill(-pid, SIGKILL);
            stopped = true;
        }
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            break;
    }
    if (output[0] >= 0)
        ::close(output[0]);
    // Measured once more because a fast download can pass the cap and end between two looks. A run
    // that was stopped or ended by a signal keeps 127.
    if (!stopped && !tooLarge() && WIFEXITED(status))
        result.code = WEXITSTATUS(status);
    return result;
}

bool fetchWithCurl(QString url, const QString &to, qint64 cap)
{
    // The file is created before curl starts: this refuses an existing path and gives runCurl a
    // descriptor to measure. curl then opens the same file by name.
    const int file = createOwnerOnly(to);
    if (file < 0)
        return false;
    bool keys = true;
    bool fetched = false;
    // Hops 0 to 5 make at most six curl runs, that is, five redirects followed. Running out of
    // hops leaves fetched false, and the file is removed.
    for (int hop = 0; hop <= maxRedirects; ++hop) {
        const Config c = config(url, to, keys);
        const CurlRun out = runCurl(c.text, file, cap, fetchSeconds);
        if (out.code != 0)
            break;
        // Anchored at the end of the output, so error text printed earlier is not taken for the
        // status. "\n200 \n" gives 200 and an empty address.
        static const QRegularExpression status(QStringLiteral("(?:^|\\n)([0-9]{3}) ([^\\n]*)\\n?$"));
        const QRegularExpressionMatch m = status.match(QString::fromUtf8(out.text));
        const int code = m.hasMatch() ? m.captured(1).toInt() : 200;
        if (code < 300 || code >= 400) {
            fetched = true;
            break;
        }
        // curl stops at a redirect only where it was told not to follow one: with the headers.
        if (!c.headers)
            break;
        const std::optional<VLUpdater::Hop> next = VLUpdater::redirect(url, m.captured(2).trimmed());
        if (!next)
            break;
        url = next->url;
        // Once this is false the next run has no headers and curl follows the rest itself, so the
        // loop ends with that run.
        keys = next->keys;
    }
    ::close(file);
    if (!fetched)
        QFile::remove(to);
    return fetched;
}

} // namespace

namespace VLUpdater {

QString team()
{
    return QStringLiteral(VL_UPDATE_TEAM);
}

QString base()
{
    Shared &s = shared();
    QMutexLocker locker(&s.lock);
    if (!s.base) {
        if (qEnvironmentVariableIsSet("ORLIN_GET"))
            s.base = qEnvironmentVariable("ORLIN_GET");
        else if (QStringLiteral(VL_UPDATE_HOST).isEmpty())
            s.base = QString();
        else
            s.base = QStringLiteral("https://") + QStringLiteral(VL_UPDATE_HOST);
    }
    return *s.base;
}

// Takes effect for later base() calls, and an empty value sticks too: ORLIN_GET is not consulted
// again.
void setBase(const QString &base)
{
    QMutexLocker locker(&shared().lock);
    shared().base = base;
}

QString accessFile()
{
    Shared &s = shared();
    QMutexLocker locker(&s.lock);
    if (!s.accessFile)
        s.accessFile = VLHub::home() + QStringLiteral("/.config/orlin-get/.env.local");
    return *s.accessFile;
}

void setAccessFile(const QString &path)
{
    QMutexLocker locker(&shared().lock);
    shared().accessFile = path;
}

QStringList appDirs()
{
    return { VLHub::home() + QStringLiteral("/Applications"), QStringLiteral("/Applications") };
}

QString curlConfig(const QString &url, const std::optional<QString> &out)
{
    return config(url, out, true).text;
}

std::optional<Hop> redirect(const QString &url, const QString &location)
{
    const QUrl from(url);
    // A relative location is resolved first, so the checks below see the full address: from
    // /a/latest.json, "m.zip" leads to /a/m.zip on the same host.
    const QUrl to = from.resolved(QUrl(location));
    // An empty location needs its own test, since it would resolve to the address just asked.
    if (location.isEmpty() || !from.isValid() || !to.isValid() || to.scheme() != QLatin1String("https")
        || to.host().isEmpty())
        return std::nullopt;
    // A missing port counts as 443, so naming 443 outright is still the same host, while 8443 is
    // not. A step up from http to https does not carry the keys.
    const bool sameHost
        = from.scheme() == QLatin1String("https") && to.host() == from.host() && to.port(443) == from.port(443);
    return Hop { to.toString(QUrl::FullyEncoded), sameHost };
}

bool fetch(const QString &name, const QString &to, const QString &base, qint64 cap)
{
    const QString address = base.endsWith(QLatin1Char('/')) ? QString(base + name) : QString(base + u'/' + name);
    if (address.startsWith(QLatin1String("file://")))
        return copyLocal(address.mid(7), to, cap);
    return fetchWithCurl(address, to, cap);
}

std::optional<VLRelease> latest(const QString &base)
{
    // The random part gives fetch a path that does not exist yet, as it requires. sweepWork finds
    // leftovers by the "velmora-latest-" prefix, so the two must change together.
    const QString path = QDir::tempPath() + QStringLiteral("/velmora-latest-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json");
    std::optional<VLRelease> release;
    if (fetch(QStringLiteral("latest.json"), path, base, manifestCap)) {
        if (const std::optional<QByteArray> bytes = SettingsFile::read(path, manifestCap)) {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
            if (error.error == QJsonParseError::NoError && document.isObject())
                release = VLRelease::fromJson(document.object());
        }
    }
    // Runs whether or not the fetch or the decoding worked.
    QFile::remove(path);
    return release;
}

// Folder order decides: a readable copy in an earlier folder hides one in a later folder, even a
// newer one.
std::optional<Installed> installed(const QString &app, const QStringList &dirs)
{
    for (const QString &dir : dirs) {
        const QString bundle = dir + QLatin1Char('/') + app + QStringLiteral(".app");
        const std::optional<QVariantMap> plist
            = UserDefaults::readFile(bundle + QStringLiteral("/Contents/Info.plist"));
        if (!plist)
            continue;
        Installed found { bundle, QStringLiteral("0"), 0 };
        const QVariant version = plist->value(QStringLiteral("CFBundleShortVersionString"));
        if (version.typeId() == QMetaType::QString)
            found.version = version.toString();
        const QVariant build = plist->value(QStringLiteral("CFBundleVersion"));
        // The whole text must be digits with an optional sign, so "12a" or " 12" leaves the build
        // at 0. A number too large for 64 bits also gives 0.
        static const QRegularExpression decimal(QStringLiteral("\\A[+-]?[0-9]+\\z"));
        if (build.typeId() == QMetaType::QString && decimal.match(build.toString()).hasMatch()) {
            bool ok = false;
            const qint64 number = build.toString().toLongLong(&ok, 10);
            found.build = ok ? number : 0;
        }
        return found;
    }
    return std::nullopt;
}

QList<VLRelease::File> plan(
    const VLRelease &release, const VLVelmoraSettings &settings, const QStringList &dirs, bool missing)
{
    QList<VLRelease::File> planned;
    for (const VLRelease::File &file : release.files) {
        // The name becomes part of bundle paths here and in apply, so one that could point outside
        // the app folder is skipped.
        if (file.app.isEmpty() || file.app.contains(QLatin1Char('/')) || file.app == QLatin1String(".")
            || file.app == QLatin1String(".."))
            continue;
        // The role and the disabled list filter only files whose id belongs to a known module; a
        // file with another id goes on to the version check.
        if (const std::optional<VLModule> module = VLModule::find(file.id)) {
            if (!module->roles.contains(settings.role) || settings.disabled.contains(module->id))
                continue;
        }
        const std::optional<Installed> current = installed(file.app, dirs);
        if (!current) {
            // An app that is not installed is planned only when the caller asks for missing ones.
            if (missing)
                planned << file;
            continue;
        }
        if (VLVersionOrder::newer({ file.version, file.build }, { current->version, current->build }))
            planned << file;
    }
    return planned;
}

} // namespace VLUpdater
