/*
 * Fills the shared visibility state and send history with fixed sample data once, then builds a
 * new root window for each of six tab and theme pairs, grabs it and saves it as a PNG. The data
 * gets to the window through the AirDropState and Sender singletons, not through arguments, so
 * initTestCase has to run first. The one check on a picture's content is whether a pixel near the
 * right edge is as dark or light as the theme asks; the rest is left to the eye.
 */
#include "OrlinGlass/GlassLook.h"
#include "Parcelo/main/RootView.h"
#include "Parcelo/main/engine/AirDropState.h"
#include "Parcelo/main/engine/Lang.h"
#include "Parcelo/main/engine/Sender.h"
#include "support/ServiceDoubles.h"
#include "support/TestHome.h"

#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

// Pictures of the three tabs in both schemes under the build folder, for a person to look at.
class TestWindowShots : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void shots_data();
    void shots();

private:
    // Created before the service doubles and released after them, so it outlives them.
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ServiceDoubles> m_services;
};

void TestWindowShots::initTestCase()
{
    L::setForTesting(false);
    m_home = std::make_unique<TestHome>();
    GlassLook::setKeyPrefix(QStringLiteral("airdrop."));
    m_services = std::make_unique<ServiceDoubles>();

    // A Mac visible to contacts only, with one warning, and a short history.
    ScanResult result;
    result.vis = Visibility::contacts;
    result.known = true;
    const QList<std::tuple<const char *, const char *, Level, const char *>> rows {
        { "vis", "AirDrop visibility", Level::warn,
            "Contacts Only: a phone that isn't in your Contacts won't see you." },
        { "wifi", "Wi-Fi", Level::ok, "On." },
        { "bt", "Bluetooth", Level::ok, "On." },
        { "fw", "Firewall", Level::ok, "Incoming connections are allowed." },
        { "hot", "Internet Sharing", Level::ok, "Off." },
        { "focus", "Focus", Level::unknown, "Couldn't read the Focus state." },
    };
    for (const auto &[id, title, level, detail] : rows) {
        Check c;
        c.id = QLatin1String(id);
        c.title = QString::fromUtf8(title);
        c.level = level;
        c.detail = QString::fromUtf8(detail);
        result.checks << c;
    }
    AirDropState::shared().publishForTesting(result);

    QList<HistoryEntry> history;
    const QList<std::tuple<QStringList, bool, int>> sends {
        { { QStringLiteral("Holiday.jpg"), QStringLiteral("Beach.jpg"), QStringLiteral("Sunset.jpg") }, true, 5 },
        { { QStringLiteral("Invoice March.pdf") }, false, 60 },
        { { QStringLiteral("Slides") }, true, 1440 },
    };
    for (const auto &[names, done, minutesAgo] : sends) {
        HistoryEntry e;
        e.id = QUuid::createUuid();
        // Dates count back from a fixed moment, not from the clock: 5 gives 18:25, 60 gives 17:30
        // and 1440 gives 18:30 the day before.
        e.date = QDateTime(QDate(2026, 3, 4), QTime(18, 30)).addSecs(-60 * minutesAgo);
        e.names = names;
        for (const QString &n : names)
            e.paths << QStringLiteral("/home/me/") + n;
        e.done = done;
        history << e;
    }
    Sender::shared().setHistory(history);
}

void TestWindowShots::cleanupTestCase()
{
    m_services.reset();
    m_home.reset();
}

void TestWindowShots::shots_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("theme");
    const QStringList names { QStringLiteral("home"), QStringLiteral("appearance"), QStringLiteral("about") };
    for (const QString &theme : { QStringLiteral("light"), QStringLiteral("dark") }) {
        // The tab number also indexes names, so the two must keep the same order and length; tab 1
        // with dark makes the row appearance-dark, which later becomes part of the file name.
        for (int tab = 0; tab < 3; ++tab)
            QTest::newRow(qPrintable(names.at(tab) + QLatin1Char('-') + theme)) << tab << theme;
    }
}

void TestWindowShots::shots()
{
    QFETCH(int, tab);
    QFETCH(QString, theme);
    // Set before the window is built, because the theme sits in a shared object and still holds
    // the previous row's value.
    GlassLook::shared().setTheme(theme);
    RootView root;
    root.resize(540, 640);
    root.setTab(tab);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    // Runs the event loop a little longer so that pending layout and paint work can finish before
    // the grab.
    QTest::qWait(50);

    const QString dir = qEnvironmentVariable("VL_BUILD_DIR", QDir::tempPath()) + QStringLiteral("/shots");
    QDir().mkpath(dir);
    const QString path
        = dir + QStringLiteral("/window-") + QLatin1String(QTest::currentDataTag()) + QStringLiteral(".png");
    const QImage image = root.grab().toImage();
    QVERIFY(image.save(path));
    // Light and dark differ where it matters: the background behind the content.
    const QColor corner = image.pixelColor(image.width() - 4, image.height() / 2);
    // Both sides are booleans: lightness under 0.5 must go with dark, and 0.5 or more with light.
    QCOMPARE(corner.lightnessF() < 0.5, theme == QLatin1String("dark"));

    if (tab == 0) { // the rest of the home screen: history and footnote
        // The maximum is read after the window is shown, since the scroll range depends on the
        // laid-out content.
        root.scroll()->verticalScrollBar()->setValue(root.scroll()->verticalScrollBar()->maximum());
        QTest::qWait(20);
        QVERIFY(root.grab().save(dir + QStringLiteral("/window-home-end-") + theme + QStringLiteral(".png")));
    }
}

QTEST_MAIN(TestWindowShots)
#include "tst_windowshots.moc"
