// The diagnostic scan: six facts about this computer, each turned into a row with a level and a
// sentence for the user.
#include "Parcelo/main/engine/AirDropState.h"

#include "Parcelo/main/engine/Lang.h"
#include "Parcelo/main/engine/Parse.h"
#include "Parcelo/main/engine/Shell.h"
#include "platform/Bluetooth.h"
#include "platform/Home.h"
#include "platform/SettingsFile.h"
#include "platform/ToolTable.h"
#include "platform/Wifi.h"

namespace {

// The fix fields stay empty here: the scan runs on a worker thread, and publish later passes each
// row through attachFix on the main thread.
Check row(const QString &id, const QString &title, Level level, const QString &detail)
{
    return Check { id, title, level, detail, std::nullopt, {} };
}

// The programs that scan starts are looked up here by their system path, so the tool table decides
// which file is run.
QString tool(const QString &systemPath)
{
    return ToolTable::path(systemPath);
}

// Contacts Only is a warning, not a failure: with the other five rows ok, dot gives yellow and
// summary counts 1 warning. Off is bad, yet dot answers gray and summary says AirDrop is off
// before either looks at levels. The switch has no default, so an enumerator added later without
// its own case would fall through to the reassuring Everyone row.
Check visibilityRow(Visibility vis)
{
    const QString title = L::t(QStringLiteral("Видимость AirDrop"), QStringLiteral("AirDrop visibility"));
    switch (vis) {
    case Visibility::off:
        return row(QStringLiteral("vis"), title, Level::bad,
            L::t(QStringLiteral("Выключена — Мак никого не видит и сам не виден."),
                QStringLiteral("Off — your Mac can't see anyone and isn't visible.")));
    case Visibility::contacts:
        return row(QStringLiteral("vis"), title, Level::warn,
            L::t(QStringLiteral("«Только контакты». Телефон друга без вас в контактах Мак не увидит."),
                QStringLiteral("Contacts Only. A friend's phone that doesn't have you in Contacts won't see "
                               "this Mac.")));
    case Visibility::everyone:
        break;
    }
    return row(
        QStringLiteral("vis"), title, Level::ok, L::t(QStringLiteral("«Для всех»."), QStringLiteral("Everyone.")));
}

// An empty optional means no adapter, which is kept apart from an adapter that is switched off.
// Level::unknown is counted by neither dot nor summary, so a computer with this row unknown and
// the other five ok still shows green.
Check wifiRow(std::optional<bool> powerOn)
{
    const QString title = QStringLiteral("Wi-Fi");
    if (!powerOn)
        return row(QStringLiteral("wifi"), title, Level::unknown,
            L::t(QStringLiteral("Адаптер не найден."), QStringLiteral("No Wi-Fi adapter found.")));
    if (*powerOn)
        return row(QStringLiteral("wifi"), title, Level::ok, L::t(QStringLiteral("Включён."), QStringLiteral("On.")));
    return row(QStringLiteral("wifi"), title, Level::bad,
        L::t(
            QStringLiteral("Выключен — AirDrop без Wi-Fi не работает."), QStringLiteral("Off — AirDrop needs Wi-Fi.")));
}

// The value is tested for presence before it is dereferenced; without that, a state that could not
// be read would be undefined behaviour instead of an unknown row.
Check bluetoothRow(std::optional<bool> bluetooth)
{
    const QString title = QStringLiteral("Bluetooth");
    if (!bluetooth)
        return row(QStringLiteral("bt"), title, Level::unknown,
            L::t(QStringLiteral("Не удалось определить: разрешите Bluetooth в Настройках → Конфиденциальность."),
                QStringLiteral("Unknown: allow Bluetooth in System Settings → Privacy & Security.")));
    if (*bluetooth)
        return row(QStringLiteral("bt"), title, Level::ok, L::t(QStringLiteral("Включён."), QStringLiteral("On.")));
    return row(QStringLiteral("bt"), title, Level::bad,
        L::t(QStringLiteral("Выключен — AirDrop ищет соседей через Bluetooth."),
            QStringLiteral("Off — AirDrop uses Bluetooth to find devices nearby.")));
}

// The sense is the reverse of the Wi-Fi and Bluetooth rows: here true is the bad answer, because
// blocking everything incoming also stops AirDrop from receiving.
Check firewallRow(std::optional<bool> blockAll)
{
    const QString title = L::t(QStringLiteral("Брандмауэр"), QStringLiteral("Firewall"));
    if (!blockAll)
        return row(QStringLiteral("fw"), title, Level::unknown,
            L::t(QStringLiteral("Не удалось определить."), QStringLiteral("Unknown.")));
    if (*blockAll)
        return row(QStringLiteral("fw"), title, Level::bad,
            L::t(QStringLiteral("Включено «Блокировать все входящие» — приём AirDrop невозможен."),
                QStringLiteral("“Block all incoming connections” is on — AirDrop can't receive.")));
    return row(QStringLiteral("fw"), title, Level::ok,
        L::t(QStringLiteral("Входящие не блокируются полностью."),
            QStringLiteral("Incoming connections are not fully blocked.")));
}

// Unlike its neighbours this takes the tool's raw text and gets a plain yes or no from the parser,
// so the row has no unknown level: whatever is not recognised as sharing being on is shown as off.
Check sharingRow(const QString &natOutput)
{
    const QString title = L::t(QStringLiteral("Общий доступ к интернету"), QStringLiteral("Internet Sharing"));
    if (Parse::sharingEnabled(natOutput))
        return row(QStringLiteral("hot"), title, Level::warn,
            L::t(QStringLiteral("Раздача интернета включена — занимает Wi-Fi и мешает AirDrop."),
                QStringLiteral("Internet Sharing is on — it occupies Wi-Fi and interferes with AirDrop.")));
    return row(
        QStringLiteral("hot"), title, Level::ok, L::t(QStringLiteral("Раздача выключена."), QStringLiteral("Off.")));
}

// An active Focus only hides alerts, so it is a warning: alone it turns the dot yellow, and a bad
// row elsewhere still makes it red.
Check focusRow(std::optional<bool> active)
{
    const QString title = L::t(QStringLiteral("Фокус / «Не беспокоить»"), QStringLiteral("Focus / Do Not Disturb"));
    if (!active)
        return row(QStringLiteral("focus"), title, Level::unknown,
            L::t(QStringLiteral("Не удалось проверить (macOS не даёт читать без «Полного доступа к диску»)."),
                QStringLiteral("Can't check (macOS requires Full Disk Access to read this).")));
    if (*active)
        return row(QStringLiteral("focus"), title, Level::warn,
            L::t(QStringLiteral("Фокус включён — уведомления о файлах могут не показываться."),
                QStringLiteral("Focus is on — incoming file alerts may be hidden.")));
    return row(QStringLiteral("focus"), title, Level::ok, L::t(QStringLiteral("Выключен."), QStringLiteral("Off.")));
}

// Nothing is returned when the file cannot be read, so that focusRow says it can't check instead
// of claiming that Focus is off.
std::optional<bool> focusState()
{
    // Only a regular file of settings size is read: anything else is as unreadable as a file
    // without the right to read it.
    const std::optional<QByteArray> bytes
        = SettingsFile::read(Home::account() + QStringLiteral("/Library/DoNotDisturb/DB/Assertions.json"));
    if (!bytes)
        return std::nullopt;
    return Parse::focusActive(*bytes);
}

} // namespace

