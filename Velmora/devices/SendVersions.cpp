#include "Velmora/devices/Send.h"

#include "Velmora/core/Run.h"
#include "Velmora/core/ToolPool.h"
#include "Velmora/devices/Elsewhere.h"
#include "platform/SettingsFile.h"
#include "platform/ToolTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QtConcurrent>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

QJsonObject objectIn(const QJsonValue &value)
{
    return value.isObject() ? value.toObject() : QJsonObject();
}

// The readiness file's entry of the project: "проекты", then the project name.
QJsonObject projectEntry(const QByteArray &readiness, const QString &project)
{
    const QJsonObject root = QJsonDocument::fromJson(readiness).object();
    return objectIn(objectIn(root.value(u"проекты"_s)).value(project));
}

QString trimmedOf(const QString &text, QStringView characters)
{
    qsizetype from = 0, to = text.size();
    while (from < to && characters.contains(text[from]))
        ++from;
    while (to > from && characters.contains(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

std::atomic<double> gitDeadline { 20 };
// A commit count is one short line.
constexpr qsizetype keptCount = 4096;

// The repository is the project folder named by -C alone: every git variable this process was
// started with goes, since one (GIT_DIR above all) would point git at another repository; and
// git takes no optional locks, so that a refresh never stands in the way of the user's own git.
VLRun::Environment gitEnvironment()
{
    VLRun::Environment environment;
    for (const QString &name : QProcessEnvironment::systemEnvironment().keys()) {
        if (name.startsWith(u"GIT_"_s))
            environment.insert(name, std::nullopt);
    }
    environment.insert(u"GIT_OPTIONAL_LOCKS"_s, u"0"_s);
    return environment;
}

} // namespace

void VLSend::setGitDeadlineForTesting(double seconds)
{
    gitDeadline = seconds > 0 ? seconds : 20;
}

void VLSend::refresh(const QString &project)
{
    ++m_refreshes;
    // The model lives for the process, so the task may hold it; only the last step touches it.
    VLSend *self = this;
    (void)QtConcurrent::run(&VLToolPool::shared(), [self, project] {
        const Versions available = readVersions(project);
        const QHash<QString, QString> onPhones = readKorHistory(project);
        QMetaObject::invokeMethod(
            self,
            [self, project, available, onPhones] {
                const bool same = self->m_versions.contains(project) && self->m_versions.value(project) == available
                    && self->m_korInstalled.contains(project) && self->m_korInstalled.value(project) == onPhones;
                self->m_versions.insert(project, available);
                self->m_korInstalled.insert(project, onPhones);
                if (!same)
                    emit self->changed();
            },
            Qt::QueuedConnection);
    });
}

VLSend::Versions VLSend::readVersions(const QString &project)
{
    Versions versions;
    // The project reaches a path and git's command line only as one plain folder name.
    if (VLElsewhere::usableProject(project)) {
        const QString folder = VLElsewhere::home() + u"/Projects/"_s + project;
        if (const std::optional<QByteArray> script = SettingsFile::read(folder + u"/build.sh"_s)) {
            const std::optional<QString> version = macVersion(QString::fromUtf8(*script));
            // git writes only to standard error in a folder that is no repository: no count then.
            // A repository that hangs git (a pipe for .git/HEAD) gives no count at the deadline.
            const VLRun::Out out = VLRun::run(ToolTable::path(u"/usr/bin/git"_s),
                { u"-C"_s, folder, u"rev-list"_s, u"--count"_s, u"HEAD"_s }, std::nullopt, gitDeadline.load(),
                keptCount, VLRun::Errors::discarded, gitEnvironment());
            const QString count = out.started && !out.timedOut ? out.text.trimmed() : QString();
            QStringList parts;
            if (version)
                parts << *version;
            if (!count.isEmpty())
                parts << u"("_s + count + u")"_s;
            versions.insert(VLDevice::Kind::mac, parts.join(QLatin1Char(' ')));
        }
    }
    if (const std::optional<QByteArray> readiness = SettingsFile::read(korvidFolder() + u"/готовность.json"_s))
        versions.insert(phoneVersions(*readiness, project));
    return versions;
}

std::optional<QString> VLSend::macVersion(const QString &buildSh)
{
    for (const QString &line : buildSh.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!line.startsWith(u"VERSION="_s))
            continue;
        const QString version = trimmedOf(line.mid(8), u"\"' ");
        if (!version.isEmpty() && !version.contains(QLatin1Char('$')))
            return version;
    }
    return std::nullopt;
}

VLSend::Versions VLSend::phoneVersions(const QByteArray &data, const QString &project)
{
    Versions versions;
    const QJsonObject entry = projectEntry(data, project);
    const std::pair<QString, VLDevice::Kind> platforms[]
        = { { u"ios"_s, VLDevice::Kind::iphone }, { u"android"_s, VLDevice::Kind::android } };
    for (const auto &[key, kind] : platforms) {
        const QJsonValue version = objectIn(entry.value(key)).value(u"версия"_s);
        if (version.isString() && !version.toString().isEmpty())
            versions.insert(kind, version.toString());
    }
    return versions;
}

QHash<QString, QString> VLSend::readKorHistory(const QString &project)
{
    const std::optional<QByteArray> readiness = SettingsFile::read(korvidFolder() + u"/готовность.json"_s);
    if (!readiness)
        return {};
    const std::optional<QByteArray> history = SettingsFile::read(korvidFolder() + u"/история.json"_s);
    if (!history)
        return {};
    // The installer app records installs under the app's name, which may differ from the folder's.
    const QJsonValue appName = projectEntry(*readiness, project).value(u"имя"_s);
    return parseKorHistory(*history, appName.isString() ? appName.toString() : project);
}

QHash<QString, QString> VLSend::parseKorHistory(const QByteArray &data, const QString &appName)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    const QJsonArray entries = document.array();
    if (!std::all_of(entries.begin(), entries.end(), [](const QJsonValue &v) { return v.isObject(); }))
        return {};
    // Per device the latest (date, shown version); dates compare as texts, which orders ISO 8601
    // dates in time, and an equal date later in the file wins.
    QHash<QString, std::pair<QString, QString>> best;
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        const QJsonValue app = entry.value(u"appName"_s);
        const QJsonValue device = entry.value(u"deviceId"_s);
        const QJsonValue version = entry.value(u"version"_s);
        if (!app.isString() || app.toString() != appName || !device.isString() || !version.isString())
            continue;
        const QString date = entry.value(u"date"_s).toString();
        const QString build = entry.value(u"build"_s).toString();
        const auto found = best.constFind(device.toString());
        if (found != best.cend() && date < found->first)
            continue;
        best.insert(device.toString(),
            { date, version.toString() + (build.isEmpty() ? QString() : QString(u" ("_s + build + u")"_s)) });
    }
    QHash<QString, QString> shown;
    for (auto it = best.cbegin(); it != best.cend(); ++it)
        shown.insert(it.key(), it->second);
    return shown;
}

std::optional<QString> VLSend::installed(const QString &project, const VLDevice &device) const
{
    for (auto it = m_book.history.crbegin(); it != m_book.history.crend(); ++it) {
        if (it->project != project || it->deviceId != device.id || !it->ok || it->method != u"device"_s)
            continue;
        if (!it->version.isEmpty())
            return it->version;
        break; // the newest install's version is unknown: an older record's would be stale
    }
    if (device.kind != VLDevice::Kind::mac) {
        const QHash<QString, QString> phones = m_korInstalled.value(project);
        const auto found = phones.constFind(device.id);
        if (found != phones.cend())
            return *found;
    }
    return std::nullopt;
}

VLSend::Verdict VLSend::verdict(const QString &project, const VLDevice &device) const
{
    const std::optional<QString> current = installed(project, device);
    if (!current)
        return Verdict::install();
    const QString available = m_versions.value(project).value(device.kind);
    if (available.isEmpty() || available == *current)
        return Verdict::same(*current);
    return Verdict::update(*current, available);
}

void VLSend::setVersionsForTesting(
    const QString &project, const Versions &available, const QHash<QString, QString> &onPhones)
{
    m_versions.insert(project, available);
    m_korInstalled.insert(project, onPhones);
    emit changed();
}
