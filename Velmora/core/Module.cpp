/*
 * Holds the suite's module catalogue as a constant table, looks rows up in it, and converts a row
 * to and from JSON. Both lookups walk the one shared list, which is built on first use and never
 * changed afterwards, and they hand back a copy of the row. The start kind travels through JSON as
 * a word, and a single name table serves both directions. Reading is all or nothing: the first
 * unusable field ends it with an empty result, so a caller never sees a half-filled module.
 */
#include "Velmora/core/Module.h"

#include "Velmora/core/hub/JsonFields.h"

#include <QJsonArray>

#include <limits>

namespace {

struct StartName {
    VLModule::Start start;
    const char *raw;
};

// Every Start value needs a row here. One without a row would be written by toJson as an empty
// word, which startFromRaw does not find, so fromJson would refuse the object. The words are part
// of the stored form: changing one makes JSON written earlier unreadable.
constexpr StartName startNames[] = {
    { VLModule::Start::core, "core" },
    { VLModule::Start::service, "service" },
    { VLModule::Start::login, "login" },
    { VLModule::Start::demand, "demand" },
    { VLModule::Start::part, "part" },
    { VLModule::Start::timer, "timer" },
};

// Row order matters: all() exposes it as it stands, and the lookups return the first match, so a
// second row with the same id or bundle could never be found.
QList<VLModule> catalogue()
{
    using S = VLModule::Start;
    // Each row takes one of these two lists as its roles. The row helper receives its lists by
    // value, so moving from its parameter leaves these intact for the rows that follow.
    const QStringList both { QStringLiteral("main"), QStringLiteral("second") };
    const QStringList mainOnly { QStringLiteral("main") };
    // Arguments are positional, and the first nine are all plain strings, so two swapped ones
    // still compile. The braces below fill VLModule in its declaration order; reordering the
    // struct's fields means reordering them here as well. The strings are read as UTF-8 because
    // many of them are Cyrillic.
    const auto row
        = [](const char *id, const char *ru, const char *en, const char *about, const char *symbol, const char *project,
              const char *app, const char *exe, const char *bundle, S start, QStringList agents,
              std::optional<int> port, std::optional<QString> parent, QStringList roles, bool fold, bool live) {
              return VLModule { QString::fromUtf8(id), QString::fromUtf8(ru), QString::fromUtf8(en),
                  QString::fromUtf8(about), QString::fromUtf8(symbol), QString::fromUtf8(project),
                  QString::fromUtf8(app), QString::fromUtf8(exe), QString::fromUtf8(bundle), start, std::move(agents),
                  port, std::move(parent), std::move(roles), fold, live };
          };
    const auto agents = [](std::initializer_list<const char *> labels) {
        QStringList list;
        for (const char *label : labels)
            list.append(QString::fromUtf8(label));
        return list;
    };
    // A parent is given as the id of another row, as "dialto" does with "lab". Nothing checks that
    // link, so renaming an id means updating the rows that name it.
    return {
        row("velmora", "Вельмора", "Velmora", "Общее ядро: оформление, реестр, знания", "circle.hexagongrid.fill",
            "velmora", "", "", "", S::core, {}, std::nullopt, std::nullopt, both, true, true),
        row("os", "Вельмора Орлина", "Orlin OS", "Один вход: витрина, модули, обновления", "square.grid.3x3.fill",
            "orlin-os", "Orlin OS", "orlin-os", "app.orlin.os", S::service, agents({ "app.orlin.os" }), std::nullopt,
            std::nullopt, both, false, true),
        row("agent", "Агент среды", "Orlin Agent", "Защищённые папки для всех программ — один доступ",
            "internaldrive.fill", "velmora", "Orlin Agent", "orlin-agent", "", S::service,
            agents({ "app.orlin.agent" }), std::nullopt, std::nullopt, both, true, true),
        row("lab", "RUV", "RUV", "Очередь задач и раздача по аккаунтам", "tray.full.fill", "ridide-rudazizi", "RUV",
            "RUV", "app.orlin.mindery", S::service, agents({ "app.orlin.lab.server", "app.orlin.vigilo" }), 4747,
            std::nullopt, mainOnly, true, false),
        row("dialto", "Диалто", "Dialto", "Telegram-бот: задачи и отчёты из любого места", "paperplane.fill",
            "ridide-rudazizi", "", "", "", S::part, {}, std::nullopt, QStringLiteral("lab"), mainOnly, true, true),
        row("zeyn", "Зейн", "Zeyn", "Надзиратель: % и текущий шаг задач, Mac и iPhone", "eye.fill", "zeyn", "Зейн",
            "zeyn", "app.orlin.zeyn", S::service, agents({ "app.orlin.zeyn.core" }), std::nullopt, std::nullopt,
            mainOnly, true, false),
        row("ardos", "Ardos", "Ardos", "База знаний студии", "brain.head.profile", "ardos", "Ardos", "ardos_bar",
            "app.orlin.ardos", S::service, agents({ "app.orlin.ardos" }), 4949, std::nullopt, both, true, true),
        row("talvo", "Тальво", "Talvo", "Второй Мак: синхронизация и общая сеть",
            "point.3.filled.connected.trianglepath.dotted", "talvo", "Тальво", "talvo", "app.orlin.talvo", S::login, {},
            std::nullopt, std::nullopt, both, true, true),
        row("korvid", "Корвид", "Korvid", "Ставит игры и программы на телефоны", "iphone.and.arrow.forward", "korvid",
            "Корвид", "korvid", "app.orlin.korvid", S::login, {}, 4791, std::nullopt, both, true, true),
        row("korra", "Корра-мост", "Korra Bridge", "Шифрованный доступ к Маку с телефона",
            "antenna.radiowaves.left.and.right", "korra", "Корра-мост", "korra-mac", "app.orlin.korra.mac", S::demand,
            {}, std::nullopt, std::nullopt, mainOnly, true, true),
        row("zandor", "Зандор", "Zandor", "Удалённое управление", "av.remote.fill", "zandor", "Зандор", "zandor",
            "app.orlin.zandor", S::demand, {}, std::nullopt, std::nullopt, both, true, true),
        row("semmic", "Семмик", "Semmic", "Настройка нового Мака и проверка среды", "wrench.and.screwdriver.fill",
            "semmic", "Семмик", "semmic", "app.semmic", S::demand, {}, std::nullopt, std::nullopt, both, true, true),
        row("studio", "Цельна", "Celna Studio", "Живые помощницы", "person.crop.circle.badge.plus", "celna-studio",
            "Цельна", "celna-studio", "app.orlin.celna", S::login, {}, std::nullopt, std::nullopt, both, true, true),
        row("pellum", "Пеллум", "Pellum", "Помощница в углу экрана", "sparkles", "pellum", "Pellum", "Pellum",
            "app.orlin.pellum", S::demand, {}, std::nullopt, std::nullopt, both, true, true),
        row("volten", "Вольтен", "Volten", "Заряд, время, ватты, здоровье и история за день", "battery.100percent.bolt",
            "volten", "Вольтен", "volten", "app.orlin.volten", S::login, {}, std::nullopt, std::nullopt, both, false,
            true),
        row("orvane", "Орван", "Orvane", "Слежка и восстановление, антирасточительство, скрипты для ручных операций",
            "eye.fill", "orvane", "Орван", "orvane", "app.orlin.orvane", S::service,
            agents({ "app.orlin.orvane", "app.orlin.orvane.app" }), 4766, std::nullopt, mainOnly, true, true),
        row("thrifta", "Трифта", "Thrifta", "Токены до и после экономии, $ в день, расходы платных сервисов",
            "chart.line.downtrend.xyaxis", "thrifta", "", "", "", S::timer, agents({ "app.orlin.thrifta-stats" }),
            std::nullopt, std::nullopt, mainOnly, true, true),
    };
}

} // namespace

