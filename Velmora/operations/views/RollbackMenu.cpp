/*
 * Builds a submenu of an app's backups and starts a rollback once the user confirms it. refresh
 * reads the list from disk and rebuilds the submenu, at construction and again before a menu given
 * to addTo shows. A click on a backup goes to confirmAndRollback, which blocks in a modal alert
 * and passes the completion on to rollback. One action serves throughout; only its text, state and
 * submenu change.
 */
#include "Velmora/operations/views/RollbackMenu.h"

#include "Velmora/core/Version.h"
#include "platform/Workspace.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace VLAppBackups {

void confirmAndRollback(const QString &app, const Item &item, const Done &done)
{
    QMessageBox alert;
    alert.setObjectName(QStringLiteral("rollbackConfirmation"));
    alert.setIcon(QMessageBox::Question);
    alert.setText(QStringLiteral("Откатить «") + app + QStringLiteral("» к версии ") + VLVersion::text(item.version)
        + QLatin1Char('?'));
    alert.setInformativeText(QStringLiteral(
        "Программа закроется и откроется снова. Текущая версия сохранится — к ней можно вернуться тем же меню."));
    QPushButton *confirm = alert.addButton(QStringLiteral("Откатить"), QMessageBox::AcceptRole);
    alert.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    alert.setDefaultButton(confirm);
    // A menu-bar app has no window in front: the alert comes forward itself so it is seen.
    alert.show();
    alert.raise();
    alert.activateWindow();
    alert.exec();
    // Escape or closing the alert does not yield the confirm button, so both count as a refusal
    // and `done` is not called from here.
    if (alert.clickedButton() == confirm)
        rollback(app, item, done);
}

} // namespace VLAppBackups

VLRollbackMenu::VLRollbackMenu(const QString &appName, VLAppBackups::Done done, QObject *parent)
    : QObject(parent)
    , m_appName(appName)
    , m_done(std::move(done))
    , m_action(new QAction(this))
{
    m_action->setObjectName(QStringLiteral("rollbackMenu"));
    refresh();
}

// The submenu has no parent and QAction::setMenu takes no ownership, so it is deleted by hand; the
// action goes with this object as its child.
VLRollbackMenu::~VLRollbackMenu()
{
    delete m_submenu;
}

void VLRollbackMenu::addTo(QMenu *menu)
{
    menu->addAction(m_action);
    connect(menu, &QMenu::aboutToShow, this, &VLRollbackMenu::refresh);
}

void VLRollbackMenu::refresh()
{
    // The pointer clears itself if the action was deleted elsewhere.
    if (!m_action)
        return;
    const QList<VLAppBackups::Item> items
        = VLAppBackups::list(m_appName, VLAppBackups::root(QProcessEnvironment::systemEnvironment()));
    // Detached before the delete, so the action never points at a dead menu. The null left behind
    // also keeps the early return for an empty list from leaving a stale pointer.
    m_action->setMenu(nullptr);
    delete m_submenu;
    m_submenu = nullptr;
    if (items.isEmpty()) {
        m_action->setText(QStringLiteral("Откатить к предыдущей версии — бекапов пока нет"));
        m_action->setEnabled(false);
        return;
    }
    m_action->setText(QStringLiteral("Откатить к предыдущей версии"));
    m_action->setEnabled(true);
    m_submenu = new QMenu;
    m_submenu->setObjectName(QStringLiteral("rollbackItems"));
    for (const VLAppBackups::Item &item : items) {
        QAction *entry = m_submenu->addAction(VLAppBackups::title(item));
        // Captured by value, since `items` ends with this call while the entry stays clickable
        // until the next refresh.
        connect(entry, &QAction::triggered, this,
            [app = m_appName, item, done = m_done] { VLAppBackups::confirmAndRollback(app, item, done); });
    }
    m_submenu->addSeparator();
    QAction *show = m_submenu->addAction(QStringLiteral("Показать бекапы в Finder"));
    connect(show, &QAction::triggered, this, [app = m_appName] {
        Workspace::shared().openPath(
            VLAppBackups::root(QProcessEnvironment::systemEnvironment()) + QLatin1Char('/') + app);
    });
    m_action->setMenu(m_submenu);
}
