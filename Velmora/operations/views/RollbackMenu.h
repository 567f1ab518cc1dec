#pragma once

#include "Velmora/operations/AppBackups.h"

#include <QObject>
#include <QPointer>

class QAction;
class QMenu;

namespace VLAppBackups {

// Asks in a modal alert whether to roll the app back to the item, and only when the user agrees
// runs rollback with the same completion. Main thread.
void confirmAndRollback(const QString &app, const Item &item, const Done &done);

} // namespace VLAppBackups

// The "roll back" entry of a suite app's menu: a submenu of the app's backups, newest first, each
// asking before it rolls back, and a way to show the backups folder; a disabled entry while there
// are none. The backups are read again every time the menu that holds the entry opens.
class VLRollbackMenu final : public QObject
{
    Q_OBJECT

public:
    VLRollbackMenu(const QString &appName, VLAppBackups::Done done, QObject *parent = nullptr);
    ~VLRollbackMenu() override;

    // Adds the entry to the menu and refreshes it whenever that menu is about to show.
    void addTo(QMenu *menu);
    QAction *action() const { return m_action; }
    // Reads the backups again and rebuilds the entry.
    void refresh();

    QString appName() const { return m_appName; }

private:
    QString m_appName;
    VLAppBackups::Done m_done;
    QPointer<QAction> m_action;
    QMenu *m_submenu = nullptr;
};
