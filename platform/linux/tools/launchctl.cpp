// Stand-in for the system's `launchctl` in the per-user domain, for the suite's launch agents:
//   bootstrap gui/UID PLIST | bootout gui/UID/LABEL | print gui/UID/LABEL | kickstart [-k] gui/UID/LABEL
// The job is read from the launch agent's property list (Label, ProgramArguments, RunAtLoad,
// KeepAlive, ThrottleInterval, StandardOutPath, StandardErrorPath). With a user session of
// systemd it becomes the user unit LABEL.service (restarted always, after the throttle interval);
// without one (containers, CI) the program is started detached in a session of its own and its
// process number is kept in a file; nothing restarts it there when it ends. What is loaded is kept
// under HOME/.standin/launchd. Messages and exit statuses follow the real tool.
#include "platform/Home.h"
#include "platform/PrivateFolder.h"
#include "platform/SettingsFile.h"
#include "platform/linux/PlistCoding.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int notFound = 113; // what the real tool returns for a service it does not know

void err(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stderr);
}

void out(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
}

// Prints and also hands back the exit status, so that a caller can end with `return usage()`.
int usage()
{
    err(QStringLiteral("Usage: launchctl <subcommand> ... | help [subcommand]\n"
                       "Subcommands: bootstrap, bootout, print, kickstart\n"));
    return 64;
}

// One loaded job, as the property list described it.
struct Job {
    QString label;
    QStringList arguments;
    QString plist;
    QString stdoutPath;
    QString stderrPath;
    bool runAtLoad = false;
    bool keepAlive = false;
    // Seconds between restarts. It reaches systemd as RestartSec when keepAlive is set; the
    // detached way has no use for it.
    int throttle = 10;
    // Settled once in bootstrap and saved with the job, so that later commands handle it the way
    // it was loaded, even if a systemd session has come or gone since.
    bool systemd = false;

    // The keys must stay the same as those fromJson reads, since this object is all that a later
    // run of the tool knows of the job.
    QJsonObject json() const
    {
        return { { "label", label }, { "arguments", QJsonArray::fromStringList(arguments) }, { "plist", plist },
            { "stdout", stdoutPath }, { "stderr", stderrPath }, { "runAtLoad", runAtLoad }, { "keepAlive", keepAlive },
            { "throttle", throttle }, { "systemd", systemd } };
    }
    // Gives nothing without a label or arguments, so a damaged file, which parses to an empty
    // object, counts as no job. Callers rely on this when they take the first argument without
    // looking.
    static std::optional<Job> fromJson(const QJsonObject &o)
    {
        Job job;
        job.label = o.value(QLatin1String("label")).toString();
        for (const QJsonValue &v : o.value(QLatin1String("arguments")).toArray())
            job.arguments << v.toString();
        if (job.label.isEmpty() || job.arguments.isEmpty())
            return std::nullopt;
        job.plist = o.value(QLatin1String("plist")).toString();
        job.stdoutPath = o.value(QLatin1String("stdout")).toString();
        job.stderrPath = o.value(QLatin1String("stderr")).toString();
        job.runAtLoad = o.value(QLatin1String("runAtLoad")).toBool();
        job.keepAlive = o.value(QLatin1String("keepAlive")).toBool();
        // A missing value gives 10, -5 gives 0 and 100000 gives 86400, so a file edited by hand
        // stays within the range bootstrap allows.
        job.throttle = qBound(0, o.value(QLatin1String("throttle")).toInt(10), 86400);
        job.systemd = o.value(QLatin1String("systemd")).toBool();
        return job;
    }
};

QString stateFolder()
{
    return Home::environment() + QStringLiteral("/.standin/launchd");
}

// Labels name files here: only the characters a reverse-domain label uses.
bool validLabel(const QString &label)
{
    // Refusing a leading dot rules out "." and ".." as well as hidden files; with no slash allowed
    // below, the label stays a single name inside the state folder.
    if (label.isEmpty() || label.size() > 200 || label.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : label) {
        // isLetterOrNumber accepts letters of all scripts, so the limit of 128 narrows it to
        // ASCII: "é" is a letter but is refused.
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char('-')
            && c != QLatin1Char('_'))
            return false;
    }
    return true;
}

