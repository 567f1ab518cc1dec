/*
 * Turns the current AirDrop state and send history into a menu whose items call back into the
 * shared objects. Titles, marks and the newest history entry are read while the menu is built, but
 * the actions look up the shared state or sender again when they are chosen. Apart from the item
 * that opens the window, no action needs the app object.
 */
#include "Parcelo/main/App.h"
#include "Parcelo/main/FilePicker.h"
#include "Parcelo/main/engine/AirDropState.h"
#include "Parcelo/main/engine/Lang.h"
#include "Parcelo/main/engine/Sender.h"
#include "Velmora/core/Quit.h"
#include "Velmora/menubar/StatusItem.h"
#include "Velmora/menubar/Window.h"
#include "platform/LoginItem.h"

#include <QMenu>
#include <QPointer>

// The status menu, built anew each time it opens so every title and check mark is current.
QMenu *App::buildMenu()
{
    // The menu has no parent and is handed to the caller, who decides how long it lives.
    auto *menu = new QMenu;
    AirDropState &state = AirDropState::shared();
    menu->addAction(VLStatusItem::header(state.summary()));
    menu->addSeparator();

    for (const Visibility::Value value : Visibility::allCases) {
        const Visibility visibility(value);
        const bool current = state.visibility() == value;
        // The action holds its own copy of the visibility, since the loop's variable is gone by
        // the time an item is chosen. Choosing one only starts the switch; the mark follows the
        // published value when a later menu is built.
        QAction *item = VLStatusItem::item(visibility.title(), QString(),
            current ? std::optional<QString>(QStringLiteral("checkmark")) : std::nullopt, true,
            [visibility] { AirDropState::shared().set(visibility); });
        // Only the current one carries a mark; the others are plain items, not empty check boxes.
        item->setCheckable(current);
        item->setChecked(current);
        menu->addAction(item);
    }
    menu->addSeparator();

    menu->addAction(VLStatusItem::item(L::t(QStringLiteral("Отправить файлы…"), QStringLiteral("Send Files…")),
        QStringLiteral("o"), QStringLiteral("paperplane"), true, [] { FilePicker::pickAndSend(); }));

    // first() must not be called on an empty list, so without history the whole item is left out.
    if (!Sender::shared().history().isEmpty()) {
        // The entry as it is now, even if the history changes before the item is chosen.
        const HistoryEntry newest = Sender::shared().history().first();
        menu->addAction(
            VLStatusItem::item(L::t(QStringLiteral("Ещё раз: "), QStringLiteral("Send again: ")) + newest.summary(),
                QString(), QStringLiteral("arrow.clockwise"), true, [paths = newest.paths] {
                    // The history keeps plain paths while send() is given URLs, so each path is
                    // converted: /tmp/a.txt becomes a file URL for the same file. The order of the
                    // entry's paths is kept.
                    QList<QUrl> urls;
                    for (const QString &path : paths)
                        urls << QUrl::fromLocalFile(path);
                    Sender::shared().send(urls);
                }));
    }

    // The guarded pointer turns null if the app object is destroyed, and window() is tested as
    // well. If either is absent, choosing the item does nothing.
    QPointer<App> self(this);
    menu->addAction(VLStatusItem::item(L::t(QStringLiteral("Открыть «Тосслайн»"), QStringLiteral("Open Tossline")),
        QString(), QStringLiteral("macwindow"), true, [self] {
            if (self && self->window())
                self->window()->show();
        }));
    // The header of this menu keeps the summary it was built with; what the check finds appears in
    // a menu built afterwards.
    menu->addAction(VLStatusItem::item(L::t(QStringLiteral("Проверить сейчас"), QStringLiteral("Check Now")), QString(),
        QStringLiteral("stethoscope"), true, [] { AirDropState::shared().refresh(); }));
    menu->addAction(
        VLStatusItem::item(L::t(QStringLiteral("AirDrop в Finder"), QStringLiteral("AirDrop in Finder")), QString(),
            QStringLiteral("dot.radiowaves.left.and.right"), true, [] { AirDropState::shared().openFinderAirDrop(); }));
    menu->addAction(VLStatusItem::item(L::t(QStringLiteral("Открыть «Загрузки»"), QStringLiteral("Open Downloads")),
        QString(), QStringLiteral("arrow.down.circle"), true, [] { AirDropState::shared().openDownloadsFolder(); }));
    // If the pane cannot be opened, openPane() puts a note into the shared state, which the home
    // screen shows.
    menu->addAction(
        VLStatusItem::item(L::t(QStringLiteral("Настройки Bluetooth"), QStringLiteral("Bluetooth Settings")), QString(),
            QStringLiteral("wave.3.right"), true,
            [] { AirDropState::shared().openPane(QStringLiteral("com.apple.BluetoothSettings")); }));
    menu->addSeparator();

    // The action asks for the registration status again instead of trusting the item's mark, which
    // Qt flips on the click and which may be out of date. Enabled leads to unregistering, any
    // other status to registering.
    QAction *login = VLStatusItem::item(L::t(QStringLiteral("Запускать при входе"), QStringLiteral("Open at Login")),
        QString(), std::nullopt, true, [] {
            // A failure is not shown: the check mark tells the real state at the next opening.
            if (LoginItem::status() == LoginItem::Status::Enabled)
                LoginItem::unregisterApp();
            else
                LoginItem::registerApp();
        });
    login->setCheckable(true);
    login->setChecked(LoginItem::status() == LoginItem::Status::Enabled);
    menu->addAction(login);

    menu->addAction(VLStatusItem::item(L::t(QStringLiteral("Выйти"), QStringLiteral("Quit")), QStringLiteral("q"),
        std::nullopt, true, [] { VLQuit::quit(); }));
    return menu;
}
