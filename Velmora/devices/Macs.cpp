/*
 * Turns the JSON reports of a group of Macs into display cards and a ranked list of alert events,
 * and loads, checks and stores the table that says which alert level goes to which channel. Cards
 * and events read the same node list and treat element 0 as this Mac, so callers must put it
 * first. Fields are read leniently: a figure of the wrong type counts as 0 and a text of the wrong
 * type falls back to a default. Routes are taken whole or not at all, both from disk and from a
 * request body. The only state that changes between calls is the port number.
 */
#include "Velmora/devices/Macs.h"

#include "Velmora/core/Graphemes.h"
#include "Velmora/core/VelmoraHub.h"
#include "platform/SettingsFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Atomic, so one thread can set the port while another reads it without a lock.
std::atomic<int> port { 4959 };

constexpr qsizetype titleLength = 120;
constexpr qsizetype textLength = 160;
constexpr double silentMs = VLMacs::silentMin * 60000.0;

// A figure as a whole number: NaN is 0, anything beyond the range of qint64 stops at its edge.
qint64 whole(double value)
{
    // This test has to come before the clamp: NaN passes through std::clamp unchanged, and
    // converting it to an integer is undefined.
    if (std::isnan(value))
        return 0;
    // The largest qint64 is about 9.22e18 and rounds up as a double, so clamping to that limit
    // itself could still overflow in the conversion.
    constexpr double edge = 9.2e18; // just inside qint64
    return qint64(std::clamp(value, -edge, edge));
}

// The fallback covers only values that are missing or not text. An empty string is text and comes
// back as it is, and a number is not converted.
QString textOr(const QJsonValue &value, const QString &fallback = {})
{
    return value.isString() ? value.toString() : fallback;
}

QString numberText(double value)
{
    // Below 9.0e15 a double holds whole numbers exactly, so they convert to qint64 without loss:
    // 42.0 becomes "42".
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.0e15)
        return QString::number(qint64(value));
    // With 17 significant digits, different doubles give different texts, so ids built from them
    // stay distinct.
    return QString::number(value, 'g', 17);
}

// A source's identifier as it goes into an event's id; nothing when it has none.
std::optional<QString> idText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return numberText(value.toDouble());
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return std::nullopt;
}

QJsonObject event(const QString &id, const QString &level, const QString &kind, double t, const QString &mac, qint64 n,
    qint64 limit, const QString &text)
{
    return QJsonObject { { "id", id }, { "level", level }, { "kind", kind }, { "t", t }, { "mac", mac }, { "n", n },
        { "limit", limit }, { "text", text } };
}

// Lower ranks sort first; a level not named here goes last.
int rank(const QJsonObject &event)
{
    const QString level = event.value("level").toString();
    if (level == QLatin1String("now"))
        return 0;
    if (level == QLatin1String("mark"))
        return 1;
    if (level == QLatin1String("quiet"))
        return 2;
    return 3;
}

// Takes the expected keys by value because it sorts its own copy, so callers may list them in any
// order. A missing key and an extra key both make the lists differ.
bool exactKeys(const QJsonObject &object, QStringList keys)
{
    QStringList have = object.keys();
    std::sort(keys.begin(), keys.end());
    return have == keys; // QJsonObject keys come sorted
}

} // namespace