std::optional<bool> AirDropState::bluetoothState()
{
    return Bluetooth::shared().powered();
}

// Runs the tools one after another on the calling thread, so their waiting times add up. It is
// static and hands everything back by value; refreshThen carries the result to publish on the
// object's own thread.
ScanResult AirDropState::scan(std::optional<bool> bluetooth)
{
    ScanResult result;

    // A key that was never written reads as Contacts Only, not known; a tool that cannot start
    // prints nothing, which also reads as Contacts Only, but known.
    QString setting = Shell::run(tool(QStringLiteral("/usr/bin/defaults")),
        { QStringLiteral("read"), QStringLiteral("com.apple.sharingd"), QStringLiteral("DiscoverableMode") });
    // The tool's complaint about a missing key is looked for in the same string that would
    // otherwise hold the value.
    result.known = !setting.contains(QLatin1String("does not exist"));
    // Emptied before parsing so that the words of the error message are never taken for a setting.
    if (!result.known)
        setting.clear();
    result.vis = Visibility::parse(setting);

    const QString firewall = Shell::run(
        tool(QStringLiteral("/usr/libexec/ApplicationFirewall/socketfilterfw")), { QStringLiteral("--getblockall") });
    const QString nat = Shell::run(tool(QStringLiteral("/usr/bin/defaults")),
        { QStringLiteral("read"), QStringLiteral("/Library/Preferences/SystemConfiguration/com.apple.nat"),
            QStringLiteral("NAT") });

    // A braced list is evaluated left to right, so Wi-Fi power and the Focus file are read here,
    // after the tools have finished. publish keeps this order when it copies the rows.
    result.checks = {
        visibilityRow(result.vis),
        wifiRow(Wifi::shared().powerOn()),
        bluetoothRow(bluetooth),
        firewallRow(Parse::firewallBlockAll(firewall)),
        sharingRow(nat),
        focusRow(focusState()),
    };
    return result;
}
