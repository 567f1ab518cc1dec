/*
 * Feeds files in by two routes, a direct ServiceProvider::sendFiles call and drag events sent to a
 * DropOverlay on a button, and reads the outcome from the history of the shared Sender. That
 * Sender outlives each test, so tests that read its history empty it first, once TestHome and
 * FakeSharing are in place. The service call has its result ready on return, while a drop is
 * accepted first and sent later from the event loop. The last test covers the overlay's other
 * duty, letting clicks through to the button.
 */
#include "Parcelo/main/DropOverlay.h"
#include "Parcelo/main/engine/Lang.h"
#include "Parcelo/main/engine/Sender.h"
#include "Parcelo/main/engine/ServiceProvider.h"
#include "support/FakeSharingService.h"
#include "support/TestHome.h"

#include <QFile>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// Files reach the sender from a drop on the menu-bar icon and from the file manager's service.
class TestDropAndService : public QObject
{
    Q_OBJECT
private slots:
    void init() { L::setForTesting(false); }
    void cleanup() { L::setForTesting(std::nullopt); }

    void serviceSendsExistingFiles();
    void serviceWithoutFiles_data();
    void serviceWithoutFiles();
    void dropSendsFiles();
    void dropOfTextIsNotOffered();
    void clicksReachTheButton();
};

void TestDropAndService::serviceSendsExistingFiles()
{
    TestHome home;
    FakeSharing sharing;
    // Entries left by an earlier test would otherwise be counted below.
    Sender::shared().setHistory({});
    // The temporary QFile creates an empty file and closes it at the end of the statement.
    QFile(home.file(QStringLiteral("a"))).open(QIODevice::WriteOnly);
    QMimeData data;
    // One file exists and one does not. The missing one is left out of the entry and does not fail
    // the send.
    data.setUrls({QUrl::fromLocalFile(home.file(QStringLiteral("a"))), QUrl::fromLocalFile(home.file(QStringLiteral("deleted")))});
    // A preset text shows that success leaves the error alone and doesn't even clear it.
    QString error = QStringLiteral("untouched");
    ServiceProvider().sendFiles(&data, {}, &error);
    QCOMPARE(error, QStringLiteral("untouched"));
    QCOMPARE(Sender::shared().history().size(), 1);
    QCOMPARE(Sender::shared().history().first().names, QStringList{QStringLiteral("a")});
}

void TestDropAndService::serviceWithoutFiles_data()
{
    QTest::addColumn<bool>("text");
    // Two ways to end up with nothing, a URL whose file is gone and data with no URL at all, must
    // give the same message.
    QTest::newRow("vanished files") << false;
    QTest::newRow("no file URLs") << true;
}

void TestDropAndService::serviceWithoutFiles()
{
    QFETCH(bool, text);
    TestHome home;
    FakeSharing sharing;
    Sender::shared().setHistory({});
    QMimeData data;
    if (text)
        data.setText(QStringLiteral("hello"));
    else
        data.setUrls({QUrl::fromLocalFile(home.file(QStringLiteral("gone")))});
    QString error;
    ServiceProvider().sendFiles(&data, {}, &error);
    QCOMPARE(error, QStringLiteral("No files to send."));
    QVERIFY(Sender::shared().history().isEmpty());
    QVERIFY(sharing.made.isEmpty());
}

void TestDropAndService::dropSendsFiles()
{
    TestHome home;
    FakeSharing sharing;
    Sender::shared().setHistory({});
    QFile(home.file(QStringLiteral("a"))).open(QIODevice::WriteOnly);
    QFile(home.file(QStringLiteral("b"))).open(QIODevice::WriteOnly);
    QPushButton button;
    button.resize(24, 22);
    // Declared after the button it is attached to, so it is destroyed first.
    DropOverlay overlay(&button);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(home.file(QStringLiteral("a"))), QUrl::fromLocalFile(home.file(QStringLiteral("b")))});
    // The source offers both copy and move. The overlay must settle on copy, since a move would
    // allow the source to remove the originals.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&overlay, &enter);
    QVERIFY(enter.isAccepted());
    QCOMPARE(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&overlay, &drop);
    QVERIFY(drop.isAccepted());
    // The send follows the drop, not inside it.
    QVERIFY(Sender::shared().history().isEmpty());
    // Keeps the event loop running until the deferred send has happened.
    QTRY_COMPARE(Sender::shared().history().size(), 1);
    // Two files dropped together make one history entry with two names.
    QCOMPARE(Sender::shared().history().first().names.size(), 2);
}

void TestDropAndService::dropOfTextIsNotOffered()
{
    TestHome home;
    FakeSharing sharing;
    Sender::shared().setHistory({});
    QPushButton button;
    DropOverlay overlay(&button);
    QMimeData data;
    data.setText(QStringLiteral("https://example.org"));
    // The data does carry a URL, just not one of a local file, so the mere presence of URLs must
    // not be enough to accept the drag.
    data.setUrls({QUrl(QStringLiteral("https://example.org"))});
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&overlay, &enter);
    QVERIFY(!enter.isAccepted());
    // Sends are deferred, so an immediate look at the history would miss one still pending.
    QTest::qWait(20);
    QVERIFY(Sender::shared().history().isEmpty());
}

void TestDropAndService::clicksReachTheButton()
{
    QPushButton button;
    button.resize(40, 30);
    DropOverlay overlay(&button);
    // The overlay covers the whole button from construction on, before anything is shown.
    QCOMPARE(overlay.geometry(), button.rect());
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QSignalSpy clicked(&button, &QPushButton::clicked);
    // Aimed at the overlay, not the button, so a count of one means the click got through and was
    // not doubled.
    QTest::mouseClick(&overlay, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QCOMPARE(clicked.count(), 1);
    // The overlay has to follow each resize, or part of the button would not take drops.
    button.resize(60, 30);
    QCOMPARE(overlay.geometry(), button.rect());
    // A left press is left to the button, while a move with the left button held is taken by the
    // overlay.
    QVERIFY(!DropOverlay::takesMouseEvent(QEvent::MouseButtonPress, Qt::LeftButton));
    QVERIFY(DropOverlay::takesMouseEvent(QEvent::MouseMove, Qt::LeftButton));
}

QTEST_MAIN(TestDropAndService)
#include "tst_dropandservice.moc"