namespace VLMacs {

int talvoPort()
{
    return port.load();
}

void setTalvoPort(int value)
{
    port.store(value);
}

Inputs::Inputs()
    : now(double(QDateTime::currentMSecsSinceEpoch()))
{ }

double num(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    if (value.isDouble()) {
        const double d = value.toDouble();
        return std::isfinite(d) ? d : 0;
    }
    if (value.isString()) {
        // The whole text: \A and \z, since ^ and $ would also pass a text that ends in a line feed.
        static const QRegularExpression spelled(QStringLiteral(R"(\A[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\z)"));
        const QString text = value.toString();
        if (!spelled.match(text).hasMatch())
            return 0;
        bool ok = false;
        const double d = text.toDouble(&ok);
        // A text can match the pattern and still be too large for a double, such as "1e999"; that
        // gives 0 as well.
        return ok && std::isfinite(d) ? d : 0;
    }
    return 0;
}

QString kind(const QString &name)
{
    // "book" is tested before "mac" because "MacBook" contains both: "MacBook Air" is a laptop,
    // "Mac mini" a desktop.
    const QString lower = name.toLower();
    if (lower.contains(QLatin1String("book")))
        return QStringLiteral("laptop");
    if (lower.contains(QLatin1String("mac")))
        return QStringLiteral("desktop");
    return QStringLiteral("pc");
}

QList<QJsonObject> cards(const QList<QJsonObject> &nodes, double now)
{
    QList<QJsonObject> result;
    // The index is the place in the node list, not among the cards. If element 0 is skipped for
    // want of an id, no card is marked as this Mac.
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const QJsonObject &node = nodes[i];
        const QString id = textOr(node.value("id"));
        if (id.isEmpty())
            continue;
        const double seen = num(node.value("seen"));
        // This Mac is online whatever its last report says. Another needs a report less than 90
        // seconds old, so one exactly 90000 ms old is offline, while a time ahead of this clock
        // counts as online.
        const bool online = i == 0 || (seen > 0 && now - seen < onlineMs);

        // The lab's list of working tasks, when the node reports one.
        std::optional<QJsonArray> lab;
        const QJsonValue labValue = node.value("lab");
        // The lab list is used only when "active" is an array holding nothing but objects;
        // otherwise the "doing" list serves instead. An empty array does qualify, giving 0 tasks
        // without a look at "doing".
        if (labValue.isObject() && !labValue.toObject().isEmpty()) {
            const QJsonValue active = labValue.toObject().value("active");
            if (active.isArray()) {
                const QJsonArray all = active.toArray();
                if (std::all_of(all.begin(), all.end(), [](const QJsonValue &t) { return t.isObject(); })) {
                    QJsonArray working;
                    for (const QJsonValue &task : all) {
                        const QJsonValue s = task.toObject().value("s");
                        // A task whose "s" is missing or not text counts as working.
                        if (!s.isString() || s.toString() == QLatin1String("working"))
                            working.append(task);
                    }
                    lab = working;
                }
            }
        }
        QStringList titles;
        qint64 tasks = 0;
        if (lab) {
            for (const QJsonValue &task : *lab)
                if (const QJsonValue t = task.toObject().value("t"); t.isString())
                    titles << t.toString();
            // Counts untitled tasks too, so the number can exceed the titles gathered: two working
            // tasks, one without a title, give 2 tasks and one title.
            tasks = lab->size();
        } else {
            // A list of texts only: one that holds anything else is of another type and gives none.
            const QJsonArray doingList = node.value("doing").toArray();
            if (std::all_of(doingList.begin(), doingList.end(), [](const QJsonValue &t) { return t.isString(); })) {
                for (const QJsonValue &title : doingList)
                    titles << title.toString();
            }
            tasks = titles.size();
        }
        QJsonArray doing;
        // The card shows at most three titles, while its task count keeps the full number.
        for (const QString &title : titles.mid(0, 3))
            doing.append(VLGraphemes::cut(title, titleLength));

        qint64 minutes = 0;
        // Full minutes only: 150000 ms gives 2. A report time in the future stops at 0, and a node
        // that never reported also shows 0.
        if (i != 0 && seen > 0)
            minutes = std::max<qint64>(0, whole(std::trunc((now - seen) / 60000)));
        const QJsonValue accepts = node.value("acceptsTasks");

        result << QJsonObject { { "id", id }, { "name", textOr(node.value("name"), id) }, { "me", i == 0 },
            { "online", online }, { "minutes", minutes }, { "seen", seen }, { "role", textOr(node.value("role")) },
            { "kind", kind(textOr(node.value("name"), id)) },
            { "diskFreeGB", whole(std::round(num(node.value("diskFreeGB")))) }, { "tasks", tasks }, { "doing", doing },
            { "version", textOr(node.value("version")) }, { "accepts", accepts.isBool() ? accepts.toBool() : true } };
    }
    return result;
}

bool upsOnBattery(const QString &pmset)
{
    // Empty lines are dropped before the first is taken, so a leading line break does no harm.
    // Later lines are not looked at, even if they name the UPS.
    const QStringList lines = pmset.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return !lines.isEmpty() && lines.first().contains(QLatin1String("'UPS Power'"));
}

