/*
 * Exercises the single shared VLPairWindow from show() to close with real models fed by a
 * PairHost. show() puts a panel on the model and starts its polling; the data that arrives resizes
 * the window, and a newly paired phone closes it after a delay. Closing by any of these routes
 * stops the polling and lets the model go. Since the window object is shared by the whole process,
 * cleanup() has to leave it closed for the next case.
 */
#include "Velmora/devices/views/PairView.h"
#include "Velmora/devices/views/PairWindow.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/SymbolIcons.h"
#include "support/PairHost.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Every message the process writes while a test runs.
QMutex g_messagesLock;
// Touched only while g_messagesLock is held, because Qt calls the handler on whichever thread
// writes the message.
QStringList g_messages;

void keepMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker lock(&g_messagesLock);
    g_messages << message;
}

} // namespace

class TestPairWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { VLSymbolIcons::setThemeIconsEnabled(false); }

    // Every window closed and gone, its panel and model with it.
    void cleanup()
    {
        // Also called when the case has closed the window itself, so close() must accept that
        // nothing is open. window() is null at once, but the widget is deleted later by the event
        // loop, hence the waiting check on the top-level widgets.
        VLPairWindow::shared().close();
        QVERIFY(!VLPairWindow::shared().window());
        QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    void showStartsTheModelInATitledFixedWindow()
    {
        PairHost host;
        host.answer(PairHost::waiting());
        auto model = host.model();
        VLPairWindow &pair = VLPairWindow::shared();
        QVERIFY(!pair.isOpen());
        pair.show(model, std::nullopt, VLPairWindow::Level::normal);
        QVERIFY(pair.isOpen());
        QVERIFY(model->polling());
        QWidget *win = pair.window();
        QVERIFY(QTest::qWaitForWindowExposed(win));
        QCOMPARE(win->windowTitle(), u"Connect phone"_s);
        QVERIFY(win->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!win->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!win->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!win->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // Not resizable, and exactly as large as the panel.
        QCOMPARE(win->minimumSize(), win->maximumSize());
        auto *view = win->findChild<VLPairView *>();
        QVERIFY(view);
        QTRY_VERIFY(model->data().has_value());
        // The window follows what the panel shows: the code rows make it taller.
        QTRY_COMPARE(win->size(), QSize(VLPairView::width, view->heightForWidth(VLPairView::width)));
        QVERIFY(win->height() > 268 + 40);
    }

    void aFloatingLevelStaysOnTopAndTheAppearanceIsTheContents()
    {
        PairHost host;
        VLPairWindow &pair = VLPairWindow::shared();
        pair.show(host.model(), Look::ColorScheme::Dark, VLPairWindow::Level::floating);
        QWidget *win = pair.window();
        QVERIFY(win->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        auto *view = win->findChild<VLPairView *>();
        QCOMPARE(VLEnvironment::colorScheme(view), std::optional(Look::ColorScheme::Dark));
        QVERIFY(VLEnvironment::isDark(view));
        // Needed between the two calls: on an open window show() would keep the dark appearance
        // and change only the level.
        pair.close();

        pair.show(host.model(), std::nullopt, VLPairWindow::Level::normal);
        QCOMPARE(VLEnvironment::colorScheme(pair.window()->findChild<VLPairView *>()), std::nullopt);
    }

    void showAgainOnlyRaisesAndAppliesTheLevel()
    {
        PairHost host;
        auto first = host.model();
        auto second = host.model(u"ru"_s);
        VLPairWindow &pair = VLPairWindow::shared();
        pair.show(first, Look::ColorScheme::Light, VLPairWindow::Level::normal);
        QWidget *win = pair.window();
        // Of the three arguments only the level takes effect while the window is open. The second
        // model is neither polled nor given an onConnected handler, and the title and the Light
        // appearance stay those of the first call.
        pair.show(second, Look::ColorScheme::Dark, VLPairWindow::Level::floating);
        QCOMPARE(pair.window(), win);
        QVERIFY(pair.isOpen());
        QCOMPARE(pair.model(), first);
        QCOMPARE(win->findChild<VLPairView *>()->model(), first);
        QCOMPARE(win->windowTitle(), u"Connect phone"_s);
        QVERIFY(win->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(VLEnvironment::colorScheme(win), std::optional(Look::ColorScheme::Light));
        QVERIFY(first->polling());
        QVERIFY(!second->polling());
        QVERIFY(!second->onConnected);
    }

    void closingStopsTheModelAndForgetsIt_data()
    {
        QTest::addColumn<bool>("byUser");
        QTest::newRow("close") << false;
        QTest::newRow("the window's close box") << true;
    }
    void closingStopsTheModelAndForgetsIt()
    {
        QFETCH(bool, byUser);
        PairHost host;
        auto model = host.model();
        VLPairWindow &pair = VLPairWindow::shared();
        pair.show(model, std::nullopt, VLPairWindow::Level::normal);
        QVERIFY(model->polling());
        // The close box reaches the window through its close event, not through
        // VLPairWindow::close(), yet both must stop the model before the call returns.
        if (byUser)
            pair.window()->close();
        else
            pair.close();
        QVERIFY(!pair.isOpen());
        QVERIFY(!model->polling());
        QVERIFY(!pair.model());
        // The panel goes through the event loop, so its hold on the model may end a little after
        // the close. A count of 1 then means that only the local variable is left.
        QTRY_VERIFY(!pair.window());
        // The window is done with: the panel no longer holds the model.
        QTRY_COMPARE(model.use_count(), 1);
    }

    void aPairedPhoneClosesTheWindowAfterAPause()
    {
        PairHost host;
        host.answer(PairHost::waiting({ PairHost::phone(u"a"_s, u"Old phone"_s) }));
        auto model = host.model();
        int hostCallback = 0;
        // show() puts its own handler in place of this one and does not call it in turn, so the
        // counter is still 0 at the end.
        model->onConnected = [&hostCallback] { ++hostCallback; };
        VLPairWindow &pair = VLPairWindow::shared();
        pair.show(model, std::nullopt, VLPairWindow::Level::normal);
        // The first answer must be taken in before the second is set. Otherwise phone b could
        // already be in the list that counts as known and would not be seen as new.
        QTRY_VERIFY(model->known().has_value());

        host.answer(PairHost::waiting(
            { PairHost::phone(u"a"_s, u"Old phone"_s), PairHost::phone(u"b"_s, u"Vera's iPhone"_s) }));
        QTRY_VERIFY_WITH_TIMEOUT(model->connected().has_value(), 5000);
        QElapsedTimer since;
        since.start();
        QVERIFY(pair.isOpen());
        QVERIFY(pair.window()->findChild<QWidget *>(u"pair-success"_s)->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!pair.isOpen(), 5000);
        // The stopwatch starts only when the polling check notices connected(), a little after the
        // window's own timer began. Noticed 50 ms late, the pause measures 50 ms short, and the
        // 200 allow for that.
        QVERIFY2(since.elapsed() >= VLPairWindow::closeDelayMs - 200, qPrintable(QString::number(since.elapsed())));
        QVERIFY(!model->polling());
        QCOMPARE(hostCallback, 0);
    }

    // The code and the link are on screen and in memory only: no message, title, object name or
    // file of the home folder carries them.
    void theCodeAndLinkStayOnScreen()
    {
        const VLPairData shown = PairHost::waiting();
        {
            QMutexLocker lock(&g_messagesLock);
            g_messages.clear();
        }
        // Installed before the host and model exist and put back after their scope has ended, so
        // messages from building and destroying them are collected too.
        const QtMessageHandler before = qInstallMessageHandler(keepMessage);
        {
            PairHost host;
            host.answer(shown);
            auto model = host.model();
            VLPairWindow &pair = VLPairWindow::shared();
            pair.show(model, std::nullopt, VLPairWindow::Level::normal);
            QTRY_VERIFY(model->data().has_value());
            QWidget *win = pair.window();
            // A plain QVERIFY keeps the code out of the failure report, where QCOMPARE would print
            // both values.
            QVERIFY(win->findChild<VLLabel *>(u"pair-code"_s)->text() == shown.code);
            QList<QObject *> objects { win };
            objects += win->findChildren<QObject *>();
            for (const QObject *object : std::as_const(objects)) {
                QVERIFY(!object->objectName().contains(shown.code));
                QVERIFY(!object->objectName().contains(shown.link));
                if (const auto *widget = qobject_cast<const QWidget *>(object)) {
                    QVERIFY(!widget->windowTitle().contains(shown.code));
                    QVERIFY(!widget->toolTip().contains(shown.code));
                    QVERIFY(!widget->toolTip().contains(shown.link));
                }
            }
            pair.close();
        }
        qInstallMessageHandler(before);
        {
            QMutexLocker lock(&g_messagesLock);
            for (const QString &message : std::as_const(g_messages)) {
                QVERIFY(!message.contains(shown.code));
                QVERIFY(!message.contains(shown.link));
            }
        }
        QDirIterator files(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            // Files over 1 MiB (1 << 20 bytes) and files that cannot be opened are passed over, so
            // the search covers small readable ones, hidden ones included.
            if (file.size() > (1 << 20) || !file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            QVERIFY(!bytes.contains(shown.code.toUtf8()));
            QVERIFY(!bytes.contains(shown.link.toUtf8()));
        }
    }
};

QTEST_MAIN(TestPairWindow)
#include "tst_pairwindow.moc"
