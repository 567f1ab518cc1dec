// Stand-in for the system's `pgrep`, for the one form the suite uses: `pgrep -x NAME` lists the
// ids of the processes whose name is exactly NAME, one a line; status 0 when there is one, 1 when
// there is none, 2 for a command line it does not take. The kernel keeps only the first 15 bytes
// of a process name, so a longer NAME is matched against the program file name of the process's
// first argument as well.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

constexpr qsizetype kernelNameBytes = 15;

QByteArray readSmall(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(4096);
}

bool matches(const QString &process, const QByteArray &name)
{
    QByteArray comm = readSmall(process + QStringLiteral("/comm"));
    if (comm.endsWith('\n'))
        comm.chop(1);
    if (name.size() <= kernelNameBytes)
        return comm == name;
    if (comm != name.left(kernelNameBytes))
        return false;
    const QByteArray cmdline = readSmall(process + QStringLiteral("/cmdline"));
    const QByteArray first = cmdline.left(cmdline.indexOf('\0'));
    return first.mid(first.lastIndexOf('/') + 1) == name;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 || std::strcmp(argv[1], "-x") != 0 || argv[2][0] == '\0') {
        std::fputs("usage: pgrep -x pattern\n", stderr);
        return 2;
    }
    const QByteArray name(argv[2]);
    const QString self = QString::number(getpid());
    bool found = false;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        entry.toLongLong(&numeric);
        if (!numeric || entry == self)
            continue;
        if (matches(QStringLiteral("/proc/") + entry, name)) {
            std::printf("%s\n", entry.toLatin1().constData());
            found = true;
        }
    }
    return found ? 0 : 1;
}