QString VLModule::rawValue(Start start)
{
    for (const StartName &name : startNames) {
        if (name.start == start)
            return QString::fromLatin1(name.raw);
    }
    // Reached only by a value that has no row in the table; the caller gets a null string.
    return {};
}

std::optional<VLModule::Start> VLModule::startFromRaw(const QString &raw)
{
    // The comparison is exact, case included: "timer" is accepted, "Timer" gives nothing.
    for (const StartName &name : startNames) {
        if (raw == QLatin1String(name.raw))
            return name.start;
    }
    return std::nullopt;
}

QJsonObject VLModule::toJson() const
{
    // These keys are the ones fromJson looks up, so a key renamed or added here has to change
    // there too.
    QJsonObject object {
        { QStringLiteral("id"), id },
        { QStringLiteral("ru"), ru },
        { QStringLiteral("en"), en },
        { QStringLiteral("about"), about },
        { QStringLiteral("symbol"), symbol },
        { QStringLiteral("project"), project },
        { QStringLiteral("app"), app },
        { QStringLiteral("exe"), exe },
        { QStringLiteral("bundle"), bundle },
        { QStringLiteral("start"), rawValue(start) },
        { QStringLiteral("agents"), QJsonArray::fromStringList(agents) },
        { QStringLiteral("roles"), QJsonArray::fromStringList(roles) },
        { QStringLiteral("fold"), fold },
        { QStringLiteral("live"), live },
    };
    // Tests whether a port is present, not its value: a port of 0 would still be written. An
    // absent one leaves no key, which fromJson reads back as no port.
    if (port)
        object.insert(QStringLiteral("port"), qint64(*port));
    if (parent)
        object.insert(QStringLiteral("parent"), *parent);
    return object;
}

