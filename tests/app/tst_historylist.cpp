/*
 * Drives the history view through a Sender and a faked sharing service and checks which rows,
 * labels and buttons appear. Each test gets a new home, fake and sender from init(), usually fills
 * the history with setHistory(), then reads the view or clicks in it. The view is built by the
 * first call to list(), so it may start over a history that is already filled. Clicks act on the
 * sender, and their effect is read from its history and from the services the fake has recorded in
 * made.
 */
#include "Parcelo/main/HistoryList.h"
#include "Parcelo/main/engine/Lang.h"
#include "Parcelo/main/engine/Sender.h"
#include "Velmora/core/Strings.h"
#include "support/FakeSharingService.h"
#include "support/TestHome.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

// The send history section's content against the sender's published history, offscreen.
class TestHistoryList : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void emptyShowsOnlyTheNote();
    void sevenEntriesShowFiveNewest();
    void doneAndWaitingRows();
    void clearEmptiesAndStores();
    void againAddsAnEntryOnTop();
    void againWithVanishedFilesSendsNothing();

private:
    HistoryList &list();
    QString touch(const QString &name);
    static HistoryEntry entry(const QString &name, bool done = false, const QString &path = {});
    // isHidden() asks for the widget's own hidden flag, so a covered window does not matter. The
    // name must belong to an existing child, as the pointer is used directly.
    bool shown(const char *name) { return !list().findChild<QWidget *>(QLatin1String(name))->isHidden(); }

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakeSharing> m_sharing;
    std::unique_ptr<Sender> m_sender;
    std::unique_ptr<HistoryList> m_list;
};

void TestHistoryList::init()
{
    // English is pinned so that literals such as "Nothing sent yet." match under any system
    // language.
    L::setForTesting(false);
    m_home = std::make_unique<TestHome>();
    m_sharing = std::make_unique<FakeSharing>();
    m_sender = std::make_unique<Sender>();
}

void TestHistoryList::cleanup()
{
    // The list was built on *m_sender and has to go before it; the rest follows in the reverse
    // order of init().
    m_list.reset();
    m_sender.reset();
    m_sharing.reset();
    m_home.reset();
    L::setForTesting(std::nullopt);
}

HistoryList &TestHistoryList::list()
{
    // One view per test: later calls return the same widget, so changes made in between have to
    // reach a view that is already showing. cleanup() clears the pointer, and the next test builds
    // its own.
    if (!m_list) {
        m_list = std::make_unique<HistoryList>(*m_sender);
        m_list->resize(460, 400);
        m_list->show();
    }
    return *m_list;
}

