// Stand-in for the system's `lsof`, for the one form the suite uses: `lsof -nP -iTCP -sTCP:LISTEN`
// lists the listening TCP sockets of /proc/net/tcp and /proc/net/tcp6, one a line under lsof's
// header, with the address in lsof's NAME form: "*:4747" for any address, "127.0.0.1:4747",
// "[::1]:4747". Unlike lsof run without root it lists every user's sockets, naming the process
// that holds one where /proc lets it see that. As lsof does, it prints nothing and exits with
// status 1 when nothing listens; another command line prints a usage line, status 1.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

namespace {

constexpr char listenState[] = "0A";

struct Holder {
    QByteArray command;
    QByteArray pid;
    QByteArray fd;
};

QByteArray readSmall(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(4096).trimmed();
}

// Every process's descriptors that are sockets, by the socket's inode.
QHash<QByteArray, QList<Holder>> holders()
{
    QHash<QByteArray, QList<Holder>> out;
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : processes) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QString fds = QStringLiteral("/proc/") + pid + QStringLiteral("/fd");
        const QStringList entries = QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        QByteArray command;
        for (const QString &fd : entries) {
            char target[64] = {};
            const QByteArray link = QFile::encodeName(fds + QLatin1Char('/') + fd);
            const ssize_t size = ::readlink(link.constData(), target, sizeof target - 1);
            if (size <= 0 || std::strncmp(target, "socket:[", 8) != 0)
                continue;
            const QByteArray inode = QByteArray(target + 8, size - 8).chopped(1);
            if (command.isEmpty())
                command = readSmall(QStringLiteral("/proc/") + pid + QStringLiteral("/comm")).replace(' ', '_');
            out[inode] << Holder { command, pid.toLatin1(), fd.toLatin1() + 'u' };
        }
    }
    return out;
}

QByteArray userName(const QByteArray &uid)
{
    bool ok = false;
    const uint id = uid.toUInt(&ok);
    if (!ok)
        return uid;
    const passwd *entry = ::getpwuid(id);
    return entry ? QByteArray(entry->pw_name) : uid;
}

// The kernel writes each 32-bit word of an address as a hex number in the machine's own byte
// order; copying the numbers back into memory gives the address's bytes.
QByteArray address(const QByteArray &hex, bool six)
{
    unsigned char bytes[16] = {};
    const int words = six ? 4 : 1;
    if (hex.size() != words * 8)
        return {};
    for (int i = 0; i < words; ++i) {
        bool ok = false;
        const quint32 word = hex.mid(i * 8, 8).toUInt(&ok, 16);
        if (!ok)
            return {};
        std::memcpy(bytes + i * 4, &word, 4);
    }
    static const unsigned char zero[16] = {};
    if (std::memcmp(bytes, zero, words * 4) == 0)
        return "*";
    char text[INET6_ADDRSTRLEN] = {};
    if (!::inet_ntop(six ? AF_INET6 : AF_INET, bytes, text, sizeof text))
        return {};
    return six ? '[' + QByteArray(text) + ']' : QByteArray(text);
}

void list(const char *table, bool six, const QHash<QByteArray, QList<Holder>> &owners, bool &printed)
{
    QFile file(QString::fromLatin1(table));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 10 || fields[3] != listenState)
            continue;
        const QList<QByteArray> local = fields[1].split(':');
        bool ok = false;
        const uint port = local.value(1).toUInt(&ok, 16);
        const QByteArray host = address(local.value(0), six);
        if (!ok || host.isEmpty())
            continue;
        const QByteArray name = host + ':' + QByteArray::number(port);
        const QByteArray &inode = fields[9];
        const QByteArray user = userName(fields[7]);
        QList<Holder> held = owners.value(inode);
        if (held.isEmpty())
            held << Holder { "?", "?", "?" };
        for (const Holder &holder : held) {
            if (!printed)
                std::printf("COMMAND     PID     USER   FD   TYPE   DEVICE SIZE/OFF NODE NAME\n");
            printed = true;
            std::printf("%-9s %7s %8s %4s %6s %8s %8s %4s %s (LISTEN)\n", holder.command.constData(),
                holder.pid.constData(), user.constData(), holder.fd.constData(), six ? "IPv6" : "IPv4",
                inode.constData(), "0t0", "TCP", name.constData());
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4 || std::strcmp(argv[1], "-nP") != 0 || std::strcmp(argv[2], "-iTCP") != 0
        || std::strcmp(argv[3], "-sTCP:LISTEN") != 0) {
        std::fputs("usage: lsof -nP -iTCP -sTCP:LISTEN\n", stderr);
        return 1;
    }
    const QHash<QByteArray, QList<Holder>> owners = holders();
    bool printed = false;
    list("/proc/net/tcp", false, owners, printed);
    list("/proc/net/tcp6", true, owners, printed);
    return printed ? 0 : 1;
}