// This file is the record that a job is loaded: bootstrap writes it and bootout removes it. The
// label goes into the path as it is, so it must have passed validLabel first.
QString jobFile(const QString &label)
{
    return stateFolder() + QLatin1Char('/') + label + QStringLiteral(".json");
}

QString pidFile(const QString &label)
{
    return stateFolder() + QLatin1Char('/') + label + QStringLiteral(".pid");
}

// A file that is absent, unreadable or damaged gives the same answer: the job is not loaded.
std::optional<Job> loaded(const QString &label)
{
    const std::optional<QByteArray> bytes = SettingsFile::read(jobFile(label));
    if (!bytes)
        return std::nullopt;
    return Job::fromJson(QJsonDocument::fromJson(*bytes).object());
}

// QSaveFile writes to a temporary file and puts it in place at commit, so a failure part way
// leaves an earlier file as it was, and a reader does not meet half a job.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

QString domain()
{
    return QStringLiteral("gui/") + QString::number(::getuid());
}

// "gui/UID/LABEL" of this user: the label.
std::optional<QString> serviceLabel(const QString &target)
{
    // The closing slash is part of the comparison: for user 501, "gui/501/a.b" gives "a.b", while
    // "gui/5010/a.b" does not match.
    const QString prefix = domain() + QLatin1Char('/');
    if (!target.startsWith(prefix))
        return std::nullopt;
    const QString label = target.mid(prefix.size());
    if (!validLabel(label))
        return std::nullopt;
    return label;
}

int noService(const QString &label)
{
    err(QStringLiteral("Bad request.\nCould not find service \"%1\" in domain for user gui: %2\n")
            .arg(label)
            .arg(::getuid()));
    return notFound;
}

// --- systemd user units ----------------------------------------------------------------------

struct Ran {
    // Stays -1 when systemctl could not be started, took too long or crashed, so callers need only
    // compare with 0.
    int code = -1;
    QString text;
};

// Runs one command against the user's own manager and waits for it, up to 5 seconds for the start
// and 20 for the end. Output and error text come back merged.
Ran systemctl(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // With an empty input the command cannot sit waiting for an answer from the terminal.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral("systemctl"), QStringList { QStringLiteral("--user") } + arguments);
    if (!process.waitForStarted(5000))
        return {};
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    const QString text = QString::fromUtf8(process.readAll());
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, text };
}

// The command needs an answer from the user's manager, so it fails both where systemctl is not
// installed and where it is but no user session runs.
bool userSystemd()
{
    return systemctl({ QStringLiteral("show-environment") }).code == 0;
}

QString unitName(const QString &label)
{
    return label + QStringLiteral(".service");
}

QString unitFile(const QString &label)
{
    // An empty variable counts as unset, as the XDG rules have it.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = Home::environment() + QStringLiteral("/.config");
    return config + QStringLiteral("/systemd/user/") + unitName(label);
}

// One word of a unit file's command line: quoted, with systemd's specifiers and variables escaped.
QString unitWord(QString word)
{
    // Backslashes go first, because the next step adds some of its own: a"b becomes a\"b, and
    // doubling backslashes after that would undo the escape. Likewise 50% becomes 50%% and $HOME
    // becomes $$HOME, so the program gets the text as the property list had it.
    word.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""))
        .replace(QLatin1Char('%'), QStringLiteral("%%"))
        .replace(QLatin1Char('$'), QStringLiteral("$$"));
    return QLatin1Char('"') + word + QLatin1Char('"');
}

// Only the percent sign is doubled here: the path is not quoted, as it takes up the rest of its
// line.
QString unitPath(QString path)
{
    return path.replace(QLatin1Char('%'), QStringLiteral("%%"));
}

