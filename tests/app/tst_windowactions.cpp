/*
 * Clicks real buttons in RootView, DiagnosticsList and MainView and checks what comes of it: a
 * failure note, a started program or log line, and an opened URL. Qt Test runs init and cleanup
 * around each data row, so a row gets its own TestHome and ServiceDoubles. cleanup waits for
 * background work before it takes these down, doubles first. PATH and XDG_CURRENT_DESKTOP belong
 * to the whole process and one test overwrites them, so they are saved once at the start and put
 * back after each row.
 */
#include "AirDropWorld.h"
#include "OrlinGlass/GlassLook.h"
#include "Parcelo/main/DiagnosticsList.h"
#include "Parcelo/main/MainView.h"
#include "Parcelo/main/RootView.h"
#include "Parcelo/main/engine/AirDropState.h"
#include "Parcelo/main/engine/Lang.h"
#include "Parcelo/main/engine/Sender.h"
#include "platform/SystemLog.h"
#include "support/ServiceDoubles.h"
#include "support/TestHome.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

// The window's buttons that act outside the app, clicked in the real views: a visibility switch
// the system refuses, fixes that open the desktop's settings, and the Downloads folder.
class TestWindowActions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void refusedSwitchKeepsItsFailureInView_data();
    void refusedSwitchKeepsItsFailureInView();
    void fixOpensTheDesktopsSettings_data();
    void fixOpensTheDesktopsSettings();
    void downloadsIsTheDesktopsFolder();

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ServiceDoubles> m_services;
    QByteArray m_path;
    QByteArray m_desktop;
};

void TestWindowActions::initTestCase()
{
    GlassLook::setKeyPrefix(QStringLiteral("airdrop."));
    m_path = qgetenv("PATH");
    m_desktop = qgetenv("XDG_CURRENT_DESKTOP");
}

void TestWindowActions::init()
{
    // Tests start in English; a row that wants Russian overrides this before it builds its view.
    L::setForTesting(false);
    m_home = std::make_unique<TestHome>();
    m_services = std::make_unique<ServiceDoubles>();
}

void TestWindowActions::cleanup()
{
    AirDropState::waitForWorkForTesting();
    // The sink set by the settings test refers to a list local to that test, so an empty one
    // replaces it before another row can log.
    SystemLog::setSinkForTesting({});
    m_services.reset();
    m_home.reset();
    L::setForTesting(std::nullopt);
    GlassLook::shared().setTheme(QStringLiteral("system"));
    qputenv("PATH", m_path);
    qputenv("XDG_CURRENT_DESKTOP", m_desktop);
}

void TestWindowActions::cleanupTestCase()
{
    AirDropState::waitForWorkForTesting();
}

void TestWindowActions::refusedSwitchKeepsItsFailureInView_data()
{
    QTest::addColumn<bool>("russian");
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("expected");
    // The comparison is exact, line break included, so a change of the app's wording has to be
    // repeated here.
    const QString en = QStringLiteral(
        "macOS didn't accept the setting. Open AirDrop in Finder and choose “Everyone” at the bottom of the "
        "window.\nIn Finder choose Go → AirDrop (⇧⌘R).");
    const QString ru = QStringLiteral("macOS не приняла настройку из программы. Откройте окно AirDrop в Finder и "
                                      "выберите «Для всех» внизу окна.\nВ Finder выберите Переход → AirDrop (⇧⌘R).");
    // A plain literal streamed into a row is stored as a QString, which is what the theme column
    // holds.
    QTest::newRow("en-light") << false << "light" << en;
    QTest::newRow("en-dark") << false << "dark" << en;
    QTest::newRow("ru-light") << true << "light" << ru;
    QTest::newRow("ru-dark") << true << "dark" << ru;
}

// Makes the visibility write fail, clicks Everyone and waits for the note to take the failure
// text. It then checks that the wrapped label is tall enough and saves a picture.
void TestWindowActions::refusedSwitchKeepsItsFailureInView()
{
    QFETCH(bool, russian);
    QFETCH(QString, theme);
    QFETCH(QString, expected);
    L::setForTesting(russian);
    GlassLook::shared().setTheme(theme);
    // The stand-in refuses the write; there is no AirDrop window and no scripting on Linux.
    AirDropWorld::setVisibilityWord(QStringLiteral("Contacts Only"));
    // The refusal must stand before the click. The starting word is Contacts Only, so choosing
    // Everyone is a real change that has to be written.
    AirDropWorld::refuseVisibilityWrite();
    AirDropState::shared().setSwitchDelayForTesting(10ms);

    RootView root;
    root.resize(460, 640);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    auto *note = root.findChild<QLabel *>(QStringLiteral("visibility.note"));
    QVERIFY(note);
    QTest::mouseClick(root.findChild<QAbstractButton *>(QStringLiteral("visibility.everyone")), Qt::LeftButton);
    // The text arrives some time after the click. The 15 seconds are a ceiling: the check goes on
    // as soon as the text matches.
    QTRY_COMPARE_WITH_TIMEOUT(note->text(), expected, 15000);
    QVERIFY(note->isVisible());
    // The whole text is shown: it wraps and gets the height it needs.
    QTRY_VERIFY(note->height() >= note->heightForWidth(note->width()));

    // Leaves 60 pixels above or below the note. Bringing it into view may also shift the area
    // sideways, so the horizontal bar is set back to 0 and the picture starts at the left edge.
    root.scroll()->ensureWidgetVisible(note, 0, 60);
    root.scroll()->horizontalScrollBar()->setValue(0);
    QTest::qWait(50);
    const QString dir = qEnvironmentVariable("VL_BUILD_DIR", QDir::tempPath()) + QStringLiteral("/shots");
    QDir().mkpath(dir);
    // The row's tag is part of the name, so the rows don't overwrite each other: ru-dark gives
    // refused-switch-ru-dark.png.
    QVERIFY(root.grab().save(
        dir + QStringLiteral("/refused-switch-") + QLatin1String(QTest::currentDataTag()) + QStringLiteral(".png")));
}

