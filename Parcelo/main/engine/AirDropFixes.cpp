// Switching AirDrop visibility, opening the system's AirDrop window and System Settings panes,
// and the one-click fixes of the diagnostic rows.
#include "Parcelo/main/engine/AirDropState.h"

#include "Parcelo/main/engine/Lang.h"
#include "Parcelo/main/engine/OpenDownloads.h"
#include "Parcelo/main/engine/Shell.h"
#include "platform/AppleScript.h"
#include "platform/SystemSettings.h"
#include "platform/ToolTable.h"
#include "platform/Wifi.h"
#include "platform/Workspace.h"

#include <QFuture>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <thread>

namespace {

// openFinderAirDropAfter() tries the AirDrop app first and opens plain Finder as its last resort.
const QString airDropApp = QStringLiteral("/System/Library/CoreServices/Finder.app/Contents/Applications/AirDrop.app");
const QString finderApp = QStringLiteral("/System/Library/CoreServices/Finder.app");

// Writes the setting, restarts the daemon so that it takes the new value, waits for it, and
// reads the value back. The read-back takes the tool's output as it is: a missing key reads as
// Contacts Only.
bool switchVisibility(Visibility wanted, std::chrono::milliseconds settle)
{
    // Runs on a worker thread and blocks it for the whole switch. It works from its arguments
    // alone and touches no member of the state, so it needs no lock.
    const QString defaults = ToolTable::path(QStringLiteral("/usr/bin/defaults"));
    Shell::run(defaults,
        { QStringLiteral("write"), QStringLiteral("com.apple.sharingd"), QStringLiteral("DiscoverableMode"),
            QStringLiteral("-string"), wanted.rawValue() });
    // The results of the write and of this restart are not looked at; the read-back alone decides
    // whether the switch worked.
    Shell::run(ToolTable::path(QStringLiteral("/usr/bin/killall")), { QStringLiteral("sharingd") });
    std::this_thread::sleep_for(settle);
    const QString read = Shell::run(
        defaults, { QStringLiteral("read"), QStringLiteral("com.apple.sharingd"), QStringLiteral("DiscoverableMode") });
    // If everyone was wanted and contacts is read back, the result is false and the user gets the
    // failure note.
    return Visibility::parse(read) == wanted;
}

QString successNote(Visibility v)
{
    return L::ru() ? QStringLiteral("Готово: «") + v.title()
            + QStringLiteral("». Если телефон всё ещё не видит — откройте окно AirDrop в Finder (кнопка "
                             "ниже) и проверьте там.")
                   : QStringLiteral("Done: ") + v.title()
            + QStringLiteral(". If the phone still can't see your Mac, open AirDrop in Finder (button "
                             "below) and check there.");
}

QString failureNote(Visibility v)
{
    return L::ru() ? QStringLiteral("macOS не приняла настройку из программы. Откройте окно AirDrop в Finder и "
                                    "выберите «")
            + v.title() + QStringLiteral("» внизу окна.")
                   : QStringLiteral("macOS didn't accept the setting. Open AirDrop in Finder and choose “") + v.title()
            + QStringLiteral("” at the bottom of the window.");
}

} // namespace

// Returns at once: the old note is cleared, and the slow part runs on the state's worker pool. The
// continuation has this object as its context, so it runs in the object's own thread, where notes
// may be set, and is dropped if the object is destroyed first.
void AirDropState::set(Visibility visibility)
{
    setNote(std::nullopt);
    QtConcurrent::run(&workers(), switchVisibility, visibility, m_switchDelay)
        .then(this, [this, visibility](bool accepted) {
            if (accepted) {
                setNote(successNote(visibility));
            } else {
                // The text is shown first and also handed on, because a later hint would otherwise
                // replace it.
                const QString failure = failureNote(visibility);
                setNote(failure);
                openFinderAirDropAfter(failure);
            }
            // Runs after success and failure alike, so that the picker and the checks show what
            // the system has now and not what was asked for.
            refresh();
        });
}

void AirDropState::openFinderAirDrop()
{
    openFinderAirDropAfter(std::nullopt);
}

// Tries three ways in turn: the AirDrop app, Finder's shortcut sent by script, and Finder alone.
// The first two return without touching the note; only the last leaves the user a step to do, so
// only it adds a hint.
void AirDropState::openFinderAirDropAfter(const std::optional<QString> &failure)
{
    Workspace &workspace = Workspace::shared();
    if (workspace.exists(airDropApp)) {
        workspace.openPath(airDropApp);
        return;
    }
    // Finder to the front, then Shift-Command-R, Finder's AirDrop shortcut.
    const QString source = QStringLiteral("tell application \"Finder\" to activate\n"
                                          "tell application \"System Events\" to keystroke \"r\" using {command "
                                          "down, shift down}");
    // Any outcome other than failed ends the search here, so Finder is not opened a second time.
    if (AppleScript::shared().run(source) != AppleScript::Outcome::failed)
        return;
    workspace.openPath(finderApp);
    const QString hint = L::t(QStringLiteral("В Finder выберите Переход → AirDrop (⇧⌘R)."),
        QStringLiteral("In Finder choose Go → AirDrop (⇧⌘R)."));
    // After a failed switch the note has two parts, the failure and then the hint on a new line;
    // otherwise it is the hint alone.
    setNote(failure ? *failure + QLatin1Char('\n') + hint : hint);
}

