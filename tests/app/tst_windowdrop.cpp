/*
 * Sends made-up drag events to a DropZone inside a plain card and checks what reaches FakeSharing
 * through the shared Sender. Dropped files are gathered in DropBatch and go out a moment later as
 * one send, while files from the picker go out during the click. The Sender and the batch outlive
 * a single test, so init empties the history and cleanup resets the batch. The card is deleted
 * before the fake is removed.
 */
#include "Parcelo/main/DropZone.h"
#include "Parcelo/main/FilePicker.h"
#include "Parcelo/main/engine/DropBatch.h"
#include "Parcelo/main/engine/Lang.h"
#include "Parcelo/main/engine/Sender.h"
#include "support/FakeSharingService.h"
#include "support/TestHome.h"

#include <QDragEnterEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

// The drop zone of the send section: drops, the highlight, the picker button and the message.
class TestWindowDrop : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dropOfFilesReachesTheSender();
    void textIsRefused();
    void highlightFollowsTheDrag();
    void messageShowsUntilCleared();
    void chooseFilesSends();

private:
    QString touch(const QString &name);
    static bool enter(QWidget *zone, QMimeData *mime);
    static bool drop(QWidget *zone, QMimeData *mime);

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakeSharing> m_sharing;
    // Created in init and deleted in cleanup. The card owns the zone through its layout, so m_zone
    // must not be deleted separately.
    QWidget *m_card = nullptr;
    DropZone *m_zone = nullptr;
};

void TestWindowDrop::initTestCase()
{
    L::setForTesting(false);
    m_home = std::make_unique<TestHome>(); // before the shared sender reads its history
}

void TestWindowDrop::init()
{
    m_sharing = std::make_unique<FakeSharing>();
    Sender::shared().setHistory({});
    m_card = new QWidget;
    auto *layout = new QVBoxLayout(m_card);
    // The margin leaves room for the highlight, which reaches 8 pixels beyond the zone: 14 - 8
    // leaves 6 inside the card.
    layout->setContentsMargins(14, 14, 14, 14);
    m_zone = new DropZone(Sender::shared());
    layout->addWidget(m_zone);
    m_card->resize(480, 260);
    m_card->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_card));
}

void TestWindowDrop::cleanup()
{
    delete m_card;
    DropBatch::resetForTesting();
    m_sharing.reset();
}

// Creates a one-byte file in the test home, or overwrites it, and returns its path. The file
// closes on return, so callers can use it at once.
QString TestWindowDrop::touch(const QString &name)
{
    const QString path = m_home->file(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
    return path;
}

// sendEvent delivers directly, so the answer is known on return. A drag event starts out ignored,
// so true means that a handler accepted it.
bool TestWindowDrop::enter(QWidget *zone, QMimeData *mime)
{
    QDragEnterEvent event(QPoint(20, 20), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(zone, &event);
    return event.isAccepted();
}

bool TestWindowDrop::drop(QWidget *zone, QMimeData *mime)
{
    QDropEvent event(QPointF(20, 20), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(zone, &event);
    return event.isAccepted();
}

void TestWindowDrop::dropOfFilesReachesTheSender()
{
    const QList<QUrl> urls { QUrl::fromLocalFile(touch(QStringLiteral("one.txt"))),
        QUrl::fromLocalFile(touch(QStringLiteral("two.txt"))), QUrl::fromLocalFile(touch(QStringLiteral("three"))) };
    QMimeData mime;
    mime.setUrls(urls);
    QVERIFY(enter(m_zone, &mime));
    // Qt hands a drop to the widget that accepted the enter before it, so the order of these two
    // calls matters.
    QVERIFY(drop(m_zone, &mime));
    QVERIFY(m_sharing->made.isEmpty()); // gathered first
    QTRY_COMPARE(m_sharing->made.size(), 1); // one AirDrop window with all three
    QCOMPARE(m_sharing->made.first()->performed, urls);
    // Three files dropped together make one history entry, not three.
    QCOMPARE(Sender::shared().history().size(), 1);
}

void TestWindowDrop::textIsRefused()
{
    QMimeData mime;
    mime.setText(QStringLiteral("/tmp/not-a-drop"));
    // The data holds a text that looks like a path and a URL that isn't a local file. Neither may
    // count as a file.
    mime.setUrls({ QUrl(QStringLiteral("https://example.org/page")) });
    QVERIFY(!enter(m_zone, &mime));
    QVERIFY(!m_zone->targeted());
    QVERIFY(!m_zone->highlight()->isVisible());
    QVERIFY(!drop(m_zone, &mime));
    // A drop is sent on with a delay, so an immediate check would pass even if the zone had
    // wrongly taken this one.
    QTest::qWait(400);
    QVERIFY(m_sharing->made.isEmpty());
    QVERIFY(DropBatch::urls().isEmpty());
}

void TestWindowDrop::highlightFollowsTheDrag()
{
    QMimeData mime;
    mime.setUrls({ QUrl::fromLocalFile(touch(QStringLiteral("a"))) });
    QVERIFY(enter(m_zone, &mime));
    QVERIFY(m_zone->targeted());
    QWidget *frame = m_zone->highlight();
    QVERIFY(frame->isVisible());
    // A child widget is clipped to its parent, so a frame that reaches beyond the zone has to
    // belong to the card. A zone at (14, 14) gets a frame at (6, 6), 16 pixels wider and taller.
    QCOMPARE(frame->parentWidget(), m_card);
    QCOMPARE(frame->geometry(), m_zone->geometry().adjusted(-8, -8, 8, 8)); // 8 points beyond the zone
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(m_zone, &leave);
    QVERIFY(!m_zone->targeted());
    QVERIFY(!frame->isVisible());
}

void TestWindowDrop::messageShowsUntilCleared()
{
    QVERIFY(m_zone->messageLabel()->isHidden());
    // The working fake goes before the unavailable one is built, so the two never exist together.
    // The reset in cleanup then finds nothing to do.
    m_sharing.reset();
    FakeSharing unavailable(false);
    Sender::shared().send({ QUrl::fromLocalFile(touch(QStringLiteral("x"))) });
    QVERIFY(!m_zone->messageLabel()->isHidden());
    QCOMPARE(
        m_zone->messageLabel()->text(), QStringLiteral("AirDrop is unavailable right now. See Diagnostics below."));
    // Lets the event loop run, so a message that cleared itself soon after the send would be
    // caught.
    QTest::qWait(50);
    QVERIFY(!m_zone->messageLabel()->isHidden());
}

void TestWindowDrop::chooseFilesSends()
{
    const QUrl picked = QUrl::fromLocalFile(touch(QStringLiteral("picked.txt")));
    // The picked URL is captured by value, so the stored picker doesn't depend on this function's
    // local variable.
    FilePicker::setPickerForTesting([picked] { return std::optional<QList<QUrl>>(QList<QUrl> { picked }); });
    QTest::mouseClick(m_zone->chooseButton(), Qt::LeftButton);
    // Checked without waiting: picked files skip the gathering that dropped files go through.
    QCOMPARE(m_sharing->made.size(), 1);
    QCOMPARE(m_sharing->made.first()->performed, QList<QUrl> { picked });
    FilePicker::setPickerForTesting({});
}

QTEST_MAIN(TestWindowDrop)
#include "tst_windowdrop.moc"
