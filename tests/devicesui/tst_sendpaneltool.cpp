#include "Velmora/devices/views/SendPanel.h"

#include "tests/devicesui/SendViews.h"
#include "tests/support/MemoryPeak.h"
#include "tests/support/ScriptFolder.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;
using namespace SendViews;

namespace {

const QString project = u"lamp"_s;
const QString name = u"Лампа"_s;

bool sanitized()
{
    return !qEnvironmentVariableIsEmpty("VL_SANITIZE");
}

// The longest time the main loop went without running its timer while it was watched.
class PauseWatch
{
public:
    PauseWatch()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_clock.start();
        m_timer.start();
    }
    qint64 longest()
    {
        tick();
        return m_longest;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.elapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

} // namespace

// What the installer app's tool prints reaches the send panel bounded: one status line of a few
// hundred characters, a handful of links, and no address too long to mean anything.
class TestSendPanelTool : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_home = std::make_unique<SendViewsHome>(); }
    void cleanup()
    {
        VLElsewhere::setKorBinCandidatesForTesting({});
        QVERIFY(finishBackgroundWork(&VLSend::shared()));
        m_panel.reset();
        m_home.reset();
    }

    void aLongWordKeepsThePanelNarrow_data();
    void aLongWordKeepsThePanelNarrow();
    void floodsCostTheMainThreadLittle_data();
    void floodsCostTheMainThreadLittle();
    void anAddressTooLongForAQrCodeKeepsItsRowWithoutTheImage();

private:
    // The tool prints what `body` (a shell script) prints and exits with its status.
    void useKor(const QByteArray &body)
    {
        const QString path = m_tools.script(body);
        QVERIFY(!path.isEmpty());
        VLElsewhere::setKorBinCandidatesForTesting({ path });
    }
    // Opens the panel and asks for an iPhone link, granted at once; returns when the status ended.
    bool linked()
    {
        if (!m_panel) {
            m_panel = std::make_unique<VLSendPanel>(project, name, std::nullopt, std::nullopt, u"test"_s);
            m_panel->show();
        }
        VLSend::shared().link(project, name, VLDevice::Kind::iphone);
        if (!QTest::qWaitFor([this] { return m_home->owner.waiting() == 1; }))
            return false;
        m_home->owner.grant();
        const bool ended = QTest::qWaitFor(
            [] { return VLSend::shared().status().value(project).state != VLSendStatus::State::running; }, 60000);
        QCoreApplication::processEvents();
        return ended;
    }
    static QString status() { return VLSend::shared().status().value(project).text; }

    ScriptFolder m_tools;
    std::unique_ptr<SendViewsHome> m_home;
    std::unique_ptr<VLSendPanel> m_panel;
};

void TestSendPanelTool::aLongWordKeepsThePanelNarrow_data()
{
    QTest::addColumn<QByteArray>("usual");
    QTest::addColumn<QByteArray>("odd");
    const QByteArray word(2048, 'x');
    QTest::newRow("a failure line") << QByteArray("echo 'подпись не удалась'\nexit 1") << "echo '" + word + "'\nexit 1";
    QTest::newRow("a validity line") << QByteArray("echo 'iPhone: https://h/i/a'\necho 'Действует до 30.10'")
                                     << "echo 'iPhone: https://h/i/a'\necho 'Действует " + word + "'";
    QTest::newRow("an address") << QByteArray("echo 'iPhone: https://h/i/a'")
                                << "echo 'iPhone: https://h/" + word + "'";
}

// A 2 KB word asks for no more width than a usual answer.
void TestSendPanelTool::aLongWordKeepsThePanelNarrow()
{
    QFETCH(QByteArray, usual);
    QFETCH(QByteArray, odd);
    useKor(usual);
    QVERIFY(linked());
    const QSize hint = m_panel->sizeHint();
    const QSize least = m_panel->minimumSizeHint();
    useKor(odd);
    QVERIFY(linked());
    qInfo("width asked: %d (usual %d), least %d (usual %d)", m_panel->sizeHint().width(), hint.width(),
        m_panel->minimumSizeHint().width(), least.width());
    QVERIFY(status().size() < 500);
    QVERIFY(m_panel->sizeHint().width() <= hint.width() + 40);
    QVERIFY(m_panel->minimumSizeHint().width() <= least.width() + 40);
}

void TestSendPanelTool::floodsCostTheMainThreadLittle_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("done");
    QTest::newRow("100 MB without a line feed")
        << QByteArray("head -c 100000000 /dev/zero | tr '\\0' x\nexit 1") << false;
    QTest::newRow("2,000 lines with an address")
        << QByteArray("i=0\nwhile [ $i -lt 2000 ]; do echo \"Дом $i: http://192.168.1.20:4791/$i\"; i=$((i+1)); done")
        << true;
    QTest::newRow("1 MiB of lines with an address")
        << QByteArray("yes 'Дом: http://192.168.1.20:4791/a' | head -c 1048576") << true;
}

// The panel takes the answer in without a long pause of the main thread and without the memory
// of a QR image per line.
void TestSendPanelTool::floodsCostTheMainThreadLittle()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, done);
    useKor(body);
    m_panel = std::make_unique<VLSendPanel>(project, name, std::nullopt, std::nullopt, u"test"_s);
    m_panel->show();
    QCoreApplication::processEvents();
    MemoryPeak::reset();
    const qint64 before = MemoryPeak::bytes();
    PauseWatch pauses;
    QVERIFY(linked());
    QElapsedTimer drawing;
    drawing.start();
    m_panel->grab();
    const qint64 drawn = drawing.elapsed();
    const qint64 longest = pauses.longest();
    const qint64 grown = MemoryPeak::bytes() - before;
    qInfo("longest main-thread pause %lld ms, drawing %lld ms, peak grew %lld MB, %lld link rows", qlonglong(longest),
        qlonglong(drawn), qlonglong(grown >> 20), qlonglong(m_panel->findChildren<QWidget *>(u"link"_s).size()));
    QCOMPARE(
        VLSend::shared().status().value(project).state, done ? VLSendStatus::State::done : VLSendStatus::State::failed);
    QVERIFY(m_panel->findChildren<QWidget *>(u"link"_s).size() <= 6);
    const qint64 bound = sanitized() ? 1000 : 200;
    QVERIFY2(longest < bound, qPrintable(QString::number(longest)));
    QVERIFY2(drawn < bound, qPrintable(QString::number(drawn)));
    if (MemoryPeak::meaningful())
        QVERIFY2(grown < (100 << 20), qPrintable(QString::number(grown >> 20)));
}

// An address beyond what a QR code holds is still shown and copied, only without the picture.
void TestSendPanelTool::anAddressTooLongForAQrCodeKeepsItsRowWithoutTheImage()
{
    const QByteArray address = "http://h/" + QByteArray(3000, 'b');
    useKor("echo 'iPhone: https://h/i/a'\necho 'Дом: " + address + "'");
    QVERIFY(linked());
    const QList<QWidget *> rows = m_panel->findChildren<QWidget *>(u"link"_s);
    QCOMPARE(rows.size(), 2);
    QVERIFY(child(rows[0], u"qr"_s));
    QVERIFY(!child(rows[1], u"qr"_s));
    QVERIFY(child<QLabel>(rows[1], u"linkAddress"_s)->text() == QString::fromLatin1(address));
}

QTEST_MAIN(TestSendPanelTool)
#include "tst_sendpaneltool.moc"