void TestWindowActions::fixOpensTheDesktopsSettings_data()
{
    QTest::addColumn<QString>("program"); // empty: none installed
    QTest::addColumn<QString>("started");
    QTest::newRow("GNOME's control centre") << "gnome-control-center"
                                            << "gnome-control-center bluetooth";
    QTest::newRow("KDE's system settings") << "systemsettings"
                                           << "systemsettings kcm_bluetooth";
    QTest::newRow("none") << ""
                          << "";
}

// Puts a recording script named like the desktop's settings program on an otherwise empty PATH,
// clicks the Bluetooth fix and reads back how the script was called.
void TestWindowActions::fixOpensTheDesktopsSettings()
{
    QFETCH(QString, program);
    QFETCH(QString, started);
    SystemSettings::setForTesting(nullptr); // the desktop's own
    QTemporaryDir bin;
    const QString record = bin.filePath(QStringLiteral("record"));
    if (!program.isEmpty()) {
        // The file object lives in this block alone, so the script is flushed and closed before
        // the click can start it.
        QFile script(bin.filePath(program));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s %s\\n' \"${0##*/}\" \"$*\" >> '" + QFile::encodeName(record) + "'\n");
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // With the temporary folder as the whole PATH, programs installed on the test machine can't be
    // found, and the "none" row finds nothing.
    qputenv("PATH", QFile::encodeName(bin.path()));
    qputenv("XDG_CURRENT_DESKTOP", "");
    QStringList log;
    SystemLog::setSinkForTesting([&log](const QString &line) { log << line; });

    AirDropState state;
    DiagnosticsList list(state);
    list.resize(480, 600);
    list.show();
    ScanResult result;
    result.vis = Visibility::everyone;
    result.known = true;
    for (const char *id : { "vis", "wifi", "bt", "fw", "hot", "focus" }) {
        Check c;
        c.id = QLatin1String(id);
        c.title = c.id;
        // Bluetooth is the one failing check, and its row is where the fix button is looked for
        // below.
        c.level = c.id == QLatin1String("bt") ? Level::bad : Level::ok;
        result.checks << c;
    }
    state.publishForTesting(result);
    QPushButton *fix = list.row(QStringLiteral("bt"))->fixButton();
    QVERIFY(fix->isVisible());
    QCOMPARE(fix->text(), QStringLiteral("Open Bluetooth"));
    QTest::mouseClick(fix, Qt::LeftButton);

    // Gives an empty string when no record exists, which is how "nothing was started" reads;
    // trimming drops the script's line end.
    const auto recorded = [&record] {
        QFile file(record);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    };
    if (started.isEmpty()) {
        QCOMPARE(log.size(), 1);
        QVERIFY2(log.first().contains(QStringLiteral("com.apple.BluetoothSettings")), qPrintable(log.first()));
        // A program started by mistake would write its record a little later, so this waits before
        // checking that there is none.
        QTest::qWait(100);
        QCOMPARE(recorded(), QString());
    } else {
        QVERIFY(log.isEmpty());
        // The script runs as a separate process, so its record is polled for rather than read
        // once.
        QTRY_COMPARE_WITH_TIMEOUT(recorded(), started, 5000);
    }
}

void TestWindowActions::downloadsIsTheDesktopsFolder()
{
    // The desktop keeps its download folder under another name; the button opens that one.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An empty value would turn the path below into /user-dirs.dirs at the root of the file
    // system.
    QVERIFY(!config.isEmpty());
    QDir().mkpath(config);
    QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOWNLOAD_DIR=\"$HOME/Загрузки\"\n");
    // Closing flushes the line to disk, so it is there to be read when the button is clicked.
    dirs.close();
    QDir(m_home->path()).mkdir(QStringLiteral("Загрузки"));

    AirDropState state;
    Sender sender;
    MainView home(state, sender);
    home.show();
    QTest::mouseClick(home.findChild<QPushButton *>(QStringLiteral("visibility.downloads")), Qt::LeftButton);
    // Removed before the comparison, because a failed QCOMPARE returns at once and would leave the
    // file behind.
    dirs.remove();
    // Comparing the whole list also proves that the click opened one URL and no more.
    QCOMPARE(m_services->workspace.urls, QList<QUrl> { QUrl::fromLocalFile(m_home->file(QStringLiteral("Загрузки"))) });
}

QTEST_MAIN(TestWindowActions)
#include "tst_windowactions.moc"