std::optional<QString> talvoToken(const QString &home)
{
    const std::optional<QByteArray> bytes
        = SettingsFile::read(home + QStringLiteral("/Library/Application Support/Talvo/api.token"));
    if (!bytes)
        return std::nullopt;
    // Stateless makes a sequence cut off at the end of the file an error instead of being held
    // back for a further call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // decode converts lazily; storing the result in a QString is what runs it, so hasError must be
    // asked after this line.
    const QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    const QString token = text.trimmed();
    if (token.isEmpty())
        return std::nullopt;
    return token;
}

QList<QJsonObject> events(const Inputs &inputs)
{
    const double now = inputs.now;
    QList<QJsonObject> found;

    for (qsizetype i = 0; i < inputs.nodes.size(); ++i) {
        const QJsonObject &node = inputs.nodes[i];
        const QString mac = textOr(node.value("name"), textOr(node.value("id")));
        // The event id is built from the node's id, or from its name when the id is missing or of
        // an unusable type. Unlike a card, an event does not need a text id.
        const QString source = idText(node.value("id")).value_or(mac);
        const double seen = num(node.value("seen"));
        // The event is dated to the moment the limit was passed, not to now: a Mac last heard 20
        // minutes ago gives an event 5 minutes old with n = 20. Exactly 15 minutes is not yet
        // silent, and a node with no report time raises nothing.
        if (i > 0 && seen > 0 && now - seen > silentMs)
            found << event(QStringLiteral("silent:") + source, "now", "silent", seen + silentMs, mac,
                whole(std::trunc((now - seen) / 60000)), 0, {});
        const double free = num(node.value("diskFreeGB"));
        // Another Mac's disk figure counts only while it is online, so an old reading raises no
        // alert. A figure of 0 means none was given. The comparison uses the unrounded value: 14.6
        // against 15 raises an event that shows 15 of 15.
        if ((i == 0 || now - seen < onlineMs) && free > 0 && free < inputs.diskMinGB)
            found << event(QStringLiteral("disk:") + source, "now", "disk", i == 0 ? now : seen, mac,
                whole(std::round(free)), whole(std::trunc(inputs.diskMinGB)), {});
    }

    if (inputs.upsOnBattery) {
        const QString mac
            = inputs.nodes.isEmpty() ? inputs.hostName : textOr(inputs.nodes.first().value("name"), inputs.hostName);
        found << event(QStringLiteral("ups"), "now", "ups", now, mac, 0, 0, {});
    }

    for (const QJsonObject &record : inputs.kassa) {
        const double decided = num(record.value("decidedAt"));
        // The time of the decision comes first; the record's own time stands in when there is
        // none.
        const double at = decided > 0 ? decided : num(record.value("t"));
        // A record exactly a day old is already out.
        if (!(now - at < dayMs))
            continue;
        const QString status = textOr(record.value("status"));
        const QString text = VLGraphemes::cut(textOr(record.value("what")), textLength);
        // Amounts are rounded up in the events below, so a spend of 0.20 shows as 1 and not as 0.
        const double usd = num(record.value("usd"));
        const QString id = QStringLiteral("kassa:") + idText(record.value("id")).value_or(numberText(at));
        // A refusal is reported even when the amount is 0, while an automatic or granted approval
        // needs a positive one. Any other status gives no event. The words must match the stored
        // data letter for letter.
        if (status == QStringLiteral("отклонено"))
            found << event(id, "now", "kassaNo", at, {}, whole(std::ceil(usd)), 0, text);
        else if ((status == QStringLiteral("авто") || status == QStringLiteral("одобрено")) && usd > 0)
            found << event(id, "mark", "kassa", at, {}, whole(std::ceil(usd)), 0, text);
    }

    // The limit applies before rows are filtered: of 40 rows, 10 to 39 are looked at, and skipped
    // ones are not made up for by older rows.
    const qsizetype from = std::max<qsizetype>(0, inputs.journal.size() - 30);
    for (qsizetype i = from; i < inputs.journal.size(); ++i) {
        const QJsonObject &row = inputs.journal[i];
        const double t = num(row.value("t"));
        const QString what = VLGraphemes::cut(textOr(row.value("what")), textLength);
        if (!(now - t < dayMs) || what.isEmpty())
            continue;
        const QString id = QStringLiteral("j:") + idText(row.value("id")).value_or(numberText(t));
        if (textOr(row.value("kind")) == QLatin1String("error")) {
            QString text = what;
            // The reason is cut separately, so the joined text can be longer than the limit for
            // one part.
            if (const QString why = textOr(row.value("why")); !why.isEmpty())
                text += QStringLiteral(" — ") + VLGraphemes::cut(why, textLength);
            found << event(id, "mark", "zeynError", t, {}, 0, 0, text);
        } else {
            found << event(id, "quiet", "work", t, {}, 0, 0, what);
        }
    }

    // Stability keeps events of equal level and time in the order they were gathered: nodes, UPS,
    // approvals, journal.
    std::stable_sort(found.begin(), found.end(), [](const QJsonObject &a, const QJsonObject &b) {
        const int ra = rank(a), rb = rank(b);
        if (ra != rb)
            return ra < rb;
        return a.value("t").toDouble() > b.value("t").toDouble();
    });
    // Cutting after the sort means the least urgent and oldest events are the ones dropped.
    if (found.size() > maxEvents)
        found.resize(maxEvents);
    return found;
}

