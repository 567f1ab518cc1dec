/*
 * Runs the file agent's server until SIGTERM or SIGINT arrives, then stops it and exits with 0.
 * The handler only writes a byte into quitPipe while main sleeps reading the other end, so the
 * stopping is done in ordinary code. A VLFilesError or VLSystemFileError is logged and gives exit
 * code 1.
 */
#include "Velmora/access/agent/Agent.h"
#include "Velmora/access/agent/AgentServer.h"
#include "Velmora/access/agent/FileEntry.h"

#include <QCoreApplication>
#include <QMutex>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace {

int quitPipe[2] = { -1, -1 };

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(quitPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Lines go to standard error, which the launch agent sends to the agent's log file.
    static QMutex logLock;
    auto log = [](const QString &line) {
        QMutexLocker locker(&logLock);
        std::fprintf(stderr, "%s\n", line.toUtf8().constData());
        std::fflush(stderr);
    };
    try {
        VLAgentServer server(VLAgent::socketPath(), VLAgent::ensureKey(), VLAgent::home(), log);
        server.start();
        // The pipe has to exist before the handlers are installed, since onSignal writes to it.
        if (::pipe(quitPipe) == 0) {
            std::signal(SIGTERM, onSignal);
            std::signal(SIGINT, onSignal);
            char byte;
            // The signal itself can interrupt the read; the retry then finds the byte.
            while (::read(quitPipe[0], &byte, 1) < 0 && errno == EINTR) { }
        } else {
            for (;;)
                ::pause();
        }
        server.stop();
    } catch (const VLFilesError &error) {
        log(error.errorDescription());
        return 1;
    } catch (const VLSystemFileError &error) {
        log(error.description());
        return 1;
    }
    return 0;
}
