// A stand-in app for the two-copies test: it describes its bundle, makes itself findable, runs
// the single-instance guard for "airdrop" and then waits, telling on standard output when it
// runs and when a later copy asks it to come forward. It may be told to run short of
// descriptors.
#include "Velmora/core/SingleInstance.h"
#include "platform/Bundle.h"
#include "platform/RunningApps.h"
#include "platform/UserDefaults.h"
#include "support/ProbeSay.h"

#include <QCoreApplication>
#include <QDir>

#include <sys/resource.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Bundle bundle;
    bundle.identifier = qEnvironmentVariable("PROBE_BUNDLE", QStringLiteral("app.orlin.parcelo"));
    Bundle::setMain(bundle);

    RunningApps &apps = RunningApps::shared();
    QObject::connect(&apps, &RunningApps::activateRequested, &app, [] { say("activate"); });
    const bool announced = apps.announce(bundle.identifier);

    // PROBE_WRITE=v: a preference written just before the guard, which a second copy leaves by
    // ending the process at once.
    if (const QString value = qEnvironmentVariable("PROBE_WRITE"); !value.isEmpty()) {
        UserDefaults::setStandardDomain(bundle.identifier);
        UserDefaults::standard().set(QStringLiteral("probe.written"), value);
    }

    VLSingleInstance::enforce(QStringLiteral("airdrop"), true);

    // PROBE_SPARE_FILES=n: only n more descriptors may be opened from here on.
    if (const int spare = qEnvironmentVariableIntValue("PROBE_SPARE_FILES"); spare > 0) {
        const auto open = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::NoDotAndDotDot).size();
        const rlimit limit { rlim_t(open + spare), rlim_t(open + spare) };
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    say("running " + QByteArray::number(QCoreApplication::applicationPid()) + (announced ? " announced" : ""));
    return app.exec();
}
