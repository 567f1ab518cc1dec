// The rollback menu entry and its confirmation.
#include "Velmora/operations/views/RollbackMenu.h"
#include "platform/Workspace.h"
#include "tests/support/TestHome.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

// Stands in for the desktop: it notes each path it is asked to open and reports success, so no
// Finder window appears during the test.
class RecordingWorkspace final : public Workspace
{
public:
    QStringList opened;
    bool openPath(const QString &path) override
    {
        opened << path;
        return true;
    }
};

// Keeps a picture of the widget under the build folder for a person to look at.
void saveForLooking(QWidget *widget, const QString &name)
{
    // Without the build folder variable nothing is saved, and the test's result is the same either
    // way.
    const QString folder = qEnvironmentVariable("VL_BUILD_DIR");
    if (!folder.isEmpty())
        widget->grab().save(folder + QLatin1Char('/') + name);
}

// Answers the next confirmation with the button of that text, once it shows, noting its texts.
void answer(const QString &button, QStringList &texts)
{
    // The confirmation blocks its caller in an event loop of its own, so the answer has to be
    // queued before the box is opened and is then run by that loop. The list is held by reference
    // and must live until then.
    QMetaObject::invokeMethod(
        qApp,
        [button, &texts] {
            auto *alert = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!alert)
                return;
            // The order is fixed: the question, the explanation, then the button texts. The
            // confirmation test compares the list in that order.
            texts << alert->text() << alert->informativeText();
            saveForLooking(alert, QStringLiteral("rollback-confirmation.png"));
            for (QAbstractButton *b : alert->buttons())
                texts << b->text();
            // A second loop, because a click closes the box; by then all texts have been noted and
            // the picture taken.
            for (QAbstractButton *b : alert->buttons()) {
                if (b->text() == button)
                    b->click();
            }
        },
        Qt::QueuedConnection);
}

} // namespace

class TestRollbackMenu : public QObject
{
    Q_OBJECT

private slots:
    void noBackupsIsOneDisabledEntry();
    void backupsMakeASubmenu();
    void confirmation_data();
    void confirmation();
};

void TestRollbackMenu::noBackupsIsOneDisabledEntry()
{
    // Created before the menu, so that the menu looks for backups in an empty home and not in the
    // real one.
    TestHome home;
    VLRollbackMenu menu(QStringLiteral("Корвид"), [](bool, const QString &) {});
    QCOMPARE(menu.action()->text(), QStringLiteral("Откатить к предыдущей версии — бекапов пока нет"));
    QVERIFY(!menu.action()->isEnabled());
    // With nothing to choose from there is no submenu at all, not merely an empty one.
    QVERIFY(!menu.action()->menu());
}

void TestRollbackMenu::backupsMakeASubmenu()
{
    TestHome home;
    RecordingWorkspace workspace;
    // Set before anything can be triggered, so the request to show the backups reaches the
    // recorder.
    Workspace::setForTesting(&workspace);
    QMenu parent;
    VLRollbackMenu menu(QStringLiteral("Корвид"), [](bool, const QString &) {});
    // Ties the entry to the parent's aboutToShow signal, which is what refreshes it below; the
    // menu was built while no backups existed.
    menu.addTo(&parent);
    const QString root = home.path() + QStringLiteral("/Projects/_app-backups");
    // The folder name holds the time, two underscores and the version. In the title the build
    // number in brackets and the .noindex ending are gone: "1.4.2 (37)" becomes "1.4.2".
    QDir().mkpath(root + QStringLiteral("/Корвид/2025-03-14_09-30-00__1.4.2 (37).noindex/Корвид.app"));
    QDir().mkpath(root + QStringLiteral("/Корвид/2025-01-10_18-05-00__1.3.noindex/Корвид.app"));
    // The backups appear the next time the menu opens.
    QMetaObject::invokeMethod(&parent, [&parent] { parent.aboutToShow(); });

    QVERIFY(menu.action()->isEnabled());
    QCOMPARE(menu.action()->text(), QStringLiteral("Откатить к предыдущей версии"));
    QVERIFY(menu.action()->menu());
    QStringList titles;
    // A separator has no text, so it is written as a dash to make its place in the list checkable.
    for (QAction *a : menu.action()->menu()->actions())
        titles << (a->isSeparator() ? QStringLiteral("—") : a->text());
    // The newest backup comes first, March before January, and the entry that shows the folder
    // stands last behind the separator.
    QCOMPARE(titles,
        (QStringList { QStringLiteral("1.4.2 · 14 мар., 09:30"), QStringLiteral("1.3 · 10 янв., 18:05"),
            QStringLiteral("—"), QStringLiteral("Показать бекапы в Finder") }));
    parent.popup(QPoint(0, 0));
    menu.action()->menu()->popup(QPoint(0, 0));
    // The picture can only be taken once the window is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(menu.action()->menu()));
    saveForLooking(menu.action()->menu(), QStringLiteral("rollback-menu.png"));
    menu.action()->menu()->hide();
    parent.hide();
    menu.action()->menu()->actions().last()->trigger();
    // The folder holding all backups of this program is opened, not that of a single version.
    QCOMPARE(workspace.opened, QStringList { root + QStringLiteral("/Корвид") });
    // The recorder lives on this function's stack, so the shared pointer to it is cleared before
    // it goes.
    Workspace::setForTesting(nullptr);
}

void TestRollbackMenu::confirmation_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("runs");
    QTest::newRow("confirmed") << "Откатить" << true;
    QTest::newRow("cancelled") << "Отмена" << false;
}

void TestRollbackMenu::confirmation()
{
    QFETCH(QString, button);
    QFETCH(bool, runs);
    TestHome home;
    // Exists only if the script ran, which tells a cancelled rollback from a confirmed one.
    const QString ran = home.file(QStringLiteral("ran"));
    const QString script = home.path() + QStringLiteral("/Projects/velmora/tools/appver.sh");
    QDir().mkpath(QFileInfo(script).path());
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("echo \"$@\" > '" + QFile::encodeName(ran) + "'\necho готово\n");
    file.close();
    const QString root = home.path() + QStringLiteral("/Projects/_app-backups");
    QDir().mkpath(root + QStringLiteral("/Корвид/2025-03-14_09-30-00__1.4.2 (37).noindex/Корвид.app"));

    // Empty until the callback is called, so no answer differs from an answer with an empty text.
    std::optional<QString> message;
    VLRollbackMenu menu(QStringLiteral("Корвид"), [&](bool, const QString &text) { message = text; });
    QStringList texts;
    // Must come before the trigger, which doesn't return until the box is closed.
    answer(button, texts);
    // The backup was made before the menu was built, so the submenu is there without opening a
    // parent, and its first entry is the only backup.
    menu.action()->menu()->actions().first()->trigger();

    QCOMPARE(texts,
        (QStringList { QStringLiteral("Откатить «Корвид» к версии 1.4.2?"),
            QStringLiteral("Программа закроется и откроется снова. Текущая версия сохранится — к ней можно "
                           "вернуться тем же меню."),
            QStringLiteral("Откатить"), QStringLiteral("Отмена") }));
    if (runs) {
        // The script's result arrives later through the event loop, so the check is repeated until
        // it does or the time runs out.
        QTRY_VERIFY(message.has_value());
        QCOMPARE(*message, QStringLiteral("готово"));
        QVERIFY(QFile::exists(ran));
    } else {
        // Nothing was started: whatever the pool ran has ended and posted its answer by now.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(!message.has_value());
        QVERIFY(!QFile::exists(ran));
    }
}

QTEST_MAIN(TestRollbackMenu)
#include "tst_rollbackmenu.moc"
