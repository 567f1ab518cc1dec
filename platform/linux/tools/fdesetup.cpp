// Stand-in for the system's `fdesetup`, for the one form the suite uses: `fdesetup status` prints
// "FileVault is On." when the home folder's file system lies on an encrypted disk and "FileVault is
// Off." otherwise, with status 0; any other command line prints a usage line, status 2. Linux has
// no FileVault; the nearest thing is a dm-crypt mapping under the home folder's file system,
// found by walking the block device's slaves in /sys (so a volume group on an encrypted
// partition counts too). VL_FDESETUP_ROOT, when set, names a folder that stands for / where the
// tool reads the system's files (/sys, /proc/self/mountinfo, /dev), so that tests can give it an
// encrypted or a plain disk.
#include "platform/Home.h"
#include "platform/SettingsFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

constexpr int deepest = 16; // a chain of mappings is never this deep; a loop in /sys cannot hang us

// Where a system file is read: under VL_FDESETUP_ROOT when that is set, else at its own path.
QString system(const QString &path)
{
    static const QString root = qEnvironmentVariable("VL_FDESETUP_ROOT");
    return root + path;
}

// A small system file, through the checks for files from outside: a FIFO or a device put in
// its place under the root is not read.
QByteArray readSmall(const QString &path)
{
    return SettingsFile::readPrefix(path, 4096).value_or(QByteArray()).trimmed();
}

// `device` is a block device's folder in /sys (/sys/dev/block/MAJ:MIN or a slave link).
bool encrypted(const QString &device, int depth)
{
    if (depth > deepest)
        return false;
    if (readSmall(device + QStringLiteral("/dm/uuid")).startsWith("CRYPT-"))
        return true;
    const QDir slaves(device + QStringLiteral("/slaves"));
    for (const QString &slave : slaves.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        if (encrypted(slaves.filePath(slave), depth + 1))
            return true;
    }
    return false;
}

QString sysBlock(dev_t device)
{
    return system(QStringLiteral("/sys/dev/block/%1:%2").arg(major(device)).arg(minor(device)));
}

// mountinfo writes a space, tab, newline or backslash in a path as a three-digit octal escape.
QByteArray unescape(const QByteArray &field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += char(code);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// The device named as the source of the mount that holds `path`, for file systems whose own
// device number is no block device (btrfs and the like); 0 when there is none.
dev_t mountSource(const QString &path)
{
    const std::optional<QByteArray> mounts
        = SettingsFile::read(system(QStringLiteral("/proc/self/mountinfo")), 1024 * 1024);
    if (!mounts)
        return 0;
    const QByteArray target = QFile::encodeName(path);
    qsizetype best = -1;
    QByteArray source;
    for (const QByteArray &line : mounts->split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 5 || dash < 0 || dash + 2 >= fields.size())
            continue;
        const QByteArray point = unescape(fields[4]);
        const bool holds = target == point || point == "/"
            || (target.startsWith(point) && target.size() > point.size() && target[point.size()] == '/');
        // The last of equally long mount points is the one on top.
        if (holds && point.size() >= best) {
            best = point.size();
            source = unescape(fields[dash + 2]);
        }
    }
    struct stat info {
    };
    if (!source.startsWith("/dev/")
        || ::stat(QFile::encodeName(system(QFile::decodeName(source))).constData(), &info) != 0
        || !S_ISBLK(info.st_mode))
        return 0;
    return info.st_rdev;
}

bool homeEncrypted()
{
    const QString home = QFileInfo(Home::environment()).canonicalFilePath();
    struct stat info {
    };
    if (home.isEmpty() || ::stat(QFile::encodeName(home).constData(), &info) != 0)
        return false;
    if (QFileInfo::exists(sysBlock(info.st_dev)))
        return encrypted(sysBlock(info.st_dev), 0);
    const dev_t source = mountSource(home);
    return source != 0 && encrypted(sysBlock(source), 0);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 || std::strcmp(argv[1], "status") != 0) {
        std::fputs("Usage: fdesetup status\n", stderr);
        return 2;
    }
    std::puts(homeEncrypted() ? "FileVault is On." : "FileVault is Off.");
    return 0;
}
