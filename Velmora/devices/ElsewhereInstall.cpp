/*
 * Carries an install from the request to its closing line. install() and installMany() refuse
 * unfit names, mark each target as waiting under a fresh token and ask the owner; the answer then
 * reaches only targets that still hold that token. A Mac's install becomes a task posted to the
 * node app, whose ticket is polled until it ends or the looks run out. A phone's install is a
 * child process whose output feeds the job, and several phones go through a queue. Progress is
 * written through setJob(), which also detects the end of a job, so each path should leave the
 * running state exactly once.
 */
#include "Velmora/devices/Elsewhere.h"

#include "Velmora/core/Loopback.h"
#include "Velmora/devices/Macs.h"
#include "platform/OwnerAuth.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

#include <atomic>

#include <signal.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// One ticket followed on the node app: what the last look saw and how many looks were made.
struct TicketWatch {
    QString ticket;
    QString key;
    QString device;
    // Empty at first, so the first non-empty status counts as a change and adds a line.
    QString lastWord;
    // Counts looks that failed or did not find the ticket as well, so a silent node app also uses
    // up the limit.
    int looks = 0;
};

namespace {

constexpr int taskTimeoutMs = 15000;
constexpr int stateTimeoutMs = 5000;
constexpr int keptLines = 6;
std::atomic<int> pauseMs { 3000 };
// With the default pause, 1900 looks of 3 s come to 5700 s, about 95 minutes, plus the time the
// requests themselves take.
std::atomic<int> lookLimit { 1900 };

VLLoopbackClient &taskClient()
{
    // Lives for the process, like the model that asks through it.
    static VLLoopbackClient *client = new VLLoopbackClient;
    return *client;
}

// Drops from the front, so the newest lines survive: of 8 lines the first 2 go.
void keepLast(QStringList &lines)
{
    if (lines.size() > keptLines)
        lines.remove(0, lines.size() - keptLines);
}

// A field of another type reads like an absent one, as empty text, so callers need to test only
// for emptiness.
QString textOf(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

// Why the install may not go out, or nothing: the project reaches the node app's build and the
// installer's command line only as one plain folder name, without the "|" that joins it to the
// device in the job's key, and a device id never as an option.
std::optional<QString> refusedTarget(const QString &project, const VLDevice &device)
{
    // The message names the app that would have received the value, which depends on the device's
    // kind. The project is checked first, so when both are unfit the user reads about the project.
    const QString to = device.kind == VLDevice::Kind::mac ? u"Тальву"_s : u"Корвиду"_s;
    if (!VLElsewhere::usableProject(project) || project.contains(QLatin1Char('|')))
        return u"✗ Такое имя проекта "_s + to + u" не передаю: «"_s + project + u"»"_s;
    if (device.id.startsWith(QLatin1Char('-')))
        return u"✗ Такой id устройства "_s + to + u" не передаю: «"_s + device.id + u"»"_s;
    return std::nullopt;
}

} // namespace

void VLElsewhere::setWatchLimitsForTesting(int pause, int looks)
{
    // Each limit falls back to its default separately: a pause of 10 with 0 looks keeps the 10 ms
    // and restores 1900.
    pauseMs = pause > 0 ? pause : 3000;
    lookLimit = looks > 0 ? looks : 1900;
}

QString VLElsewhere::ticketText(const QString &state)
{
    static const QHash<QString, QString> lines {
        { u"sent"_s, u"Отправлено на тот Мак"_s },
        { u"accepted"_s, u"Тот Мак принял"_s },
        { u"working"_s, u"Собирает и ставит…"_s },
        { u"waiting"_s, u"Ждёт очереди сборок на том Маке"_s },
        { u"done"_s, u"Готово"_s },
        { u"failed"_s, u"Не получилось"_s },
        { u"rejected"_s, u"Тот Мак отклонил"_s },
    };
    // The word itself is the fallback, so a state added to the node app later still shows up in
    // the job.
    return lines.value(state, state);
}

void VLElsewhere::setJob(const QString &key, const VLInstallJob &job)
{
    // The old state must be read before the insert overwrites it. Only a step from running to
    // another state counts as finishing, so a job refused outright, with no running job before it,
    // makes no callback.
    const auto before = m_jobs.constFind(key);
    const bool wasRunning = before != m_jobs.cend() && before->state == VLInstallJob::State::running;
    m_jobs.insert(key, job);
    emit jobsChanged();
    // The callback comes after the job is stored and announced, so it sees the final state in
    // jobs(). A key without a meta entry finishes silently, as when installMac() is called
    // directly for a key that openRequest() never saw.
    if (wasRunning && job.state != VLInstallJob::State::running && onFinish) {
        const auto entry = meta.constFind(key);
        if (entry != meta.cend())
            onFinish(entry->project, entry->name, entry->device, job);
    }
}

void VLElsewhere::installMac(
    const QString &project, const QString &name, const VLDevice &device, const QString &key, const QString &via)
{
    // Checked again although install() has done so, because this method can be called directly.
    if (const std::optional<QString> refused = refusedTarget(project, device)) {
        setJob(key, { VLInstallJob::State::failed, {}, *refused });
        return;
    }
    const std::optional<QString> token = VLMacs::talvoToken(home());
    if (!token || token->isEmpty()) {
        setJob(key, { VLInstallJob::State::failed, {}, u"Тальво не настроен"_s });
        return;
    }
    // The running job is stored before the request goes out, so that a failed reply is a step out
    // of running and reaches onFinish.
    setJob(key,
        { VLInstallJob::State::running, { u"Отдаю Тальву: собрать и поставить на «"_s + device.name + u"»…"_s }, {} });
    QJsonObject body;
    body.insert(u"project"_s, project);
    body.insert(u"kind"_s, u"build"_s);
    body.insert(u"args"_s, QJsonArray::fromStringList({ u"--install"_s }));
    // The device id chooses the Mac that does the work; the project travels as a bare name and the
    // target builds from its own folder.
    body.insert(u"node"_s, device.id);
    body.insert(u"title"_s, QString(u"Установить «"_s + name + u"» ("_s + via + u")"_s));
    VLLoopbackRequest request;
    request.port = talvoPort();
    request.path = u"/api/task"_s;
    request.method = "POST";
    request.headers = { { "x-talvo-token", token->toUtf8() }, { "content-type", "application/json" } };
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.timeoutMs = taskTimeoutMs;
    const QString deviceName = device.name;
    taskClient().send(request, [this, key, deviceName](const VLLoopbackReply &reply) {
        // Brings the handling to this object's thread, where m_jobs may be touched, whichever
        // thread the client answers on. The reply is captured by value because the reference is
        // only good during the callback.
        QMetaObject::invokeMethod(this, [this, key, deviceName, reply] {
            if (reply.transportFailed) {
                setJob(key, { VLInstallJob::State::failed, {}, u"Тальво не отвечает"_s });
                return;
            }
            const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
            const QJsonValue id = answer.value(u"id"_s);
            // Both are required, since without a text id there is nothing to follow. An answer
            // that is not JSON gives an empty object and ends in the failure below with the
            // default reason.
            if (reply.status == 200 && id.isString()) {
                watchTicket(id.toString(), key, deviceName);
                return;
            }
            const QJsonValue error = answer.value(u"error"_s);
            const QString reason = error.isString() ? error.toString() : u"не принял"_s;
            setJob(key, { VLInstallJob::State::failed, {}, u"✗ Тальво: "_s + reason });
        });
    });
}

// One record is handed from timer to look to reply and back to the timer. The next look is
// scheduled only after the previous reply was handled, so no two looks share the record at the
// same time and it needs no lock.
void VLElsewhere::watchTicket(const QString &ticket, const QString &key, const QString &device)
{
    auto watch = std::make_shared<TicketWatch>();
    watch->ticket = ticket;
    watch->key = key;
    watch->device = device;
    QTimer::singleShot(pauseMs.load(), this, [this, watch] { look(watch); });
}

void VLElsewhere::look(const std::shared_ptr<TicketWatch> &watch)
{
    // Ends the job for good: the lines stay, the state and the result change together.
    const auto end = [this, watch](VLInstallJob::State state, const QString &result) {
        // The job may be gone after a reset; storing a result then would bring the key back to
        // life.
        const auto job = m_jobs.constFind(watch->key);
        if (job == m_jobs.cend())
            return;
        setJob(watch->key, { state, job->lines, result });
    };
    const auto giveUp
        = [end] { end(VLInstallJob::State::failed, u"Не дождался ответа от Тальва — смотри «Задачи» в Тальве"_s); };
    // Read anew for each look, so a replaced token is picked up on the way. A token that has
    // disappeared ends the job at once, without waiting for the limit.
    const std::optional<QString> token = VLMacs::talvoToken(home());
    if (!token || token->isEmpty()) {
        giveUp();
        return;
    }
    VLLoopbackRequest request;
    request.port = talvoPort();
    request.path = u"/api/state"_s;
    request.headers = { { "x-talvo-token", token->toUtf8() } };
    request.timeoutMs = stateTimeoutMs;
    taskClient().send(request, [this, watch, end, giveUp](const VLLoopbackReply &reply) {
        QMetaObject::invokeMethod(this, [this, watch, end, giveUp, reply] {
            // Stays empty when the transport failed, the answer was unreadable or the ticket is
            // not listed. None of these ends the job; it is simply looked at again until the
            // limit.
            std::optional<QJsonObject> ticket;
            if (!reply.transportFailed) {
                const QJsonValue tickets = QJsonDocument::fromJson(reply.body).object().value(u"tickets"_s);
                for (const QJsonValue &value : tickets.toArray()) {
                    const QJsonObject object = value.toObject();
                    if (object.value(u"id"_s).isString() && object.value(u"id"_s).toString() == watch->ticket) {
                        ticket = object;
                        break;
                    }
                }
            }
            if (ticket) {
                const QString word = textOf(*ticket, u"status"_s);
                const QString result = textOf(*ticket, u"result"_s);
                // A line is added on a change only, otherwise a build of ten minutes would repeat
                // the same word about 200 times at the default pause. This comes before the checks
                // for an end, because end() copies the lines and should include the last word.
                if (word != watch->lastWord) {
                    watch->lastWord = word;
                    const auto job = m_jobs.constFind(watch->key);
                    if (job != m_jobs.cend()) {
                        VLInstallJob changed = *job;
                        changed.lines.append(ticketText(word));
                        keepLast(changed.lines);
                        setJob(watch->key, changed);
                    }
                }
                if (word == u"done"_s) {
                    end(VLInstallJob::State::done,
                        u"✓ Установлено на «"_s + watch->device + u"»"_s
                            + (result.isEmpty() ? QString() : u" — "_s + result));
                    return;
                }
                if (word == u"failed"_s || word == u"rejected"_s) {
                    // The node app's own explanation is preferred; a failed ticket without one
                    // reads "✗ Не получилось".
                    end(VLInstallJob::State::failed, u"✗ "_s + (result.isEmpty() ? ticketText(word) : result));
                    return;
                }
            }
            // Incremented before the comparison, so with a limit of 1900 the 1900th look without
            // an outcome is the last one.
            if (++watch->looks >= lookLimit.load()) {
                giveUp();
                return;
            }
            QTimer::singleShot(pauseMs.load(), this, [this, watch] { look(watch); });
        });
    });
}

void VLElsewhere::installPhone(const QString &project, const VLDevice &device, bool build, const QString &key)
{
    if (const std::optional<QString> refused = refusedTarget(project, device)) {
        setJob(key, { VLInstallJob::State::failed, {}, *refused });
        return;
    }
    const std::optional<QString> tool = korBin();
    if (!tool) {
        setJob(key, { VLInstallJob::State::failed, {}, u"Корвид не установлен"_s });
        return;
    }
    // The arguments go to the program as a list without a shell, so spaces or quotes in the name
    // need no escaping. A leading "-" would still be taken for an option, which the check above
    // rules out.
    QStringList arguments { u"install"_s, project, u"--device"_s, device.id };
    if (build)
        arguments.append(u"--build-if-missing"_s);
    auto *process = new QProcess(this);
    process->setProgram(*tool);
    process->setArguments(arguments);
    // Error output arrives in the same stream, so it shows in the job and its last line can serve
    // as the reason for a failure.
    process->setProcessChannelMode(QProcess::MergedChannels);
    // A tool that asks for input meets the end of the file at once instead of waiting for an
    // answer nobody can give.
    process->setStandardInputFile(QProcess::nullDevice());
    // The tool runs in a process group of its own, so that stopping it also stops what it started,
    // and with the default SIGPIPE, as any program expects.
    process->setChildProcessModifier([] {
        ::signal(SIGPIPE, SIG_DFL);
        // This block runs in the child between fork and exec, so it may use only async-signal-safe
        // calls: no allocation, no Qt. It is needed because an ignored or blocked signal stays so
        // across exec.
        sigset_t pipeOnly;
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        ::sigprocmask(SIG_UNBLOCK, &pipeOnly, nullptr);
        ::setpgid(0, 0);
    });
    // Stored before start(), because a failed launch may be reported during that call and must
    // find a running job to end.
    setJob(key,
        { VLInstallJob::State::running, { u"Корвид: "_s + device.typeName() + u" «"_s + device.name + u"»…"_s }, {} });

    connect(process, &QProcess::readyReadStandardOutput, this, [this, process, key] {
        QStringList pieces;
        const QString chunk = QString::fromUtf8(process->readAllStandardOutput());
        // Blank lines are dropped here and below, after trimming, so that they do not push useful
        // text out of the six kept lines.
        for (const QString &piece : chunk.split(u'\n', Qt::SkipEmptyParts)) {
            qsizetype from = 0;
            qsizetype to = piece.size();
            while (from < to && (piece.at(from) == u' ' || piece.at(from) == u'\t'))
                ++from;
            while (to > from && (piece.at(to - 1) == u' ' || piece.at(to - 1) == u'\t'))
                --to;
            if (to > from)
                pieces.append(piece.mid(from, to - from));
        }
        // Nothing is stored for output that was only blanks, and late output does not recreate a
        // job that a reset removed.
        const auto job = m_jobs.constFind(key);
        if (pieces.isEmpty() || job == m_jobs.cend())
            return;
        VLInstallJob changed = *job;
        changed.lines.append(pieces);
        keepLast(changed.lines);
        setJob(key, changed);
    });
    const QString deviceName = device.name;
    connect(process, &QProcess::finished, this, [this, process, key, deviceName](int code, QProcess::ExitStatus how) {
        // The process is forgotten before the job changes. Whoever reacts to the change then sees
        // no run under way, and cancel() cannot signal a process id that the system may already
        // have given to another program.
        procs.remove(key);
        m_processes.remove(key);
        // Deletion is deferred because this code runs inside a signal sent by the process object
        // itself.
        process->deleteLater();
        const QStringList lines = m_jobs.value(key).lines;
        if (how == QProcess::NormalExit && code == 0) {
            setJob(key, { VLInstallJob::State::done, lines, u"✓ Установлено на «"_s + deviceName + u"»"_s });
            return;
        }
        QString result;
        // Death by a signal, which is how cancel() normally ends the tool, is reported as a stop.
        // An ordinary non-zero exit shows the last line of output, or the code when there was
        // none: "✗ Не получилось — код 2".
        if (how == QProcess::CrashExit)
            result = u"Остановлено"_s;
        else
            result = u"✗ Не получилось — "_s + (lines.isEmpty() ? u"код "_s + QString::number(code) : lines.last());
        setJob(key, { VLInstallJob::State::failed, lines, result });
    });
    connect(process, &QProcess::errorOccurred, this, [this, process, key](QProcess::ProcessError error) {
        // After a failed start QProcess sends no finished(), so the cleanup is done here. Other
        // errors are left alone: a crash is followed by finished(), and handling both would end
        // the job twice.
        if (error != QProcess::FailedToStart)
            return;
        procs.remove(key);
        m_processes.remove(key);
        process->deleteLater();
        setJob(key, { VLInstallJob::State::failed, {}, u"Не запустил Корвид: "_s + process->errorString() });
    });
    process->start();
    // If the launch failed inside start(), the error handler has already cleaned up; inserting now
    // would leave an entry for a process due for deletion, which nothing would remove.
    if (process->state() != QProcess::NotRunning) {
        procs.insert(key, process->processId());
        m_processes.insert(key, process);
    }
}

namespace {

const QString waitingLine = u"Жду входа владельца (Touch ID / пароль)…"_s;

QString refusal(const OwnerAuth::Answer &answer)
{
    return u"Без входа владельца не ставлю"_s + (answer.error.isEmpty() ? QString() : u" ("_s + answer.error + u")"_s);
}

} // namespace

quint64 VLElsewhere::openRequest(const QString &project, const QString &name, const QList<VLDevice> &targets)
{
    // Tokens begin at 1, so the 0 that m_requests gives for an absent key never matches one.
    const quint64 token = ++m_lastRequest;
    for (const VLDevice &device : targets) {
        const QString k = key(project, device);
        // The entry has to exist before the job can finish, because setJob() takes the callback's
        // arguments from it.
        meta.insert(k, { project, name, device });
        m_requests.insert(k, token);
        setJob(k, { VLInstallJob::State::running, { waitingLine }, {} });
    }
    return token;
}

QList<VLDevice> VLElsewhere::stillWaiting(quint64 token, const QString &project, const QList<VLDevice> &targets) const
{
    QList<VLDevice> result;
    for (const VLDevice &device : targets) {
        const QString k = key(project, device);
        // Both tests are needed. The token tells this request from a newer one for the same
        // device, and an absent job would read as running, since that is the default state of
        // VLInstallJob.
        if (m_requests.value(k) == token && m_jobs.value(k).state == VLInstallJob::State::running)
            result.append(device);
    }
    return result;
}

void VLElsewhere::install(
    const QString &project, const QString &name, const VLDevice &device, bool build, const QString &via)
{
    const QString k = key(project, device);
    // contains() guards against the same default: value() for an unknown key gives a job that
    // looks running, and a first install would be ignored.
    if (m_jobs.contains(k) && m_jobs.value(k).state == VLInstallJob::State::running)
        return;
    // Refused before the owner is asked: nothing of it reaches a tool.
    if (const std::optional<QString> refused = refusedTarget(project, device)) {
        setJob(k, { VLInstallJob::State::failed, {}, *refused });
        return;
    }
    // The waiting job is set before the question appears, so a second click for the same device is
    // dropped while the owner is still deciding.
    const quint64 token = openRequest(project, name, { device });
    OwnerAuth::shared().ask(u"установить «"_s + name + u"» на «"_s + device.name + u"»"_s,
        [this, token, project, name, device, build, via](const OwnerAuth::Answer &answer) {
            if (stillWaiting(token, project, { device }).isEmpty())
                return; // stopped while the owner was asked
            const QString k = key(project, device);
            // The token is used up here; from now on the job belongs to the install itself and no
            // later answer can claim it.
            m_requests.remove(k);
            if (!answer.granted)
                setJob(k, { VLInstallJob::State::failed, {}, refusal(answer) });
            else if (device.kind == VLDevice::Kind::mac)
                installMac(project, name, device, k, via);
            else
                installPhone(project, device, build, k);
        });
}

void VLElsewhere::installMany(
    const QString &project, const QString &name, const QList<VLDevice> &devices, const QString &via)
{
    QList<VLDevice> targets;
    // Devices already running and those refused are left out before the question is put, so the
    // number in it is what will really be attempted: of 4 devices with one running and one refused
    // it says 2.
    for (const VLDevice &device : devices) {
        const QString k = key(project, device);
        if (m_jobs.contains(k) && m_jobs.value(k).state == VLInstallJob::State::running)
            continue;
        if (const std::optional<QString> refused = refusedTarget(project, device))
            setJob(k, { VLInstallJob::State::failed, {}, *refused });
        else
            targets.append(device);
    }
    // With nothing left to install the owner is not asked at all.
    if (targets.isEmpty())
        return;
    const quint64 token = openRequest(project, name, targets);
    OwnerAuth::shared().ask(
        u"установить «"_s + name + u"» на все мои устройства ("_s + QString::number(targets.size()) + u")"_s,
        [this, token, project, name, targets, via](const OwnerAuth::Answer &answer) {
            // Worked out when the answer arrives, not when the question was put, so phones stopped
            // in between are neither started nor marked a second time.
            const QList<VLDevice> waiting = stillWaiting(token, project, targets);
            if (!answer.granted) {
                for (const VLDevice &device : waiting) {
                    m_requests.remove(key(project, device));
                    setJob(key(project, device), { VLInstallJob::State::failed, {}, refusal(answer) });
                }
                return;
            }
            QList<VLDevice> phones;
            // Macs start right here, side by side. Phones keep their tokens while they queue,
            // because runPhoneQueue() uses them to notice a stop or a newer request.
            for (const VLDevice &device : waiting) {
                if (device.kind == VLDevice::Kind::mac) {
                    m_requests.remove(key(project, device));
                    installMac(project, name, device, key(project, device), via);
                } else {
                    phones.append(device);
                }
            }
            // The job remains in the running state with a new line, so a further request for a
            // queued phone is ignored and cancel() can still end it.
            for (const VLDevice &phone : phones)
                setJob(key(project, phone),
                    { VLInstallJob::State::running, { u"В очереди — телефоны ставлю по одному"_s }, {} });
            if (!phones.isEmpty())
                runPhoneQueue(token, project, phones);
        });
}

// The list, passed by value, is what remains of the queue. The loop goes round only for phones
// that dropped out; once one is started the method returns and a timer calls it again with the
// rest.
void VLElsewhere::runPhoneQueue(quint64 token, const QString &project, QList<VLDevice> phones)
{
    while (!phones.isEmpty()) {
        const VLDevice phone = phones.takeFirst();
        const QString k = key(project, phone);
        if (stillWaiting(token, project, { phone }).isEmpty())
            continue; // stopped while queued, or taken over by a newer request
        m_requests.remove(k);
        // The consent covers a whole batch and no build choice was taken for each phone, so a
        // missing build is made on the way.
        installPhone(project, phone, true, k);
        if (!phones.isEmpty()) {
            // The next phone waits until this one's job no longer runs, looking once a second.
            auto poll = std::make_shared<std::function<void()>>();
            *poll = [this, token, project, phones, k, poll] {
                // A job that failed, or that a reset removed, lets the queue move on just like a
                // successful one, so one bad phone does not hold up the others.
                if (m_jobs.contains(k) && m_jobs.value(k).state == VLInstallJob::State::running) {
                    QTimer::singleShot(1000, this, *poll);
                    return;
                }
                *poll = nullptr; // breaks the cycle
                runPhoneQueue(token, project, phones);
            };
            // The timer receives a copy of the function. When that copy later clears *poll, its
            // own captures stay alive, so the call that continues the queue still has its
            // arguments.
            QTimer::singleShot(1000, this, *poll);
        }
        return;
    }
}

void VLElsewhere::cancel(const QString &project, const VLDevice &device)
{
    const QString k = key(project, device);
    // A running tool is only signalled here; the job stays running until the process ends and its
    // finished handler writes the closing line.
    if (QProcess *process = m_processes.value(k)) {
        const qint64 pid = process->processId();
        // The test matters because a pid of 0 would address this app's own process group. With pid
        // 4321 the signal goes to group 4321, reaching the tool and whatever it started there.
        if (pid > 0)
            ::kill(-pid_t(pid), SIGTERM); // the tool leads its own process group
        return;
    }
    // Covers a phone without a process: still waiting for the owner or queued behind another.
    // Removing the token makes both the pending answer and the queue pass it by. A Mac's job is
    // left untouched, since its build runs elsewhere.
    if (device.kind != VLDevice::Kind::mac && m_jobs.contains(k)
        && m_jobs.value(k).state == VLInstallJob::State::running) {
        m_requests.remove(k);
        setJob(k, { VLInstallJob::State::failed, {}, u"Остановлено"_s });
    }
}
