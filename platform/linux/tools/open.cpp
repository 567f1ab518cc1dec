// Stand-in for the system's `open`, for the form the suite uses: `open [-g] [-j] -a APP` starts an
// application bundle (a path, or a name looked up in the home's and the system's Applications
// folders). The bundle's program is Contents/MacOS/ + the CFBundleExecutable of its
// Contents/Info.plist; it is started detached, in a session of its own, with its standard streams
// on the null device, and this tool returns at once. -g (stay in the background) and -j (start
// hidden) are taken and mean nothing here. Status 1 with one line when the app cannot be found or
// started.
#include "platform/Home.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>

namespace {

int fail(const QString &message)
{
    std::fputs((message + QLatin1Char('\n')).toUtf8().constData(), stderr);
    return 1;
}

QString findApp(const QString &app)
{
    if (app.contains(QLatin1Char('/')))
        return QFileInfo(app).isDir() ? app : QString();
    const QString bundle = app.endsWith(QLatin1String(".app")) ? app : app + QStringLiteral(".app");
    for (const QString &folder :
        QStringList { Home::environment() + QStringLiteral("/Applications/"), QStringLiteral("/Applications/") }) {
        if (QFileInfo(folder + bundle).isDir())
            return folder + bundle;
    }
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString name;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("-g") || arg == QLatin1String("-j"))
            continue;
        if (arg == QLatin1String("-a") && i + 1 < args.size() && name.isEmpty()) {
            name = args.at(++i);
            continue;
        }
        return fail(QStringLiteral("Usage: open [-g] [-j] -a <application>"));
    }
    if (name.isEmpty())
        return fail(QStringLiteral("Usage: open [-g] [-j] -a <application>"));

    const QString bundle = findApp(name);
    if (bundle.isEmpty())
        return fail(QStringLiteral("Unable to find application named '%1'").arg(name));
    const std::optional<QVariantMap> info = UserDefaults::readFile(bundle + QStringLiteral("/Contents/Info.plist"));
    const QString executable = info ? info->value(QStringLiteral("CFBundleExecutable")).toString() : QString();
    // The program must lie in the bundle's own MacOS folder: a name with a slash or a dot-dot
    // would reach out of it.
    if (executable.isEmpty() || executable.contains(QLatin1Char('/')) || executable == QLatin1String(".")
        || executable == QLatin1String(".."))
        return fail(QStringLiteral("The application %1 has no program to start.").arg(bundle));
    const QString program = bundle + QStringLiteral("/Contents/MacOS/") + executable;
    const QFileInfo file(program);
    if (!file.isFile() || !file.isExecutable())
        return fail(QStringLiteral("The application %1 cannot be opened: %2 is missing or not executable.")
                        .arg(bundle, program));

    QProcess process;
    process.setProgram(program);
    process.setWorkingDirectory(QStringLiteral("/"));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached())
        return fail(QStringLiteral("The application %1 cannot be opened: %2").arg(bundle, process.errorString()));
    return 0;
}
