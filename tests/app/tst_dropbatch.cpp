/*
 * Adds URLs to DropBatch one at a time and checks how they are grouped into sends. A sink
 * installed before each test appends every batch to m_sent, so the number, content and order of
 * its lists show the batching. DropBatch keeps state between calls and is therefore reset around
 * each test. The timing is real: batches arrive only while a test waits on the event loop.
 */
#include "Parcelo/main/engine/DropBatch.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

class TestDropBatch : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup() { DropBatch::resetForTesting(); }

    void gapDecidesBatches_data();
    void gapDecidesBatches();
    void duplicatesAndOrderKept();
    void eachAddRestartsTheWait();
    void emptyAfterSending();

private:
    static QUrl file(const QString &name) { return QUrl::fromLocalFile(QStringLiteral("/tmp/") + name); }
    QList<QList<QUrl>> m_sent;
};

void TestDropBatch::init()
{
    m_sent.clear();
    DropBatch::resetForTesting();
    DropBatch::setSinkForTesting([this](const QList<QUrl> &urls) { m_sent << urls; });
}

void TestDropBatch::gapDecidesBatches_data()
{
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<int>("batches");
    QTest::newRow("0.1 s apart: one send") << 100 << 1;
    QTest::newRow("0.5 s apart: two sends") << 500 << 2;
}

void TestDropBatch::gapDecidesBatches()
{
    QFETCH(int, gapMs);
    QFETCH(int, batches);

    QElapsedTimer clock;
    clock.start();
    DropBatch::add(file(QStringLiteral("a")));
    QTest::qWait(gapMs);
    const qint64 gap = clock.elapsed();
    DropBatch::add(file(QStringLiteral("b")));
    // A 100 ms wait can overrun on a loaded machine, and 240 ms is too near the 0.25 s window to
    // promise one batch. The 500 ms row needs no such check, since lateness only widens its gap.
    if (batches == 1 && gap >= 240)
        QSKIP("the machine was too busy to add within the batch window");

    QTRY_COMPARE_WITH_TIMEOUT(m_sent.size(), batches, 2000);
    // Waits out another full window, so an extra batch arriving late fails the second comparison.
    QTest::qWait(400);
    QCOMPARE(m_sent.size(), batches);
    if (batches == 1)
        QCOMPARE(m_sent.first(), (QList<QUrl> { file(QStringLiteral("a")), file(QStringLiteral("b")) }));
    else
        QCOMPARE(m_sent, (QList<QList<QUrl>> { { file(QStringLiteral("a")) }, { file(QStringLiteral("b")) } }));
}

void TestDropBatch::duplicatesAndOrderKept()
{
    DropBatch::add(file(QStringLiteral("b")));
    DropBatch::add(file(QStringLiteral("a")));
    DropBatch::add(file(QStringLiteral("b")));
    QCOMPARE(DropBatch::urls().size(), 3);
    QTRY_COMPARE(m_sent.size(), 1);
    QCOMPARE(m_sent.first(),
        (QList<QUrl> { file(QStringLiteral("b")), file(QStringLiteral("a")), file(QStringLiteral("b")) }));
}

// The batch goes 0.25 s after the last add, not after the first one.
void TestDropBatch::eachAddRestartsTheWait()
{
    // If the second add did not restart the wait, the batch would go at 300 ms, before the check
    // at about 400 ms.
    DropBatch::setDelayForTesting(300ms);
    QElapsedTimer clock;
    clock.start();
    DropBatch::add(file(QStringLiteral("a")));
    QTest::qWait(200);
    DropBatch::add(file(QStringLiteral("b")));
    const qint64 lastAdd = clock.elapsed();
    if (lastAdd >= 290)
        QSKIP("the machine was too busy to add within the batch window");
    QTest::qWait(200); // 400 ms after the first add, 200 ms after the second
    // Past 290 ms the batch may rightly have gone, so emptiness is checked only below that.
    if (clock.elapsed() - lastAdd < 290)
        QVERIFY(m_sent.isEmpty());
    QTRY_COMPARE(m_sent.size(), 1);
    QCOMPARE(m_sent.first().size(), 2);
}

void TestDropBatch::emptyAfterSending()
{
    QVERIFY(!DropBatch::gathering());
    DropBatch::add(file(QStringLiteral("a")));
    QVERIFY(DropBatch::gathering());
    QTRY_COMPARE(m_sent.size(), 1);
    QVERIFY(!DropBatch::gathering());
    QVERIFY(DropBatch::urls().isEmpty());
    // An add after a send must start a new batch holding only its own URL.
    DropBatch::add(file(QStringLiteral("c")));
    QTRY_COMPARE(m_sent.size(), 2);
    QCOMPARE(m_sent.last(), QList<QUrl> { file(QStringLiteral("c")) });
}

// The timers need an event loop but no widgets, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestDropBatch)
#include "tst_dropbatch.moc"
