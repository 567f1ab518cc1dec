#include "Velmora/operations/VelmoraDoctor.h"

#include "Velmora/access/agent/Agent.h"
#include "Velmora/core/Run.h"
#include "Velmora/core/Secrets.h"
#include "Velmora/core/VelmoraHub.h"
#include "platform/SettingsFile.h"
#include "platform/ToolTable.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr double toolLimit = 10;
constexpr double pingLimit = 2;
// The knowledge records are read at the size the knowledge index allows.
constexpr qint64 recordsCap = 64 * 1024 * 1024;
constexpr mode_t groupOrOthers = 077;

VLRun::Out runTool(const QString &systemPath, const QStringList &arguments)
{
    return VLRun::run(ToolTable::path(systemPath), arguments, std::nullopt, toolLimit);
}

// A tool that did not start, or was stopped before it finished, tells nothing: its output (or the
// runner's own words about the failure) is never searched.
bool ran(const VLRun::Out &out)
{
    return out.started && !out.timedOut;
}

bool says(const VLRun::Out &out, const QString &words)
{
    return ran(out) && out.text.contains(words);
}

// lsof's NAME of a listener: "*:4747", "127.0.0.1:4747", "[::1]:4747", followed by "(LISTEN)".
// A line that mentions one of the suite's ports is kept; a kept listener on one of those ports is
// local only on a loopback address, and a kept line whose listener cannot be read is not trusted.
bool onlyLocalListeners(const VLRun::Out &out)
{
    if (!ran(out))
        return false;
    static const QStringList ports { QStringLiteral("4747"), QStringLiteral("4949") };
    const QStringList lines = out.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (!line.contains(QLatin1String(":4747")) && !line.contains(QLatin1String(":4949")))
            continue;
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const qsizetype state = fields.indexOf(QStringLiteral("(LISTEN)"));
        const QString name = state > 0 ? fields[state - 1] : fields.last();
        const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
        bool numeric = false;
        name.mid(colon + 1).toUShort(&numeric);
        if (colon <= 0 || !numeric)
            return false;
        if (!ports.contains(name.mid(colon + 1)))
            continue; // another port that merely looks alike, such as 47470
        const QString host = name.left(colon);
        if (host != QLatin1String("127.0.0.1") && host != QLatin1String("[::1]"))
            return false;
    }
    return true;
}

// The mode of the item itself (a link is not followed), when it can be read.
std::optional<mode_t> modeAt(int folder, const QByteArray &relative)
{
    struct stat info {
    };
    if (::fstatat(folder, relative.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return info.st_mode;
}

VLVelmoraDoctor::Line agentLine(const VLAgent::Status &status)
{
    if (!status.installed)
        return { true, QStringLiteral("Агент среды не поставлен (защищённые папки программы не трогают)") };
    if (!status.running)
        return { false, QStringLiteral("Агент среды не отвечает") };
    if (status.fullDisk)
        return { true, QStringLiteral("Агент среды работает, «Полный доступ к диску» есть") };
    return { false, QStringLiteral("Агенту среды не дан «Полный доступ к диску»") };
}

} // namespace

namespace VLVelmoraDoctor {

QStringList openSecrets(const QString &config)
{
    QStringList open;
    const int folder = ::open(QFile::encodeName(config).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return open;
    // The listing and every look-up go through the one folder that was opened.
    const int listing = ::dup(folder);
    DIR *stream = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!stream) {
        if (listing >= 0)
            ::close(listing);
        ::close(folder);
        return open;
    }
    while (const dirent *entry = ::readdir(stream)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const std::optional<mode_t> mode = modeAt(folder, name + "/.env.local");
        if (mode && (*mode & groupOrOthers) != 0)
            open << config + QLatin1Char('/') + QFile::decodeName(name) + QStringLiteral("/.env.local");
    }
    ::closedir(stream);
    ::close(folder);
    return open;
}

QList<Line> run()
{
    QList<Line> lines;
    lines << Line { says(runTool(QStringLiteral("/usr/bin/csrutil"), { QStringLiteral("status") }),
                        QStringLiteral("enabled")),
        QStringLiteral("Защита системы (SIP)") };
    lines << Line { says(runTool(QStringLiteral("/usr/sbin/spctl"), { QStringLiteral("--status") }),
                        QStringLiteral("enabled")),
        QStringLiteral("Gatekeeper") };
    lines << Line { says(runTool(QStringLiteral("/usr/bin/fdesetup"), { QStringLiteral("status") }),
                        QStringLiteral("FileVault is On")),
        QStringLiteral("FileVault (шифрование диска)") };

    const QStringList open = openSecrets(VLHub::home() + QStringLiteral("/.config"));
    lines << (open.isEmpty() ? Line { true, QStringLiteral("Файлы ключей закрыты (600)") }
                             : Line { false,
                                 QStringLiteral("Открыты для других: ") + QString::number(open.size())
                                     + QStringLiteral(" файл(ов) ключей") });

    lines << Line { onlyLocalListeners(runTool(QStringLiteral("/usr/sbin/lsof"),
                        { QStringLiteral("-nP"), QStringLiteral("-iTCP"), QStringLiteral("-sTCP:LISTEN") })),
        QStringLiteral("RUV и Ardos слушают только этот Мак") };

    const QString records
        = QString::fromUtf8(SettingsFile::read(VLHub::recordsFile(), recordsCap).value_or(QByteArray()));
    lines << Line { !VLHub::looksSecret(records), QStringLiteral("В общих знаниях нет ключей") };

    if (const std::optional<mode_t> mode = modeAt(AT_FDCWD, QFile::encodeName(VLAgent::keyPath()))) {
        lines << ((*mode & groupOrOthers) == 0 ? Line { true, QStringLiteral("Ключ агента среды закрыт (600)") }
                                               : Line { false, QStringLiteral("Ключ агента среды открыт для других") });
    }

    lines << agentLine(VLAgent::ping(pingLimit));
    return lines;
}

} // namespace VLVelmoraDoctor