std::optional<VLModule> VLModule::fromJson(const QJsonValue &value)
{
    using namespace VLJsonFields;
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    // Only the keys asked for are looked at, so unknown extra keys in the object do not make it
    // fail.
    const auto field = [&object](const char *key) { return object.value(QLatin1String(key)); };

    VLModule module;
    // Paired by position with textKeys below. The loop's bound comes from textKeys alone, so a key
    // added without its target here would index past the end of this array.
    QString *const textFields[] = { &module.id, &module.ru, &module.en, &module.about, &module.symbol, &module.project,
        &module.app, &module.exe, &module.bundle };
    const char *const textKeys[] = { "id", "ru", "en", "about", "symbol", "project", "app", "exe", "bundle" };
    for (size_t i = 0; i < std::size(textKeys); ++i) {
        const auto read = text(field(textKeys[i]));
        if (!read)
            return std::nullopt;
        *textFields[i] = *read;
    }
    const auto startText = text(field("start"));
    // A missing or mistyped start and an unknown word both end up empty here, so the one check
    // below covers them all.
    const auto start = startText ? startFromRaw(*startText) : std::nullopt;
    const auto agentList = texts(field("agents"));
    const auto roleList = texts(field("roles"));
    const auto foldFlag = boolean(field("fold"));
    const auto liveFlag = boolean(field("live"));
    if (!start || !agentList || !roleList || !foldFlag || !liveFlag)
        return std::nullopt;
    module.start = *start;
    module.agents = *agentList;
    module.roles = *roleList;
    module.fold = *foldFlag;
    module.live = *liveFlag;

    const QJsonValue portValue = field("port");
    // A key that is not there reads as undefined, which is distinct from an explicit null; both
    // leave the port unset. Anything else must be a usable number, or the whole module is refused.
    if (!portValue.isUndefined() && !portValue.isNull()) {
        // The limits are those of int, the field's type, which the narrowing cast below relies on.
        const auto number = integer(portValue, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        if (!number)
            return std::nullopt;
        module.port = int(*number);
    }
    const QJsonValue parentValue = field("parent");
    if (!parentValue.isUndefined() && !parentValue.isNull()) {
        if (!parentValue.isString())
            return std::nullopt;
        // An empty string counts as a parent that is present, and toJson would write it out again.
        module.parent = parentValue.toString();
    }
    return module;
}

const QList<VLModule> &VLModule::all()
{
    // Built once, on first use; a function-local static is safe against concurrent first use.
    static const QList<VLModule> rows = catalogue();
    return rows;
}

// Texts compare as the platform compares them: canonically equivalent forms are equal.
std::optional<VLModule> VLModule::find(const QString &id)
{
    // Normalised once, outside the loop. With both sides in composed form, "й" typed as one
    // character equals "и" followed by a combining breve. Letter case still matters.
    const QString wanted = id.normalized(QString::NormalizationForm_C);
    for (const VLModule &module : all()) {
        if (module.id.normalized(QString::NormalizationForm_C) == wanted)
            return module;
    }
    return std::nullopt;
}

std::optional<VLModule> VLModule::findBundle(const QString &bundle)
{
    const QString wanted = bundle.normalized(QString::NormalizationForm_C);
    for (const VLModule &module : all()) {
        // The emptiness test comes first because several rows have no bundle: without it, an empty
        // argument would return the first of those rows instead of nothing.
        if (!module.bundle.isEmpty() && module.bundle.normalized(QString::NormalizationForm_C) == wanted)
            return module;
    }
    return std::nullopt;
}