bool AirDropState::openSettings(const QString &pane)
{
    // Strict mode rejects a malformed pane name instead of repairing it. The result is then false,
    // as when no program opens, so openPane() shows the same note for both.
    const QUrl address(QStringLiteral("x-apple.systempreferences:") + pane, QUrl::StrictMode);
    if (!address.isValid())
        return false;
    return SystemSettings::shared().open(address);
}

void AirDropState::openPane(const QString &pane)
{
    if (!openSettings(pane))
        setNote(noSettingsProgramNote(pane));
}

void AirDropState::openDownloadsFolder()
{
    if (!openDownloads())
        setNote(noDownloadsProgramNote());
}

QString AirDropState::noSettingsProgramNote(const QString &pane)
{
    // The pane by the name its button shows.
    QString en = pane;
    // A pane that is not listed below appears in the note by its raw identifier, in both
    // languages. A new pane in attachFix() therefore needs a name here as well.
    QString ru = pane;
    if (pane == QLatin1String("com.apple.BluetoothSettings")
        || pane == QLatin1String("com.apple.preference.security?Privacy_Bluetooth")) {
        en = ru = QStringLiteral("Bluetooth");
    } else if (pane == QLatin1String("com.apple.Network-Settings.extension")) {
        en = QStringLiteral("Firewall");
        ru = QStringLiteral("Брандмауэр");
    } else if (pane == QLatin1String("com.apple.Sharing-Settings.extension")) {
        en = QStringLiteral("Sharing");
        ru = QStringLiteral("Общий доступ");
    } else if (pane == QLatin1String("com.apple.Focus-Settings.extension")) {
        en = QStringLiteral("Focus");
        ru = QStringLiteral("Фокус");
    }
    return L::t(QStringLiteral("Не нашлось программы настроек для раздела «") + ru + QStringLiteral("»."),
        QStringLiteral("No settings program for ") + en + QStringLiteral(" was found on this desktop."));
}

QString AirDropState::noDownloadsProgramNote()
{
    return L::t(QStringLiteral("Не нашлось программы, чтобы открыть «Загрузки»."),
        QStringLiteral("No program to open Downloads was found on this desktop."));
}

void AirDropState::turnWifiOn(AirDropState *state)
{
    // Taken before the power call, because the state may be destroyed while that runs; each later
    // use tests the pointer again.
    const QPointer<AirDropState> self(state);
    const std::optional<QString> error = Wifi::shared().setPower(true);
    // An error that is present but has no text gives no note. The refresh below follows in either
    // case, so the Wi-Fi row shows the real power state.
    if (error && !error->isEmpty() && self)
        self->setNote(
            L::t(QStringLiteral("Не вышло включить Wi-Fi: "), QStringLiteral("Couldn't turn Wi-Fi on: ")) + *error);
    if (self)
        self->refresh();
}

// Works on its own copy of the row and returns it with a button title and an action added. Rows
// that are ok, and rows with an id not named here, come back without a fix.
Check AirDropState::attachFix(Check row)
{
    if (row.level == Level::ok)
        return row;
    // Fix actions hold the state weakly: a fix whose state is gone does nothing.
    const QPointer<AirDropState> self(this);
    // Makes an action for a given pane. The action copies the guarded pointer and the identifier,
    // since it runs long after this method has returned.
    const auto pane = [self](const QString &identifier) {
        return [self, identifier] {
            if (self)
                self->openPane(identifier);
        };
    };

    if (row.id == QLatin1String("vis")) {
        row.fixTitle = L::t(QStringLiteral("Сделать «Для всех»"), QStringLiteral("Set to Everyone"));
        // Takes the same path as the picker, so this fix also ends with a note and a refresh.
        row.fix = [self] {
            if (self)
                self->set(Visibility::everyone);
        };
    } else if (row.id == QLatin1String("wifi")) {
        // The power switch is offered only when the level is bad; a Wi-Fi row with a warning or an
        // unknown level keeps its text but gets no button.
        if (row.level != Level::bad)
            return row;
        row.fixTitle = L::t(QStringLiteral("Включить Wi-Fi"), QStringLiteral("Turn Wi-Fi On"));
        row.fix = [self] {
            if (self)
                turnWifiOn(self);
        };
    } else if (row.id == QLatin1String("bt")) {
        row.fixTitle = L::t(QStringLiteral("Открыть Bluetooth"), QStringLiteral("Open Bluetooth"));
        // An unknown level leads to the Bluetooth privacy pane, where access is granted; any other
        // level that is not ok leads to the Bluetooth settings themselves.
        row.fix = pane(row.level == Level::unknown ? QStringLiteral("com.apple.preference.security?Privacy_Bluetooth")
                                                   : QStringLiteral("com.apple.BluetoothSettings"));
    } else if (row.id == QLatin1String("fw")) {
        row.fixTitle = L::t(QStringLiteral("Открыть Брандмауэр"), QStringLiteral("Open Firewall"));
        row.fix = pane(QStringLiteral("com.apple.Network-Settings.extension"));
    } else if (row.id == QLatin1String("hot")) {
        row.fixTitle = L::t(QStringLiteral("Открыть «Общий доступ»"), QStringLiteral("Open Sharing"));
        row.fix = pane(QStringLiteral("com.apple.Sharing-Settings.extension"));
    } else if (row.id == QLatin1String("focus")) {
        row.fixTitle = L::t(QStringLiteral("Открыть Фокус"), QStringLiteral("Open Focus"));
        row.fix = pane(QStringLiteral("com.apple.Focus-Settings.extension"));
    }
    return row;
}