QJsonObject Route::json() const
{
    return QJsonObject { { "push", push }, { "telegram", telegram } };
}

// The key names here must agree with those fromJson reads and acceptRoutes demands, or stored
// routes would no longer load.
QJsonObject Routes::json() const
{
    return QJsonObject { { "now", now.json() }, { "mark", mark.json() }, { "quiet", quiet.json() } };
}

std::optional<Routes> Routes::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    auto route = [&](const char *level) -> std::optional<Route> {
        const QJsonValue v = object.value(QLatin1String(level));
        if (!v.isObject())
            return std::nullopt;
        const QJsonValue push = v.toObject().value("push");
        const QJsonValue telegram = v.toObject().value("telegram");
        if (!push.isBool() || !telegram.isBool())
            return std::nullopt;
        // Filled by position, so this order must follow the order of the fields in Route; the same
        // holds for Routes below.
        return Route { push.toBool(), telegram.toBool() };
    };
    const auto now = route("now"), mark = route("mark"), quiet = route("quiet");
    if (!now || !mark || !quiet)
        return std::nullopt;
    return Routes { *now, *mark, *quiet };
}

QString routesFile()
{
    return VLHub::root() + QStringLiteral("/alerts.json");
}

Routes loadRoutes(const QString &path)
{
    const std::optional<QByteArray> bytes = SettingsFile::read(path);
    if (!bytes)
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return {};
    // A document that is an array yields an empty object here and so ends in the defaults. One bad
    // level resets all three, not just itself.
    return Routes::fromJson(document.object()).value_or(Routes {});
}

std::optional<Routes> acceptRoutes(const QByteArray &body, const QString &path)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    if (!exactKeys(object, { "now", "mark", "quiet" }))
        return std::nullopt;
    // Only the shape is checked here; fromJson below checks that the flags are Booleans.
    for (const QJsonValue &level : object)
        if (!level.isObject() || !exactKeys(level.toObject(), { "push", "telegram" }))
            return std::nullopt;
    const std::optional<Routes> routes = Routes::fromJson(object);
    if (!routes)
        return std::nullopt;
    try {
        // Saving comes after every check, so a rejected body leaves the stored routes alone. What
        // is written is rebuilt from the parsed routes, not copied from the body.
        VLHub::save(QJsonDocument(routes->json()).toJson(QJsonDocument::Compact), path);
    } catch (const VLHub::Error &) {
        // A failed save looks the same to the caller as a rejected body.
        return std::nullopt;
    }
    return routes;
}

QJsonObject channels(const QString &home)
{
    bool apns = false;
    // A missing folder gives an empty list, and so no key.
    const QStringList names = QDir(home + QStringLiteral("/.config/orlin"))
                                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names)
        if (name.startsWith(QLatin1String("AuthKey_")) && name.endsWith(QLatin1String(".p8")))
            apns = true;
    // Tests only that the path exists, as a file or a folder; contents are not read.
    auto exists = [&](const char *relative) { return QFileInfo::exists(home + QLatin1String(relative)); };
    // The settings file is a second sign of the same channel, asked for only when no key file was
    // found.
    if (!apns)
        apns = exists("/.config/apns/.env.local");
    return QJsonObject { { "apns", apns }, { "firebase", exists("/.config/firebase") }, { "pushInApp", pushInApp },
        { "telegram", exists("/.config/chatforge/.env.local") } };
}

} // namespace VLMacs
