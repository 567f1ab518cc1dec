/*
 * Builds the picture of the user's other devices: Macs from the node app's HTTP list, phones from
 * the installer's saved file merged with its live listing, plus how ready one project is for each
 * kind of device. The parsers are plain functions from bytes or text to values, and malformed
 * input shrinks the result instead of raising an error. refresh() runs the queries on a pool
 * thread and hands the results over in a single queued call, so the published members change
 * together on the object's own thread. The loading flag drops overlapping refreshes, and a mutex
 * guards the two test overrides, which the pool thread reads.
 */
#include "Velmora/devices/Elsewhere.h"

#include "Velmora/core/Loopback.h"
#include "Velmora/core/Run.h"
#include "Velmora/core/ToolPool.h"
#include "Velmora/core/hub/JsonFields.h"
#include "Velmora/devices/Macs.h"
#include "platform/Home.h"
#include "platform/SettingsFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPromise>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int nodesTimeoutMs = 3000;
const QString korvidTool = QStringLiteral("/Applications/Корвид.app/Contents/MacOS/korvid");
const QString korvidFolder = QStringLiteral("/Library/Application Support/Корвид");

// phones() and korBin() read these overrides on a pool thread while a setter may run elsewhere.
// Readers copy the value out and release the lock before they touch the disk or start a process.
QMutex seamLock;
QStringList korBinCandidates; // guarded by seamLock; empty: the real ones
double listingTimeout = 30; // guarded by seamLock

// The first call may come from a pool thread through macs(); initialization of a function-local
// static is thread-safe, so one client is made even if two callers race.
VLLoopbackClient &nodeClient()
{
    // Lives for the process, like the model that asks through it.
    static VLLoopbackClient *client = new VLLoopbackClient;
    return *client;
}

// Milliseconds since the epoch as a double, so that the "seen" number from the node list can be
// subtracted directly; both must stay in the same unit.
double nowMs()
{
    return double(QDateTime::currentMSecsSinceEpoch());
}

// All or nothing: a single element that is not an object rejects the whole array, while an empty
// array passes. Callers may therefore use toObject() on the elements without checking each one
// again.
std::optional<QJsonArray> arrayOfObjects(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();
    if (!std::all_of(array.begin(), array.end(), [](const QJsonValue &v) { return v.isObject(); }))
        return std::nullopt;
    return array;
}

// Judged from the project folder on this Mac, without asking the target. A usable script gives
// heavy = true because the other Mac builds before it installs; otherwise missing = true takes
// Macs out of the targets. The name is checked before it becomes part of a path.
VLReady macReadiness(const QString &project)
{
    if (VLElsewhere::usableProject(project)) {
        const QFileInfo script(
            VLElsewhere::home() + QStringLiteral("/Projects/") + project + QStringLiteral("/build.sh"));
        if (script.isFile() && script.isExecutable())
            return { QStringLiteral("Тот Мак сам соберёт из общего кода и поставит в «Программы» (build.sh --install)"),
                true, false };
    }
    return { QStringLiteral("У проекта нет build.sh — на Мак ставить нечем"), false, true };
}

} // namespace