// Builds the text of the unit file. Words and paths must hold no newline, which would begin a new
// setting; bootstrap checks that before it gets here.
QByteArray unit(const Job &job)
{
    QStringList words;
    for (const QString &argument : job.arguments)
        words << unitWord(argument);
    // Both places are filled in one call and the rest is appended, so a "%1" that comes from an
    // argument is not taken for a place to fill.
    QString text
        = QStringLiteral("[Unit]\nDescription=%1\n\n[Service]\nExecStart=%2\n").arg(job.label, words.join(' '));
    text += job.keepAlive ? QStringLiteral("Restart=always\nRestartSec=%1\n").arg(job.throttle)
                          : QStringLiteral("Restart=no\n");
    if (!job.stdoutPath.isEmpty())
        text += QStringLiteral("StandardOutput=append:") + unitPath(job.stdoutPath) + QLatin1Char('\n');
    if (!job.stderrPath.isEmpty())
        text += QStringLiteral("StandardError=append:") + unitPath(job.stderrPath) + QLatin1Char('\n');
    // This section is what `enable` acts on: it links the unit to default.target, and without it
    // there would be nothing to link.
    text += QStringLiteral("\n[Install]\nWantedBy=default.target\n");
    return text.toUtf8();
}

// --- detached processes ----------------------------------------------------------------------

// A process as the pid file names it: its number and when it started, in clock ticks after boot,
// so that a number the system has since given to another process is not taken for the job.
struct Started {
    pid_t pid = 0;
    qint64 since = 0;
};

// When the process started; nothing when it is gone or a zombie.
std::optional<qint64> startTime(pid_t pid)
{
    // Numbers of 0 and below would make kill address groups of processes, and 1 is the init
    // process. Signal 0 sends nothing and only asks whether the process exists and may be
    // signalled by us.
    if (pid <= 1 || ::kill(pid, 0) != 0)
        return std::nullopt;
    const std::optional<QByteArray> stat = SettingsFile::read(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat)
        return std::nullopt;
    // The command name in parentheses may hold spaces; the fields after it are plain.
    const QList<QByteArray> fields = stat->mid(stat->lastIndexOf(')') + 2).split(' ');
    // The list begins at the state, the third field of the stat line, so the start time, field 22,
    // has index 19 and at least 20 fields are needed. A zombie still answers to kill, hence the
    // look at its state.
    if (fields.size() < 20 || fields.at(0) == "Z")
        return std::nullopt;
    bool ok = false;
    const qint64 since = fields.at(19).toLongLong(&ok);
    return ok ? std::optional<qint64>(since) : std::nullopt;
}

bool alive(const Started &process)
{
    // An empty result is unequal to any number, so a process that is gone compares as not alive,
    // as does a newer process with the same number.
    return startTime(process.pid) == process.since;
}

// Reads "PID TICKS", the form start writes, such as "4321 987654". Anything else in the file, or a
// process that no longer matches, means the job is not running.
std::optional<Started> runningPid(const Job &job)
{
    const std::optional<QByteArray> bytes = SettingsFile::read(pidFile(job.label));
    if (!bytes)
        return std::nullopt;
    const QList<QByteArray> words = bytes->trimmed().split(' ');
    // Each step runs only if the one before succeeded, and `ok` carries the first failure through
    // to the test below. An empty file splits into one empty word and fails here already.
    bool ok = words.size() == 2;
    Started process;
    process.pid = ok ? pid_t(words.at(0).toInt(&ok)) : 0;
    process.since = ok ? words.at(1).toLongLong(&ok) : 0;
    if (!ok || !alive(process))
        return std::nullopt;
    return process;
}

// Meant for the child just before execv: descriptors that the tool inherited without
// close-on-exec, such as a caller's pipe, would otherwise pass on to the program and keep that
// pipe open.
void closeOtherDescriptors()
{
    const long most = ::sysconf(_SC_OPEN_MAX);
    // Begins after the three standard descriptors. A limit of 1024 closes 3 to 1023; an unknown
    // limit, or one above 65536, closes 3 to 65535.
    for (int fd = 3; fd < (most > 0 && most < 65536 ? most : 65536); ++fd)
        ::close(fd);
}

// A log that cannot be opened does not keep the job from starting: its output goes to /dev/null
// instead. The result is negative only when that fails too.
int openOutput(const QString &path)
{
    if (path.isEmpty())
        return ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    return fd >= 0 ? fd : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
}