QString TestHistoryList::touch(const QString &name)
{
    const QString path = m_home->file(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
    return path;
}

// The fixed date lets a test compare the exact date text. Without a path the entry points into
// /nowhere, so entry("a") gets "/nowhere/a". Names and paths run in parallel, one of each here.
HistoryEntry TestHistoryList::entry(const QString &name, bool done, const QString &path)
{
    HistoryEntry e;
    e.id = QUuid::createUuid();
    e.date = QDateTime(QDate(2026, 3, 4), QTime(9, 5));
    e.names = QStringList { name };
    e.paths = QStringList { path.isEmpty() ? QStringLiteral("/nowhere/") + name : path };
    e.done = done;
    return e;
}

void TestHistoryList::emptyShowsOnlyTheNote()
{
    QVERIFY(shown("history.empty"));
    QCOMPARE(list().findChild<QLabel *>(QStringLiteral("history.empty"))->text(), QStringLiteral("Nothing sent yet."));
    QCOMPARE(list().shownRows(), 0);
    QVERIFY(!shown("history.clear"));
}

void TestHistoryList::sevenEntriesShowFiveNewest()
{
    // All seven entries carry the same date, so the expected order is that of the list itself:
    // file0 to file4 are shown, file5 and file6 are left out.
    QList<HistoryEntry> history;
    for (int i = 0; i < 7; ++i)
        history << entry(QStringLiteral("file%1.txt").arg(i));
    m_sender->setHistory(history);

    QCOMPARE(list().shownRows(), 5);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(list().rows().at(i)->summary(), QStringLiteral("file%1.txt").arg(i));
    QVERIFY(!shown("history.empty"));
    QVERIFY(shown("history.clear"));
}

void TestHistoryList::doneAndWaitingRows()
{
    m_sender->setHistory({ entry(QStringLiteral("sent.pdf"), true), entry(QStringLiteral("waiting.pdf"), false) });
    QCOMPARE(list().shownRows(), 2);
    QVERIFY(list().rows().at(0)->done());
    QVERIFY(!list().rows().at(1)->done());
    const QDateTime when(QDate(2026, 3, 4), QTime(9, 5));
    // Checked twice: against the shared formatter, and against a literal that pins the format
    // itself.
    QCOMPARE(list().rows().at(0)->dateLabel()->text(), VL::date(when, true));
    QCOMPARE(list().rows().at(0)->dateLabel()->text(), QStringLiteral("04.03.2026 09:05"));
}

void TestHistoryList::clearEmptiesAndStores()
{
    m_sender->setHistory({ entry(QStringLiteral("a")), entry(QStringLiteral("b")) });
    QCOMPARE(list().shownRows(), 2);
    // The view already shows two rows here, so the click also proves that clearing refreshes a
    // live view.
    QTest::mouseClick(list().findChild<QPushButton *>(QStringLiteral("history.clear")), Qt::LeftButton);
    QCOMPARE(list().shownRows(), 0);
    QVERIFY(shown("history.empty"));
    QVERIFY(!shown("history.clear"));
    QVERIFY(Sender().history().isEmpty()); // what the next launch reads
}

void TestHistoryList::againAddsAnEntryOnTop()
{
    const QString a = touch(QStringLiteral("a.txt"));
    const QString b = touch(QStringLiteral("b.txt"));
    // entry() makes a single name and path; both lists are replaced together so that they stay
    // parallel and point at files that exist.
    HistoryEntry old = entry(QStringLiteral("a.txt"), true);
    old.names = QStringList { QStringLiteral("a.txt"), QStringLiteral("b.txt") };
    old.paths = QStringList { a, b };
    QList<HistoryEntry> history { old };
    for (int i = 0; i < 4; ++i)
        history << entry(QStringLiteral("older%1").arg(i));
    m_sender->setHistory(history);

    QTest::mouseClick(list().rows().at(0)->againButton(), Qt::LeftButton);
    QCOMPARE(m_sharing->made.size(), 1);
    // Both files go out in one request, in their stored order.
    QCOMPARE(m_sharing->made.first()->performed, (QList<QUrl> { QUrl::fromLocalFile(a), QUrl::fromLocalFile(b) }));
    // The history grows from five to six while the view stays at five rows: the new send, the old
    // entry, older0, older1 and older2. older3 is kept but no longer shown.
    QCOMPARE(m_sender->history().size(), 6);
    QCOMPARE(list().shownRows(), 5);
    QVERIFY(!list().rows().at(0)->done()); // the new send, not finished yet
    QCOMPARE(list().rows().at(1)->summary(), old.summary()); // the list moved down by one
    QCOMPARE(list().rows().at(4)->summary(), QStringLiteral("older2"));
}

void TestHistoryList::againWithVanishedFilesSendsNothing()
{
    // The path becomes "/nowhere/gone.txt", which is not on disk. Sending again then creates no
    // service, adds no entry and leaves no message.
    m_sender->setHistory({ entry(QStringLiteral("gone.txt"), true) });
    QTest::mouseClick(list().rows().at(0)->againButton(), Qt::LeftButton);
    QVERIFY(m_sharing->made.isEmpty());
    QCOMPARE(m_sender->history().size(), 1);
    QVERIFY(!m_sender->message());
}

// Widgets need a QApplication, so the GUI-less main used by the other plain tests would not do.
QTEST_MAIN(TestHistoryList)
#include "tst_historylist.moc"