VLElsewhere &VLElsewhere::shared()
{
    // The move belongs inside the initializer: a QObject can be pushed to another thread only from
    // the one it lives in, and here that is still the creating thread. Without an application
    // object the instance stays where it was made.
    static VLElsewhere *instance = [] {
        auto *made = new VLElsewhere;
        // Published fields live on the main thread whichever thread asked first.
        if (QCoreApplication *app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return *instance;
}

QString VLElsewhere::home()
{
    QString path = Home::account();
    // The size test keeps a bare "/" from becoming empty, and the loop handles repeated slashes:
    // "/Users/me//" becomes "/Users/me". Callers append paths that begin with "/".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

std::optional<QString> VLElsewhere::korBin()
{
    QStringList candidates;
    {
        QMutexLocker locker(&seamLock);
        candidates = korBinCandidates;
    }
    // korvidTool begins with "/", so putting the home folder in front of it gives the per-user
    // Applications path. The system-wide copy wins when both exist.
    if (candidates.isEmpty())
        candidates = { korvidTool, home() + korvidTool };
    for (const QString &path : candidates) {
        // A folder also carries execute bits, so isFile() is needed next to isExecutable().
        const QFileInfo info(path);
        if (info.isFile() && info.isExecutable())
            return path;
    }
    return std::nullopt;
}

void VLElsewhere::setKorBinCandidatesForTesting(const QStringList &paths)
{
    QMutexLocker locker(&seamLock);
    korBinCandidates = paths;
}

void VLElsewhere::setListingTimeoutForTesting(double seconds)
{
    QMutexLocker locker(&seamLock);
    listingTimeout = seconds;
}

int VLElsewhere::talvoPort()
{
    return VLMacs::talvoPort();
}

void VLElsewhere::setTalvoPort(int port)
{
    VLMacs::setTalvoPort(port);
}

// The join is unambiguous only while the project holds no "|": "a|b" with "c" and "a" with "b|c"
// would both give "a|b|c". The install methods refuse such projects; this method does not check.
QString VLElsewhere::key(const QString &project, const VLDevice &device)
{
    return project + QLatin1Char('|') + device.id;
}

// "." and ".." would leave the intended folder, "/" would add path components, a NUL would end the
// path early in C calls, and a leading "-" would read as an option. A "|" passes here, since it
// only matters for job keys.
bool VLElsewhere::usableProject(const QString &project)
{
    return !project.isEmpty() && project != QLatin1String(".") && project != QLatin1String("..")
        && !project.contains(QLatin1Char('/')) && !project.contains(QChar(0)) && !project.startsWith(QLatin1Char('-'));
}

QFuture<VLElsewhere::Found> VLElsewhere::macs()
{
    // The promise is shared with the reply callback, which runs after this method has returned.
    // Each path adds exactly one result and then finishes, because refresh() blocks on the future
    // and takes its result.
    auto promise = std::make_shared<QPromise<Found>>();
    QFuture<Found> future = promise->future();
    promise->start();
    const std::optional<QString> token = VLMacs::talvoToken(home());
    // Without a token no request is sent; the future comes back already finished, carrying just
    // the hint.
    if (!token || token->isEmpty()) {
        promise->addResult(Found { {},
            QStringLiteral("💻 Тальво не настроен на этом Маке — другие Маки не видны (~/Projects/talvo → ./build.sh "
                           "--install)") });
        promise->finish();
        return future;
    }
    VLLoopbackRequest request;
    request.port = talvoPort();
    request.path = QStringLiteral("/api/nodes");
    request.headers = { { "x-talvo-token", token->toUtf8() } };
    request.timeoutMs = nodesTimeoutMs;
    nodeClient().send(request, [promise](const VLLoopbackReply &reply) {
        Found found;
        if (reply.transportFailed) {
            found.note = QStringLiteral("💻 Тальво не запущен — другие Маки не видны. Открой «Тальво».");
        } else if (reply.status == 200) {
            // A body that is not an array of objects also gives an empty list, so it ends with the
            // same hint as an answer that names no other Mac.
            found.devices = parseNodes(reply.body, nowMs());
            if (found.devices.isEmpty())
                found.note
                    = QStringLiteral("💻 В Тальве пока нет других Маков — подключи их кодом в Тальве («Безопасность»)");
        } else {
            found.note = QStringLiteral("💻 Тальво ответил ") + QString::number(reply.status)
                + QStringLiteral(" — другие Маки не видны");
        }
        promise->addResult(found);
        promise->finish();
    });
    return future;
}

QList<VLDevice> VLElsewhere::parseNodes(const QByteArray &bytes, double now)
{
    QList<VLDevice> devices;
    const std::optional<QJsonArray> nodes = arrayOfObjects(bytes);
    if (!nodes)
        return devices;
    // The first entry is skipped, so an answer with a single node yields no devices. The signed
    // index also makes an empty array end the loop at once.
    for (qsizetype i = 1; i < nodes->size(); ++i) {
        const QJsonObject node = nodes->at(i).toObject();
        const std::optional<QString> id = VLJsonFields::text(node.value("id"));
        if (!id)
            continue;
        // Without a numeric "seen" the value is 0 and the age equals the whole of now. The seen >
        // 0 test further down keeps such a node from getting a phrase about when it was last
        // there.
        const double seen = VLJsonFields::real(node.value("seen")).value_or(0);
        const double age = now - seen;
        QStringList parts;
        // A missing, non-numeric or non-positive value adds no part, so the detail does not claim
        // a disk size the node did not report.
        const QJsonValue disk = node.value("diskFreeGB");
        if (VLJsonFields::real(disk).value_or(0) > 0)
            parts << QStringLiteral("свободно ") + QString::number(*VLJsonFields::truncated(disk))
                    + QStringLiteral(" ГБ");
        if (const std::optional<QStringList> doing = VLJsonFields::texts(node.value("doing"));
            doing && !doing->isEmpty())
            parts << doing->first();
        // The same limit decides both the phrase and the online flag, with equality counting as
        // offline, so an online Mac never shows "был …". An offline one last seen 10,800,000 ms
        // ago gets "был 3 ч назад".
        if (seen > 0 && age >= VLMacs::onlineMs)
            parts << QStringLiteral("был ") + ago(age);
        devices << VLDevice { *id, VLJsonFields::text(node.value("name")).value_or(*id), VLDevice::Kind::mac,
            age < VLMacs::onlineMs, parts.join(QStringLiteral(" · ")) };
    }
    return devices;
}

VLElsewhere::Found VLElsewhere::phones()
{
    const std::optional<QString> tool = korBin();
    if (!tool)
        return { {}, QStringLiteral("📱 Корвид не установлен — телефоны не видны (~/Projects/korvid)") };
    // A settings file that cannot be read counts as empty bytes and gives no known phones; those
    // the tool reaches now are still listed.
    const QList<VLDevice> known = parseKnown(
        SettingsFile::read(home() + korvidFolder + QStringLiteral("/устройства.json")).value_or(QByteArray()));
    double timeout;
    {
        QMutexLocker locker(&seamLock);
        timeout = listingTimeout;
    }
    // A tool that hangs must not keep the refresh from ending: past the limit nothing is reachable.
    const VLRun::Out out = VLRun::run(
        *tool, { QStringLiteral("devices") }, std::nullopt, timeout, VLRun::defaultKept, VLRun::Errors::discarded);
    // Only the start and the time limit are checked, not the exit status: whatever a finished tool
    // printed is parsed. With no live phones the known ones remain in the list as offline.
    const QList<VLDevice> live = out.started && !out.timedOut ? parseLive(out.text) : QList<VLDevice>();
    return { mergePhones(known, live), std::nullopt };
}

// Each entry wraps its facts in a "device" object; entries without one, or without a text id, are
// skipped one by one. Everything returned is offline, and mergePhones() raises the flag for those
// that are reached.
QList<VLDevice> VLElsewhere::parseKnown(const QByteArray &bytes)
{
    QList<VLDevice> phones;
    const std::optional<QJsonArray> entries = arrayOfObjects(bytes);
    if (!entries)
        return phones;
    for (const QJsonValue &entry : *entries) {
        const QJsonValue deviceValue = entry.toObject().value("device");
        if (!deviceValue.isObject())
            continue;
        const QJsonObject device = deviceValue.toObject();
        const std::optional<QString> id = VLJsonFields::text(device.value("id"));
        // Only a JSON true marks an emulator; a missing field or the text "true" leaves the entry
        // in.
        if (!id || device.value("emulator") == QJsonValue(true))
            continue;
        QStringList detail;
        for (const char *key : { "model", "os" })
            if (const QString part = VLJsonFields::text(device.value(QLatin1String(key))).value_or(QString());
                !part.isEmpty())
                detail << part;
        // Anything but the exact text "android", including a missing kind, counts as an iPhone.
        const bool android = device.value("kind") == QJsonValue(QStringLiteral("android"));
        phones << VLDevice { *id, VLJsonFields::text(device.value("name")).value_or(*id),
            android ? VLDevice::Kind::android : VLDevice::Kind::iphone, false, detail.join(QStringLiteral(" · ")) };
    }
    return phones;
}

// Reads lines of the form "type · name · facts [id]". For example "iPhone · Test · iOS · Wi-Fi
// [A1]" gives id "A1", name "Test" and detail "iOS · Wi-Fi". Lines of another shape are passed
// over, so messages mixed into the listing do no harm.
QList<VLDevice> VLElsewhere::parseLive(const QString &listing)
{
    QList<VLDevice> phones;
    for (const QString &line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The last "[" is taken so that a bracket in the name stays part of the name. The "]" must
        // be the very last character; trailing blanks make the line be skipped.
        const qsizetype open = line.lastIndexOf(QLatin1Char('['));
        if (open < 0 || !line.endsWith(QLatin1Char(']')))
            continue;
        // The length leaves out both brackets: in "x [A1]" the size is 6 and open is 2, so 2
        // characters are taken starting at index 3.
        const QString id = line.mid(open + 1, line.size() - open - 2);
        QString head = line.left(open);
        qsizetype from = 0, to = head.size();
        auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
        while (from < to && blank(head[from]))
            ++from;
        while (to > from && blank(head[to - 1]))
            --to;
        head = head.mid(from, to - from);
        const QStringList parts = head.split(QStringLiteral(" · "));
        // With fewer than two parts there is no name to show. Exactly two are enough; the detail
        // is then empty.
        if (parts.size() < 2)
            continue;
        const bool android = parts[0].toLower().contains(QLatin1String("android"));
        phones << VLDevice { id, parts[1], android ? VLDevice::Kind::android : VLDevice::Kind::iphone, true,
            parts.mid(2).join(QStringLiteral(" · ")) };
    }
    return phones;
}

// For a phone in both lists the saved name and kind win, while the detail comes from the live
// entry because it describes the connection of the moment. Phones in one list only are carried
// over as they are, apart from emulators.
QList<VLDevice> VLElsewhere::mergePhones(const QList<VLDevice> &known, const QList<VLDevice> &live)
{
    QList<VLDevice> merged;
    QSet<QString> knownIds;
    for (const VLDevice &phone : known) {
        knownIds.insert(phone.id);
        const auto reached
            = std::find_if(live.begin(), live.end(), [&](const VLDevice &l) { return l.id == phone.id; });
        if (reached != live.end())
            merged << VLDevice { phone.id, phone.name, phone.kind, true, reached->detail };
        else
            merged << phone;
    }
    // parseKnown() already dropped the marked emulators, so a running one looks like an unknown
    // phone here and has to be recognized by the word in its detail.
    for (const VLDevice &phone : live)
        if (!knownIds.contains(phone.id) && !phone.detail.toLower().contains(QStringLiteral("эмулятор")))
            merged << phone;
    // Reachable phones come first, then names in order: an online "Zed" precedes an offline "Ann".
    // Phones with equal flag and name keep their merge order, so the list does not jump between
    // refreshes.
    std::stable_sort(merged.begin(), merged.end(), [](const VLDevice &a, const VLDevice &b) {
        if (a.online != b.online)
            return a.online;
        return a.name < b.name; // code-unit order, case-sensitive
    });
    return merged;
}

VLElsewhere::Readiness VLElsewhere::parseReadiness(const QByteArray &bytes, const QString &project)
{
    // Bytes that are not a JSON object give an empty root, and both phone kinds then report an
    // unknown project.
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    std::optional<QJsonObject> entry;
    if (const QJsonValue projects = root.value(QStringLiteral("проекты")); projects.isObject())
        if (const QJsonValue value = projects.toObject().value(project); value.isObject())
            entry = value.toObject();
    Readiness readiness;
    const struct {
        const char *platform;
        VLDevice::Kind kind;
        const char *name;
    } platforms[] = { { "ios", VLDevice::Kind::iphone, "iPhone" }, { "android", VLDevice::Kind::android, "Android" } };
    // Each phone kind gets exactly one of three answers: project unknown, no build object for the
    // platform, or the build's own text. Only the first two set missing. The Mac entry is not made
    // here; refresh() adds it.
    for (const auto &p : platforms) {
        if (!entry) {
            readiness.insert(p.kind, { QStringLiteral("Корвид не знает этот проект"), false, true });
        } else if (const QJsonValue build = entry->value(QLatin1String(p.platform)); build.isObject()) {
            const QJsonObject b = build.toObject();
            // Any state other than this exact word, even an absent one, means the install has to
            // build first and is marked heavy.
            const bool ready = b.value(QStringLiteral("состояние")) == QJsonValue(QStringLiteral("готово"));
            readiness.insert(
                p.kind, { VLJsonFields::text(b.value(QStringLiteral("текст"))).value_or(QString()), !ready, false });
        } else {
            readiness.insert(p.kind, { QStringLiteral("Нет версии для ") + QLatin1String(p.name), false, true });
        }
    }
    return readiness;
}

QString VLElsewhere::ago(double ms)
{
    // NaN reads as no age; beyond qint64 the count stops at its edge.
    const double minutes = std::isnan(ms) ? 0 : std::clamp(std::trunc(ms / 60000), -9.2e18, 9.2e18);
    // The clamp above keeps this conversion defined, since a double outside the qint64 range must
    // not be cast. Negative ages, as from a clock running ahead, fall into the first case. 2879
    // minutes give "47 ч назад" and 2880 give "2 дн назад".
    const qint64 m = qint64(minutes);
    if (m < 2)
        return QStringLiteral("1 мин назад");
    if (m < 60)
        return QString::number(m) + QStringLiteral(" мин назад");
    if (m < 2880)
        return QString::number(m / 60) + QStringLiteral(" ч назад");
    return QString::number(m / 1440) + QStringLiteral(" дн назад");
}

void VLElsewhere::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void VLElsewhere::refresh(const QString &project)
{
    // Test and set need no lock because both happen on the main thread, as does the reset at the
    // end of the queued call.
    if (m_loading)
        return;
    setLoading(true);
    // The model lives for the process, so the task may hold it. The queries run away from the
    // main thread, on the tools' pool since one runs the installer's tool; their results come
    // back in one queued call.
    VLElsewhere *self = this;
    (void)QtConcurrent::run(&VLToolPool::shared(), [self, project] {
        // The Mac request is started before the blocking phone query, so the network wait and the
        // tool's run overlap instead of adding up.
        QFuture<Found> macsQuery = macs();
        const Found phoneQuery = phones();
        // If the readiness file cannot be read, the phone kinds get no entry at all; a file that
        // merely lacks the project gives them explicit "missing" entries.
        Readiness readiness;
        if (const std::optional<QByteArray> bytes
            = SettingsFile::read(home() + korvidFolder + QStringLiteral("/готовность.json")))
            readiness = parseReadiness(*bytes, project);
        // This blocks the pool thread, so the reply callback must be able to run on some other
        // thread.
        macsQuery.waitForFinished();
        const Found macsFound = macsQuery.result();
        readiness.insert(VLDevice::Kind::mac, macReadiness(project));
        QMetaObject::invokeMethod(
            self,
            [self, project, macsFound, phoneQuery, readiness] {
                self->m_devices = macsFound.devices + phoneQuery.devices;
                emit self->devicesChanged();
                self->m_notes.clear();
                if (macsFound.note)
                    self->m_notes << *macsFound.note;
                if (phoneQuery.note)
                    self->m_notes << *phoneQuery.note;
                emit self->notesChanged();
                // Replaces the entry of this project only; readiness loaded earlier for other
                // projects stays.
                self->m_ready.insert(project, readiness);
                emit self->readyChanged();
                // Cleared last, so that whoever reacts to loadingChanged finds the new devices,
                // notes and readiness in place, and no further refresh starts halfway through.
                self->setLoading(false);
            },
            Qt::QueuedConnection);
    });
}

void VLElsewhere::demo(const QString &project)
{
    // The order matters: the sample jobs below take the Mac and the iPhone by index to form their
    // keys.
    m_devices = {
        { QStringLiteral("studio"), QStringLiteral("Mac Studio"), VLDevice::Kind::mac, true,
            QStringLiteral("свободно 820 ГБ") },
        { QStringLiteral("ip"), QStringLiteral("iPhone Arvid Orlin"), VLDevice::Kind::iphone, true,
            QStringLiteral("iPhone 17 Pro Max · iOS 27.0.1 · Wi-Fi") },
        { QStringLiteral("px"), QStringLiteral("Pixel 9"), VLDevice::Kind::android, false,
            QStringLiteral("Android 16") },
    };
    emit devicesChanged();
    m_notes.clear();
    emit notesChanged();
    m_ready.insert(project,
        Readiness {
            { VLDevice::Kind::mac,
                { QStringLiteral("Тот Мак сам соберёт из общего кода и поставит в «Программы» (build.sh --install)"),
                    true } },
            { VLDevice::Kind::iphone, { QStringLiteral("готово к установке"), false } },
            { VLDevice::Kind::android, { QStringLiteral("сборки нет — соберу при установке (~7 мин)"), true } },
        });
    emit readyChanged();
    // Written straight into m_jobs rather than through setJob(), so the finished sample triggers
    // no finish callback.
    m_jobs.insert(key(project, m_devices[0]),
        { VLInstallJob::State::running,
            { QStringLiteral("Отдаю Тальву: собрать и поставить на «Mac Studio»…"), QStringLiteral("Тот Мак принял"),
                QStringLiteral("Собирает и ставит…") },
            {} });
    emit jobsChanged();
    m_jobs.insert(key(project, m_devices[1]),
        { VLInstallJob::State::done, {}, QStringLiteral("✓ Установлено на «iPhone Arvid Orlin»") });
    emit jobsChanged();
    m_open.insert(project);
    emit openChanged();
}

void VLElsewhere::setOpen(const QString &key, bool open)
{
    if (m_open.contains(key) == open)
        return;
    if (open)
        m_open.insert(key);
    else
        m_open.remove(key);
    emit openChanged();
}

void VLElsewhere::setDevicesForTesting(const QList<VLDevice> &devices, const QStringList &notes)
{
    m_devices = devices;
    emit devicesChanged();
    m_notes = notes;
    emit notesChanged();
}

void VLElsewhere::setReadyForTesting(const QString &project, const Readiness &readiness)
{
    m_ready.insert(project, readiness);
    emit readyChanged();
}

void VLElsewhere::setJobForTesting(const QString &key, const VLInstallJob &job)
{
    m_jobs.insert(key, job);
    emit jobsChanged();
}

void VLElsewhere::resetForTesting()
{
    // No signal is sent for these changes. m_lastRequest keeps counting on purpose of uniqueness:
    // an owner's answer to a request from before the reset cannot match a token given out later.
    // m_loading stays too, since a running refresh clears it itself.
    m_devices.clear();
    m_notes.clear();
    m_ready.clear();
    m_open.clear();
    m_jobs.clear();
    procs.clear();
    m_requests.clear();
    meta.clear();
    onFinish = nullptr;
}
