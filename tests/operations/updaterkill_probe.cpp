// The update that the kill test ends: it says "ready" on standard output, waits for "go" on
// standard input, then runs a whole update from ORLIN_GET. The owner's public key comes in
// PROBE_OWNER_KEY (hexadecimal) and PROBE_TOOL stands in for pgrep and pkill. Exit status 0 when
// the app was updated.
#include "Velmora/operations/Updater.h"
#include "platform/ToolTable.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ToolTable::setForTesting(QStringLiteral("/usr/bin/pgrep"), qEnvironmentVariable("PROBE_TOOL"));
    ToolTable::setForTesting(QStringLiteral("/usr/bin/pkill"), qEnvironmentVariable("PROBE_TOOL"));
    VLUpdater::setOwnerKeyForTesting(QByteArray::fromHex(qgetenv("PROBE_OWNER_KEY")));
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    char line[8];
    if (!std::fgets(line, sizeof line, stdin) || std::strcmp(line, "go\n") != 0)
        return 2;
    const QList<QPair<QString, VLUpdater::Outcome>> rows = VLUpdater::run(VLUpdater::base(), false);
    return rows.size() == 1 && rows.value(0).second.kind == VLUpdater::Outcome::Kind::updated ? 0 : 1;
}