// Starts the program in a session of its own, with no descriptor of ours, so that whoever runs
// this tool sees its output end when the tool ends. The process number of the program, or nothing.
std::optional<pid_t> startDetached(const Job &job)
{
    QList<QByteArray> words;
    for (const QString &argument : job.arguments)
        words << QFile::encodeName(argument);
    // These pointers lead into the buffers of `words`, which must therefore stay alive and
    // unchanged until execv. The closing null marks the end of the list for it.
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int output = openOutput(job.stdoutPath);
    // Equal paths share one descriptor, also when both are empty; the clean-up further down must
    // then close it only once.
    const int errors = job.stderrPath == job.stdoutPath ? output : openOutput(job.stderrPath);
    int report[2];
    if (input < 0 || output < 0 || errors < 0 || ::pipe2(report, O_CLOEXEC) != 0)
        return std::nullopt;

    // Forks twice. The middle process opens the new session, starts the program, sends its number
    // through the pipe and ends at once, so we can reap it without waiting for the program, which
    // is then no longer a descendant we have to reap.
    const pid_t middle = ::fork();
    if (middle == 0) {
        ::setsid();
        // Forking after setsid leaves the program inside the new session but not its leader, so
        // opening a terminal cannot make that its controlling terminal.
        const pid_t program = ::fork();
        if (program == 0) {
            ::dup2(input, 0);
            ::dup2(output, 1);
            ::dup2(errors, 2);
            // Must follow the dup2 calls, since it also closes the descriptors they copy from.
            closeOtherDescriptors();
            ::signal(SIGPIPE, SIG_DFL);
            ::execv(argv.front(), argv.data());
            // Reached only when execv failed. Descriptor 2 is already the job's error output, so
            // the message lands in its log. _exit leaves alone the buffers and exit handlers
            // copied from the parent.
            std::fprintf(stderr, "launchctl: cannot run %s\n", argv.front());
            ::_exit(127);
        }
        // A fork that failed sends -1, which the reader below turns into no result.
        const qint64 number = program;
        [[maybe_unused]] const ssize_t n = ::write(report[1], &number, sizeof number);
        ::_exit(program > 0 ? 0 : 1);
    }
    ::close(report[1]);
    ::close(input);
    ::close(output);
    if (errors != output)
        ::close(errors);
    if (middle < 0) {
        ::close(report[0]);
        return std::nullopt;
    }
    int status = 0;
    // Reaps the middle process, trying again when a signal interrupts the wait.
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) { }
    qint64 number = 0;
    ssize_t n;
    // Our own writing end is closed by now, so if the middle process died without writing, this
    // read comes to an end of file instead of waiting for ever.
    do {
        n = ::read(report[0], &number, sizeof number);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n != sizeof number || number <= 0)
        return std::nullopt;
    return pid_t(number);
}

// Asks with SIGTERM, waits up to 2.5 seconds (50 times 50 ms), then sends SIGKILL and waits up to
// one second more. Each check compares the start time too, so a number reused in the meantime is
// not killed. The pid file goes even when nothing was running.
void stopDetached(const Job &job)
{
    if (const std::optional<Started> process = runningPid(job)) {
        ::kill(process->pid, SIGTERM);
        for (int i = 0; i < 50 && alive(*process); ++i)
            QThread::msleep(50);
        if (alive(*process))
            ::kill(process->pid, SIGKILL);
        for (int i = 0; i < 20 && alive(*process); ++i)
            QThread::msleep(50);
    }
    QFile::remove(pidFile(job.label));
}

// Starting a job that already runs counts as success and leaves its process alone, which kickstart
// without -k depends on.
bool start(const Job &job)
{
    if (job.systemd)
        return systemctl({ QStringLiteral("start"), unitName(job.label) }).code == 0;
    if (runningPid(job))
        return true;
    const std::optional<pid_t> pid = startDetached(job);
    // The start time is saved along with the number, because the number alone could later belong
    // to another process.
    const std::optional<qint64> since = pid ? startTime(*pid) : std::nullopt;
    // A program that ended at once is not running; its log says why.
    return since && writeFile(pidFile(job.label), QByteArray::number(*pid) + ' ' + QByteArray::number(*since) + '\n');
}

