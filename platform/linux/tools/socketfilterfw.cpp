// Stand-in for the application firewall's tool: `--getblockall` prints the real tool's sentence
// for the "block all incoming connections" state, `--setblockall on|off` changes it. The state is
// the firewall's global state (0 off, 1 on, 2 blocking all) in its preference file under HOME.
#include "platform/UserDefaults.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

const QString domain = QStringLiteral("/Library/Preferences/com.apple.alf");
const QString key = QStringLiteral("globalstate");
constexpr qint64 blockAll = 2;

void printBlockAll(bool on)
{
    std::fputs(
        on ? "Firewall has block all state set to enabled.\n" : "Firewall has block all state set to disabled.\n",
        stdout);
}

[[noreturn]] void usage()
{
    std::fputs(
        "usage: /usr/libexec/ApplicationFirewall/socketfilterfw [--getblockall] [--setblockall on | off]\n", stderr);
    std::exit(1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    UserDefaults store(domain);
    const qint64 state = store.integer(key).value_or(0);
    if (args == QStringList { QStringLiteral("--getblockall") }) {
        printBlockAll(state == blockAll);
        return 0;
    }
    if (args.size() == 2 && args.at(0) == QLatin1String("--setblockall")) {
        const QString value = args.at(1).toLower();
        if (value != QLatin1String("on") && value != QLatin1String("off"))
            usage();
        const bool on = value == QLatin1String("on");
        // Turning block-all off leaves the firewall on.
        if (!store.set(key, on ? blockAll : qint64(1)) || !store.synchronize()) {
            std::fputs(
                ("Could not change the block all state: cannot write " + store.path() + '\n').toUtf8().constData(),
                stderr);
            return 1;
        }
        printBlockAll(on);
        return 0;
    }
    usage();
}
