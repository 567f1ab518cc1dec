#include "Velmora/menubar/StatusItem.h"

#include "platform/BarColors.h"
#include "platform/Bundle.h"
#include "platform/TrayHost.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

// trayer as a panel along the top, painted in `tint` alone (its "transparency" at alpha 0).
QStringList trayerArguments(const QString &tint)
{
    return { QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
        QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("28"),
        QStringLiteral("--SetDockType"), QStringLiteral("true"), QStringLiteral("--transparent"), QStringLiteral("true"),
        QStringLiteral("--alpha"), QStringLiteral("0"), QStringLiteral("--tint"), tint };
}

// trayer running as the tray host until the test ends.
struct Trayer {
    explicit Trayer(const QString &tint) { process.start(QStringLiteral("trayer"), trayerArguments(tint)); }
    ~Trayer()
    {
        process.terminate();
        process.waitForFinished(5000);
    }
    QProcess process;
};

// How many of the icon's pixels on screen are drawn in the label colour a panel needs: dark ink
// on a light panel, light ink on a dark one.
int inkPixels(const QImage &shot, bool darkInk)
{
    int count = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const int lightness = shot.pixelColor(x, y).lightness();
            if (darkInk ? lightness < 100 : lightness > 150)
                ++count;
        }
    }
    return count;
}

// How many threads of this process watch the tray ("tray colours").
int trayWatchThreads()
{
    int count = 0;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile name(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "tray colours")
            ++count;
    }
    return count;
}

} // namespace

// The glyph on a real tray panel that states no colours: Debian's trayer with a light and with a
// dark tint, on the display that tray-panels.sh gives this test. Elsewhere it skips.
class TestTrayPanels : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void glyphStandsOutOnThePanel_data();
    void glyphStandsOutOnThePanel();
    void restsOnceTheIconIsInTheTray();
};

void TestTrayPanels::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("not an X11 display: tray-panels.sh runs this test");
    if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
        QSKIP("trayer is not installed");
    Bundle main;
    main.identifier = QStringLiteral("app.orlin.parcelo");
    Bundle::setMain(main);
    UserDefaults::setStandardDomain(main.identifier);
}

void TestTrayPanels::glyphStandsOutOnThePanel_data()
{
    QTest::addColumn<QString>("tint");
    QTest::addColumn<bool>("lightPanel");
    QTest::newRow("light") << QStringLiteral("0xdddddd") << true;
    QTest::newRow("dark") << QStringLiteral("0x202020") << false;
}

void TestTrayPanels::glyphStandsOutOnThePanel()
{
    QFETCH(QString, tint);
    QFETCH(bool, lightPanel);
    // The panel painted in the tint alone (trayer's "transparency" at alpha 0).
    Trayer trayer(tint);
    QVERIFY(trayer.process.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(TrayHost::shared().present() == std::optional<bool>(true), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);

    // Neither the tray nor a portal states a colour here: the panel itself decides.
    const QColor ink = BarColors::labelOn(!lightPanel);
    auto item
        = std::make_unique<VLStatusItem>(QStringLiteral("dot.radiowaves.left.and.right"), VLStatusItem::Dot::green);
    QTRY_VERIFY_WITH_TIMEOUT(item->item()->tray()->geometry().isValid(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(BarColors::shared().label(), std::optional<QColor>(ink), 10000);
    QCOMPARE(BarColors::shared().labelOrDefault(), ink);

    // What the screen shows: the glyph in that ink on the panel.
    const QRect icon = item->item()->tray()->geometry();
    QScreen *screen = QGuiApplication::primaryScreen();
    QImage shot;
    QTRY_VERIFY_WITH_TIMEOUT((shot = screen->grabWindow(0, icon.x(), icon.y(), icon.width(), icon.height()).toImage(),
                                 inkPixels(shot, lightPanel) >= 12),
        10000);

    // The panel's corner with the icon, four times enlarged, for a person to look at.
    const QRect corner
        = QRect(icon.topLeft() - QPoint(60, icon.y()), QSize(icon.width() + 120, 28)).intersected(screen->geometry());
    const QImage panel = screen->grabWindow(0, corner.x(), corner.y(), corner.width(), corner.height()).toImage();
    const QString dir = qEnvironmentVariable("VL_BUILD_DIR") + QStringLiteral("/shots");
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(panel.scaled(panel.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                .save(dir + QStringLiteral("/tray-panel-%1.png").arg(QLatin1String(QTest::currentDataTag()))));

    item.reset();
    trayer.process.terminate();
    QVERIFY(trayer.process.waitForFinished(5000));
    QTRY_VERIFY_WITH_TIMEOUT(TrayHost::shared().present() == std::optional<bool>(false), 10000);
}

void TestTrayPanels::restsOnceTheIconIsInTheTray()
{
    Trayer trayer(QStringLiteral("0xdddddd"));
    QVERIFY(trayer.process.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(TrayHost::shared().present() == std::optional<bool>(true), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);

    auto item
        = std::make_unique<VLStatusItem>(QStringLiteral("dot.radiowaves.left.and.right"), VLStatusItem::Dot::gray);
    QTRY_VERIFY_WITH_TIMEOUT(item->item()->tray()->geometry().isValid(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(BarColors::shared().label(), std::optional<QColor>(BarColors::labelOn(false)), 10000);
    // The panel behind the icon has been read: the item has handed its window over. The tray
    // host and the bar's colours follow the tray on one watch.
    QCOMPARE(trayWatchThreads(), 1);
    // Once the tray shows the icon, the item stops looking for the icon's window: no short timer
    // of it keeps running (the look goes on for 5 s when it never finds the window).
    const auto looking = [&item] {
        const QList<QTimer *> timers = item->findChildren<QTimer *>();
        return std::any_of(
            timers.cbegin(), timers.cend(), [](const QTimer *t) { return t->isActive() && t->interval() < 1000; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(!looking(), 2000);
}

QTEST_MAIN(TestTrayPanels)
#include "tst_traypanels.moc"
