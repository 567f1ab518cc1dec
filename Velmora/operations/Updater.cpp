#include "Velmora/operations/Updater.h"

#include "Velmora/core/Module.h"
#include "Velmora/core/Run.h"
#include "Velmora/core/VelmoraHub.h"
#include "platform/SettingsFile.h"
#include "platform/ToolTable.h"
#include "platform/UserDefaults.h"
#include "platform/WriteAll.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMutex>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// How many redirects fetch follows itself while it carries the access headers.
constexpr int maxRedirects = 5;
constexpr double fetchSeconds = 1800;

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

Keys readKeys()
{
    Keys keys;
    const std::optional<QByteArray> bytes = SettingsFile::read(VLUpdater::accessFile());
    if (!bytes)
        return keys;
    const QStringList lines = QString::fromUtf8(*bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0 || equals == line.size() - 1)
            continue;
        QString key = line.left(equals);
        key.remove(QStringLiteral("export "));
        QString value = line.mid(equals + 1);
        const auto trimmed = [](QChar c) { return c == u'"' || c == u'\'' || c == u' '; };
        while (!value.isEmpty() && trimmed(value.front()))
            value.remove(0, 1);
        while (!value.isEmpty() && trimmed(value.back()))
            value.chop(1);
        if (key == QLatin1String("CF_ACCESS_CLIENT_ID"))
            keys.id = value;
        else if (key == QLatin1String("CF_ACCESS_CLIENT_SECRET"))
            keys.secret = value;
    }
    return keys;
}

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
    const bool headers = !found.id.isEmpty() && !found.secret.isEmpty();
    QString text = QStringLiteral("url = ") + quoted(url) + QStringLiteral("\nfail\nsilent\nshow-error\n");
    if (!headers)
        text += QStringLiteral("location\n");
    text += QStringLiteral("retry = 3\nconnect-timeout = 15\n");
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

bool copyLocal(const QString &from, const QString &to)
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
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (Posix::writeAll(out, buffer, size_t(n)) != 0) {
            ok = false;
            break;
        }
    }
    ::close(in);
    if (::close(out) != 0)
        ok = false;
    if (!ok)
        QFile::remove(to);
    return ok;
}

bool fetchWithCurl(QString url, const QString &to)
{
    const int created = createOwnerOnly(to);
    if (created < 0)
        return false;
    ::close(created);
    bool keys = true;
    for (int hop = 0; hop <= maxRedirects; ++hop) {
        const Config c = config(url, to, keys);
        const VLRun::Out out = VLRun::run(ToolTable::path(QStringLiteral("/usr/bin/curl")),
            { QStringLiteral("-K"), QStringLiteral("-") }, c.text, fetchSeconds);
        if (out.code != 0)
            break;
        static const QRegularExpression status(QStringLiteral("(?:^|\\n)([0-9]{3}) ([^\\n]*)\\n?$"));
        const QRegularExpressionMatch m = status.match(out.text);
        const int code = m.hasMatch() ? m.captured(1).toInt() : 200;
        if (code < 300 || code >= 400)
            return true;
        // curl stops at a redirect only where it was told not to follow one: with the headers.
        if (!c.headers)
            break;
        const std::optional<VLUpdater::Hop> next = VLUpdater::redirect(url, m.captured(2).trimmed());
        if (!next)
            break;
        url = next->url;
        keys = next->keys;
    }
    QFile::remove(to);
    return false;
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
    const QUrl to = from.resolved(QUrl(location));
    if (location.isEmpty() || !from.isValid() || !to.isValid() || to.scheme() != QLatin1String("https")
        || to.host().isEmpty())
        return std::nullopt;
    const bool sameHost
        = from.scheme() == QLatin1String("https") && to.host() == from.host() && to.port(443) == from.port(443);
    return Hop { to.toString(QUrl::FullyEncoded), sameHost };
}

bool fetch(const QString &name, const QString &to, const QString &base)
{
    const QString address = base.endsWith(QLatin1Char('/')) ? QString(base + name) : QString(base + u'/' + name);
    if (address.startsWith(QLatin1String("file://")))
        return copyLocal(address.mid(7), to);
    return fetchWithCurl(address, to);
}

std::optional<VLRelease> latest(const QString &base)
{
    const QString path = QDir::tempPath() + QStringLiteral("/velmora-latest-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json");
    std::optional<VLRelease> release;
    if (fetch(QStringLiteral("latest.json"), path, base)) {
        if (const std::optional<QByteArray> bytes = SettingsFile::read(path)) {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
            if (error.error == QJsonParseError::NoError && document.isObject())
                release = VLRelease::fromJson(document.object());
        }
    }
    QFile::remove(path);
    return release;
}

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
        if (file.app.isEmpty() || file.app.contains(QLatin1Char('/')) || file.app == QLatin1String(".")
            || file.app == QLatin1String(".."))
            continue;
        if (const std::optional<VLModule> module = VLModule::find(file.id)) {
            if (!module->roles.contains(settings.role) || settings.disabled.contains(module->id))
                continue;
        }
        const std::optional<Installed> current = installed(file.app, dirs);
        if (!current) {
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
