// Stand-in for the system's `sysctl`, for the one name the suite reads: `sysctl [-n] kern.boottime`
// prints an identity of the current boot, which here is the kernel's boot id (it changes with
// every boot). Other names are unknown, as the real tool says of a name it does not have.
#include <QByteArray>
#include <QFile>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    bool valueOnly = false;
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "-n") == 0) {
        valueOnly = true;
        first = 2;
    }
    if (argc - first != 1) {
        std::fputs("usage: sysctl [-n] name\n", stderr);
        return 1;
    }
    const QByteArray name(argv[first]);
    if (name != "kern.boottime") {
        std::fprintf(stderr, "sysctl: unknown oid '%s'\n", name.constData());
        return 1;
    }
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    QByteArray id;
    if (file.open(QIODevice::ReadOnly))
        id = file.read(256).trimmed();
    if (id.isEmpty()) {
        std::fputs("sysctl: kern.boottime: the boot identity cannot be read\n", stderr);
        return 1;
    }
    if (valueOnly)
        std::printf("%s\n", id.constData());
    else
        std::printf("kern.boottime: %s\n", id.constData());
    return 0;
}