// The job's process number, or nothing when it is not running; print takes the mere presence of a
// value as "running".
std::optional<qint64> runningNow(const Job &job)
{
    if (!job.systemd) {
        const std::optional<Started> process = runningPid(job);
        return process ? std::optional<qint64>(process->pid) : std::nullopt;
    }
    // Asked first because MainPID can be read for a stopped unit as well, where it is 0 and would
    // pass for a running job.
    if (systemctl({ QStringLiteral("is-active"), QStringLiteral("--quiet"), unitName(job.label) }).code != 0)
        return std::nullopt;
    const Ran pid = systemctl({ QStringLiteral("show"), QStringLiteral("-p"), QStringLiteral("MainPID"),
        QStringLiteral("--value"), unitName(job.label) });
    return pid.text.trimmed().toLongLong();
}

// --- subcommands -----------------------------------------------------------------------------

int bootstrap(const QStringList &args)
{
    if (args.size() != 2 || args.at(0) != domain())
        return usage();
    const QString plist = args.at(1);
    const std::optional<QByteArray> bytes = SettingsFile::read(plist);
    // A file that cannot be read or decoded leaves the job empty, and the label check below then
    // refuses it along with incomplete ones.
    const std::optional<QVariantMap> values = bytes ? PlistCoding::decode(*bytes) : std::nullopt;
    Job job;
    if (values) {
        job.label = values->value(QStringLiteral("Label")).toString();
        job.arguments = values->value(QStringLiteral("ProgramArguments")).toStringList();
        job.stdoutPath = values->value(QStringLiteral("StandardOutPath")).toString();
        job.stderrPath = values->value(QStringLiteral("StandardErrorPath")).toString();
        job.runAtLoad = values->value(QStringLiteral("RunAtLoad")).toBool();
        job.keepAlive = values->value(QStringLiteral("KeepAlive")).toBool();
        job.throttle = qBound(0, values->value(QStringLiteral("ThrottleInterval"), 10).toInt(), 86400);
    }
    // Made absolute because print shows it later, perhaps from another working folder.
    job.plist = QFileInfo(plist).absoluteFilePath();
    // The program needs a full path: execv does not search PATH, and a relative name would depend
    // on where the tool was called.
    bool usable
        = validLabel(job.label) && !job.arguments.isEmpty() && QFileInfo(job.arguments.constFirst()).isAbsolute();
    // A newline would break the unit file into extra lines, and a null character would cut the
    // word short once it is a C string. The two log paths are held to the same rule.
    for (const QString &word : std::as_const(job.arguments) + QStringList { job.stdoutPath, job.stderrPath })
        usable = usable && !word.contains(QLatin1Char('\n')) && !word.contains(QChar(0));
    if (!usable) {
        err(QStringLiteral("Bootstrap failed: 5: Input/output error\n"));
        return 5;
    }
    // Looked at before anything is written, so a second bootstrap leaves the loaded job and its
    // files untouched.
    if (loaded(job.label)) {
        err(QStringLiteral("Bootstrap failed: 37: Operation already in progress\n"));
        return 37;
    }
    if (!PrivateFolder::make(stateFolder())) {
        err(QStringLiteral("Bootstrap failed: 5: Input/output error\n"));
        return 5;
    }
    job.systemd = userSystemd();
    if (job.systemd) {
        const QString file = unitFile(job.label);
        QDir().mkpath(QFileInfo(file).path());
        // The order matters: systemd learns of the new file at daemon-reload, and enable then
        // works on the unit it has read. The first step that fails skips the others and takes the
        // file away again.
        if (!writeFile(file, unit(job)) || systemctl({ QStringLiteral("daemon-reload") }).code != 0
            || systemctl({ QStringLiteral("enable"), unitName(job.label) }).code != 0) {
            QFile::remove(file);
            err(QStringLiteral("Bootstrap failed: 5: Input/output error\n"));
            return 5;
        }
    }
    // Recorded before the start, so that once the program runs, bootout and print can find it.
    if (!writeFile(jobFile(job.label), QJsonDocument(job.json()).toJson(QJsonDocument::Compact))) {
        err(QStringLiteral("Bootstrap failed: 5: Input/output error\n"));
        return 5;
    }
    // The result is not used: a job whose program ends at once still counts as loaded, and print
    // shows it as not running.
    if (job.runAtLoad)
        start(job);
    return 0;
}

