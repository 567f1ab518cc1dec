/*
 * Keeps the book of known devices and past sends as JSON, and merges this process's changes into
 * whatever the file holds at the time. Changes are collected as ordered steps; a save takes the
 * file lock, loads the current book, replays the steps on it and writes the result atomically.
 * Decoding is all or nothing, so a file that cannot be understood in full is moved aside before a
 * new one takes its place. Long texts are shortened on the way in, both in the book and in the
 * steps, so the two agree.
 */
#include "Velmora/devices/SendBook.h"

#include "Velmora/core/Graphemes.h"
#include "Velmora/core/IsoDate.h"
#include "Velmora/core/hub/HubWriter.h"
#include "platform/FileLock.h"
#include "platform/Home.h"
#include "platform/SettingsFile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUuid>

#include <sys/stat.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Has no lock of its own. VLSend takes the path before it queues a save, so the writer thread does
// not read this.
std::optional<QString> s_file;

// A missing key and a value of another type both give nothing; an empty string is a valid value.
std::optional<QString> text(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QDateTime> date(const QJsonObject &object, const QString &key)
{
    const auto raw = text(object, key);
    return raw ? VLIsoDate::parse(*raw) : std::nullopt;
}

std::optional<VLKnownDevice> decodeDevice(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto id = text(object, u"id"_s);
    const auto name = text(object, u"name"_s);
    const auto kind = text(object, u"kind"_s);
    if (!id || !name || !kind)
        return std::nullopt;
    // The kind stays the raw string, so one that this build does not know survives a load and a
    // save unchanged.
    VLKnownDevice device { *id, *name, *kind, std::nullopt };
    // The key may be absent, but when present it must hold a readable date; null or a malformed
    // date rejects the device.
    if (object.contains(u"last"_s)) {
        device.last = date(object, u"last"_s);
        if (!device.last)
            return std::nullopt;
    }
    return device;
}

std::optional<VLSendRecord> decodeRecord(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    VLSendRecord record;
    const auto id = text(object, u"id"_s);
    const auto when = date(object, u"date"_s);
    const auto project = text(object, u"project"_s);
    const auto name = text(object, u"name"_s);
    const auto method = text(object, u"method"_s);
    const auto target = text(object, u"target"_s);
    const auto version = text(object, u"version"_s);
    const auto result = text(object, u"result"_s);
    const QJsonValue ok = object.value(u"ok"_s);
    if (!id || !when || !project || !name || !method || !target || !version || !result || !ok.isBool())
        return std::nullopt;
    // Optional in the same way as a device's last date: absent is fine, a value that is not a
    // string rejects the record.
    if (object.contains(u"deviceId"_s)) {
        record.deviceId = text(object, u"deviceId"_s);
        if (!record.deviceId)
            return std::nullopt;
    }
    record.id = *id;
    record.date = *when;
    record.project = *project;
    record.name = *name;
    record.method = *method;
    record.target = *target;
    record.version = *version;
    record.ok = ok.toBool();
    record.result = *result;
    return record;
}

// One bad entry rejects the whole book instead of being skipped. Otherwise the next save would
// write the book back without that entry and lose it for good.
std::optional<VLSendBook> decode(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue devices = object.value(u"devices"_s);
    const QJsonValue history = object.value(u"history"_s);
    if (!devices.isArray() || !history.isArray())
        return std::nullopt;
    VLSendBook book;
    for (const QJsonValue &value : devices.toArray()) {
        const auto device = decodeDevice(value);
        if (!device)
            return std::nullopt;
        book.devices.append(*device);
    }
    for (const QJsonValue &value : history.toArray()) {
        const auto record = decodeRecord(value);
        if (!record)
            return std::nullopt;
        book.history.append(*record);
    }
    return book;
}

bool somethingAt(const QString &path)
{
    // lstat does not follow links, so a symbolic link whose target is gone still counts as
    // something.
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// The text whole when it has at most `limit` UTF-16 units, else its first whole characters and
// "…" within the limit. A single character longer than the limit (a letter under endless marks)
// is cut inside, but never between the halves of a surrogate pair.
QString bounded(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    // One unit is left for the "…", and the limit must be at least 2 so that the head is not
    // empty. With limit 5, "abcdefg" becomes "abcd…". If the fourth letter carries a combining
    // mark in the fifth unit, the cut would split it, so that letter goes too and "abc…" remains.
    QString head = text.left(limit - 1);
    const QStringList characters = VLGraphemes::split(head);
    if (characters.size() > 1 && VLGraphemes::cut(text, characters.size()).size() != head.size())
        head.chop(characters.last().size()); // the last character goes on past the cut
    else if (head.back().isHighSurrogate())
        head.chop(1);
    return head + u'…';
}

// The id, project and method stay whole because they are compared for equality elsewhere; a
// shortened one would no longer match.
VLSendRecord kept(VLSendRecord record)
{
    record.name = bounded(record.name, VLSendBook::textLimit);
    record.target = bounded(record.target, VLSendBook::textLimit);
    record.version = bounded(record.version, VLSendBook::textLimit);
    record.result = bounded(record.result, VLSendBook::resultLimit);
    return record;
}

VLDevice kept(VLDevice device)
{
    device.name = bounded(device.name, VLSendBook::textLimit);
    device.detail.clear(); // the book keeps no detail
    return device;
}

// Moves the unreadable file at the path to a free "<path>.broken-<UTC stamp>[-n]" name. Only
// writers that hold the book's lock set a book aside, so the name found free stays free for the
// rename. True when nothing is at the path any more.
bool setAside(const QString &path)
{
    const QString stamp = path + u".broken-"_s + QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd'T'HHmmss'Z'"_s);
    for (int n = 1; n <= 1000; ++n) {
        // The first try uses the bare stamp, later ones add -2, -3 and so on, which covers several
        // files set aside within the same second.
        const QString aside = n == 1 ? stamp : stamp + u'-' + QString::number(n);
        if (somethingAt(aside))
            continue;
        // A failed rename still counts as success when the path is empty by now, since nothing is
        // left there to lose.
        return std::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0
            || !somethingAt(path);
    }
    return false;
}

} // namespace

QString VLSendRecord::icon() const
{
    if (method == u"device"_s)
        return u"📲"_s;
    if (method == u"airdrop"_s)
        return u"📤"_s;
    if (method == u"icloud"_s)
        return u"☁\uFE0F"_s;
    if (method == u"link"_s)
        return u"🔗"_s;
    if (method == u"wifi"_s)
        return u"📶"_s;
    return u"•"_s;
}

QString VLSendRecord::newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void VLSendBook::note(const VLSendRecord &record, const std::optional<VLDevice> &device)
{
    history.append(kept(record));
    // Records are appended in the order noted, so the oldest are at the front and go first.
    if (history.size() > historyLimit)
        history.remove(0, history.size() - historyLimit);
    if (device)
        remember(*device, record.date);
}

// Devices are matched by id alone. A known one takes the new name but keeps its stored kind, and
// keeps its last date when no date is given.
void VLSendBook::remember(const VLDevice &device, const std::optional<QDateTime> &sent)
{
    const QString name = bounded(device.name, textLimit);
    for (VLKnownDevice &known : devices) {
        if (known.id != device.id)
            continue;
        known.name = name;
        if (sent)
            known.last = sent;
        return;
    }
    devices.append({ device.id, name, VLDevice::raw(device.kind), sent });
}

QList<VLDevice> VLSendBook::merged(const QList<VLDevice> &live) const
{
    // Live devices come first, in their own order, and win over a remembered entry with the same
    // id.
    QList<VLDevice> result = live;
    for (const VLKnownDevice &known : devices) {
        const bool present
            = std::any_of(live.cbegin(), live.cend(), [&](const VLDevice &device) { return device.id == known.id; });
        if (present)
            continue;
        // A kind string that is not recognised is shown as a Mac; the stored string is not
        // changed.
        const VLDevice::Kind kind = VLDevice::kindFromRaw(known.kind).value_or(VLDevice::Kind::mac);
        result.append({ known.id, known.name, kind, false, u"запомнено"_s });
    }
    return result;
}

// Nothing is returned both for an unknown device and for a known one without a send date.
std::optional<QDateTime> VLSendBook::lastSent(const QString &deviceId) const
{
    for (const VLKnownDevice &known : devices) {
        if (known.id == deviceId)
            return known.last;
    }
    return std::nullopt;
}

QString VLSendBook::file()
{
    if (!s_file)
        s_file = Home::account() + u"/Library/Application Support/Velmora/передачи.json"_s;
    return *s_file;
}

void VLSendBook::setFile(const QString &path)
{
    s_file = path;
}

// A missing file and an unreadable one both give an empty book; only `unreadable` tells them
// apart. It is set when something is at the path but could not be read or decoded.
VLSendBook VLSendBook::load(const QString &path, bool *unreadable)
{
    if (unreadable)
        *unreadable = false;
    const auto bytes = SettingsFile::read(path);
    if (const auto book = bytes ? decode(*bytes) : std::nullopt)
        return *book;
    if (unreadable)
        *unreadable = somethingAt(path);
    return {};
}

std::optional<QByteArray> VLSendBook::encoded() const
{
    QJsonArray knownDevices;
    for (const VLKnownDevice &device : devices) {
        // Optional keys are written only when they have a value, because decoding refuses a key
        // that is present without a valid one.
        QJsonObject object { { u"id"_s, device.id }, { u"name"_s, device.name }, { u"kind"_s, device.kind } };
        if (device.last)
            object.insert(u"last"_s, VLIsoDate::text(*device.last));
        knownDevices.append(object);
    }
    QJsonArray records;
    for (const VLSendRecord &record : history) {
        QJsonObject object { { u"id"_s, record.id }, { u"date"_s, VLIsoDate::text(record.date) },
            { u"project"_s, record.project }, { u"name"_s, record.name }, { u"method"_s, record.method },
            { u"target"_s, record.target }, { u"version"_s, record.version }, { u"ok"_s, record.ok },
            { u"result"_s, record.result } };
        if (record.deviceId)
            object.insert(u"deviceId"_s, *record.deviceId);
        records.append(object);
    }
    return VLHubWriter::prettyJSON(QJsonObject { { u"devices"_s, knownDevices }, { u"history"_s, records } });
}

bool VLSendBook::save(const QString &path, const VLSendBookChanges &changes)
{
    VLHubWriter::makeFolders(QFileInfo(path).absolutePath());
    // Held until the function returns, so that the load, the merge and the write form one step for
    // every writer using this lock. Loading before taking it could overwrite changes another app
    // had just saved.
    const FileLock lock(path);
    bool unreadable = false;
    VLSendBook book = load(path, &unreadable);
    if (unreadable && !setAside(path))
        return false; // writing now would lose the unreadable file
    changes.applyTo(book);
    const auto bytes = book.encoded();
    // A result from writeAtomically that tests true means failure, hence the negation. On false
    // the caller keeps its changes for the next save.
    return bytes && !VLHubWriter::writeAtomically(path, *bytes);
}

void VLSendBookChanges::note(const VLSendRecord &record, const std::optional<VLDevice> &device)
{
    // The record's own date is stored as the send date, so a later replay dates the device by the
    // send and not by the save.
    m_steps.append({ kept(record), device ? std::optional(kept(*device)) : std::nullopt, record.date });
}

void VLSendBookChanges::remember(const VLDevice &device, const std::optional<QDateTime> &sent)
{
    m_steps.append({ std::nullopt, kept(device), sent });
}

void VLSendBookChanges::applyTo(VLSendBook &book) const
{
    // The ids already in the file make a replay harmless: a step whose record was written before
    // does not add it twice.
    QSet<QString> ids;
    for (const VLSendRecord &record : std::as_const(book.history))
        ids.insert(record.id);
    // Steps run in the order they were made, so the latest name and date of a device win. A step
    // whose record is already present still updates its device through the second branch.
    for (const Step &step : m_steps) {
        if (step.record && !ids.contains(step.record->id)) {
            ids.insert(step.record->id);
            book.note(*step.record, step.device);
        } else if (step.device) {
            book.remember(*step.device, step.sent);
        }
    }
}