int bootout(const QStringList &args)
{
    if (args.size() != 1)
        return usage();
    const std::optional<QString> label = serviceLabel(args.at(0));
    // A target that is malformed or belongs to another user gets the same answer as a label that
    // is not loaded.
    const std::optional<Job> job = label ? loaded(*label) : std::nullopt;
    if (!job) {
        err(QStringLiteral("Boot-out failed: 3: No such process\n"));
        return 3;
    }
    if (job->systemd) {
        // Stops the unit and removes its links while the unit file is still there to say what they
        // are; the reload after the removal makes systemd forget it.
        systemctl({ QStringLiteral("disable"), QStringLiteral("--now"), unitName(job->label) });
        QFile::remove(unitFile(job->label));
        systemctl({ QStringLiteral("daemon-reload") });
    } else {
        stopDetached(*job);
    }
    // Goes last, so the job counts as loaded until it has been dealt with.
    QFile::remove(jobFile(job->label));
    return 0;
}

int print(const QStringList &args)
{
    if (args.size() != 1)
        return usage();
    const std::optional<QString> label = serviceLabel(args.at(0));
    // With no valid label to name, the message uses whatever follows the last slash of the target.
    if (!label)
        return noService(args.at(0).section(QLatin1Char('/'), -1));
    const std::optional<Job> job = loaded(*label);
    if (!job)
        return noService(*label);
    // Asked once and kept, so the count, the state and the pid line agree even if the program ends
    // meanwhile.
    const std::optional<qint64> pid = runningNow(*job);
    QString text = args.at(0) + QStringLiteral(" = {\n");
    text += QStringLiteral("\tactive count = %1\n").arg(pid ? 1 : 0);
    text += QStringLiteral("\tpath = ") + job->plist + QLatin1Char('\n');
    text += QStringLiteral("\tstate = ") + (pid ? QStringLiteral("running") : QStringLiteral("not running"))
        + QStringLiteral("\n\n");
    text += QStringLiteral("\tprogram = ") + job->arguments.constFirst() + QLatin1Char('\n');
    text += QStringLiteral("\targuments = {\n");
    for (const QString &argument : job->arguments)
        text += QStringLiteral("\t\t") + argument + QLatin1Char('\n');
    text += QStringLiteral("\t}\n\n");
    if (!job->stdoutPath.isEmpty())
        text += QStringLiteral("\tstdout path = ") + job->stdoutPath + QLatin1Char('\n');
    if (!job->stderrPath.isEmpty())
        text += QStringLiteral("\tstderr path = ") + job->stderrPath + QLatin1Char('\n');
    if (pid)
        text += QStringLiteral("\tpid = %1\n").arg(*pid);
    text += QStringLiteral("}\n");
    out(text);
    return 0;
}

int kickstart(QStringList args)
{
    // The option counts only in first place; after the target it makes two arguments and leads to
    // the usage text.
    const bool kill = !args.isEmpty() && args.constFirst() == QLatin1String("-k");
    if (kill)
        args.removeFirst();
    if (args.size() != 1)
        return usage();
    const std::optional<QString> label = serviceLabel(args.at(0));
    const std::optional<Job> job = label ? loaded(*label) : std::nullopt;
    if (!job) {
        err(QStringLiteral("Could not find service \"%1\" in domain for port\n")
                .arg(args.at(0).section(QLatin1Char('/'), -1)));
        return notFound;
    }
    if (job->systemd) {
        // `restart` also starts a unit that is stopped, so -k works whether or not the job is
        // running.
        const QString verb = kill ? QStringLiteral("restart") : QStringLiteral("start");
        return systemctl({ verb, unitName(job->label) }).code == 0 ? 0 : 1;
    }
    // Has to finish before start, which would otherwise find the old process alive and do nothing.
    if (kill)
        stopDetached(*job);
    if (!start(*job)) {
        err(QStringLiteral("Could not kickstart service \"%1\": 5: Input/output error\n").arg(job->label));
        return 5;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Supplies the decoded arguments. No event loop is run: the process calls above wait by
    // themselves.
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();
    if (command == QLatin1String("bootstrap"))
        return bootstrap(args);
    if (command == QLatin1String("bootout"))
        return bootout(args);
    if (command == QLatin1String("print"))
        return print(args);
    if (command == QLatin1String("kickstart"))
        return kickstart(args);
    err(QStringLiteral("Unrecognized subcommand: ") + command + QLatin1Char('\n'));
    return usage();
}
