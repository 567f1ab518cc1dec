/*
 * Checks which program a settings address starts, and with which arguments, given the desktop name
 * and the programs found on PATH. Before each test function or data row, a fresh temporary folder
 * becomes the whole PATH and a log sink is hooked up; the test then installs scripts, calls open
 * and reads back the record file they append to. The started script runs on its own, so its effect
 * is polled for or given time to appear. PATH and XDG_CURRENT_DESKTOP belong to the whole process,
 * so their first values are saved before the tests and put back after the last one.
 */
#include "platform/SystemLog.h"
#include "platform/SystemSettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Settings panes opened through the desktop's own settings programs, found on a PATH that holds
// small stand-in scripts which write down how they were started.
class TestDesktopSystemSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void opensThePane_data();
    void opensThePane();
    void programNotExecutableIsPassedOver();
    void otherAddressesAreNotPanes();
    void neverWaitsForTheProgram();

private:
    void install(const QString &name, const QByteArray &before = {});
    QString started() const;

    QByteArray m_path;
    QByteArray m_desktop;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Lines the code under test logged since the last init; the sink set there appends to it.
    QStringList m_log;
};

namespace {

// A pane identifier is appended to this to form the full address, for example
// x-apple.systempreferences:com.apple.BluetoothSettings.
const QString prefix = QStringLiteral("x-apple.systempreferences:");

} // namespace

void TestDesktopSystemSettings::initTestCase()
{
    m_path = qgetenv("PATH");
    m_desktop = qgetenv("XDG_CURRENT_DESKTOP");
}

void TestDesktopSystemSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("bin")));
    // Replaces PATH instead of extending it, so a real gnome-control-center on the machine can't
    // be found through it and change the result. XDG_CURRENT_DESKTOP is not set here; a test that
    // depends on it sets it itself.
    qputenv("PATH", QFile::encodeName(m_dir->filePath(QStringLiteral("bin"))));
    m_log.clear();
    // The lambda holds this object's pointer, so cleanup has to take the sink away again. Clearing
    // m_log first lets a row count only its own lines.
    SystemLog::setSinkForTesting([this](const QString &line) { m_log << line; });
}

void TestDesktopSystemSettings::cleanup()
{
    SystemLog::setSinkForTesting({});
    m_dir.reset();
}

void TestDesktopSystemSettings::cleanupTestCase()
{
    qputenv("PATH", m_path);
    qputenv("XDG_CURRENT_DESKTOP", m_desktop);
}

// A stand-in that appends one line, its name and its arguments, to the record file.
void TestDesktopSystemSettings::install(const QString &name, const QByteArray &before)
{
    // The local QFile is closed when the function returns, so the script is fully written before a
    // test can start it.
    QFile file(m_dir->filePath(QStringLiteral("bin/") + name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray record = QFile::encodeName(m_dir->filePath(QStringLiteral("record")));
    // The extra commands run before the record is written, so a delay there also delays the
    // evidence of the start. The loop joins the arguments with single spaces and one printf
    // appends the result: a start with the argument bluetooth leaves "gnome-control-center
    // bluetooth".
    file.write("#!/bin/sh\n" + before + "\nline=\"" + name.toUtf8()
        + "\"\nfor a in \"$@\"; do line=\"$line $a\"; done\nprintf '%s\\n' \"$line\" >> '" + record + "'\n");
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString TestDesktopSystemSettings::started() const
{
    // A missing record file means nothing has been recorded yet and gives a null string, which
    // QString compares as equal to an empty one. Trimming drops the final newline only at the
    // ends, so two recorded starts keep a newline between them and can't match a one-line
    // expectation.
    QFile file(m_dir->filePath(QStringLiteral("record")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

void TestDesktopSystemSettings::opensThePane_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("pane");
    QTest::addColumn<QString>("expected"); // empty: nothing starts, one log line
    const QString bluetooth = QStringLiteral("com.apple.BluetoothSettings");
    const QString privacy = QStringLiteral("com.apple.preference.security?Privacy_Bluetooth");
    const QString network = QStringLiteral("com.apple.Network-Settings.extension");
    const QString sharing = QStringLiteral("com.apple.Sharing-Settings.extension");
    const QString focus = QStringLiteral("com.apple.Focus-Settings.extension");
    const QString gcc = QStringLiteral("gnome-control-center");
    const QString kde = QStringLiteral("systemsettings");
    const QString xfce = QStringLiteral("xfce4-settings-manager");
    const QString blueman = QStringLiteral("blueman-manager");

    // The order in the installed list is just the order the scripts are written in: systemsettings
    // comes first here, yet GNOME's own program has to win.
    QTest::newRow("GNOME, Bluetooth") << "GNOME" << QStringList { kde, gcc, blueman } << bluetooth
                                      << "gnome-control-center bluetooth";
    QTest::newRow("Ubuntu's GNOME, Bluetooth")
        << "ubuntu:GNOME" << QStringList { kde, gcc } << bluetooth << "gnome-control-center bluetooth";
    QTest::newRow("KDE, Bluetooth") << "KDE" << QStringList { gcc, kde, blueman } << bluetooth
                                    << "systemsettings kcm_bluetooth";
    QTest::newRow("Plasma 5 without systemsettings")
        << "KDE" << QStringList { gcc, "kcmshell5" } << bluetooth << "kcmshell5 kcm_bluetooth";
    QTest::newRow("XFCE, Bluetooth is blueman")
        << "XFCE" << QStringList { gcc, blueman, xfce } << bluetooth << "blueman-manager";
    QTest::newRow("XFCE without blueman")
        << "XFCE" << QStringList { gcc, xfce } << bluetooth << "xfce4-settings-manager";
    QTest::newRow("unknown desktop, table order")
        << "" << QStringList { blueman, kde } << bluetooth << "systemsettings kcm_bluetooth";
    QTest::newRow("another desktop's program rather than none")
        << "GNOME" << QStringList { kde } << bluetooth << "systemsettings kcm_bluetooth";
    QTest::newRow("Bluetooth privacy") << "GNOME" << QStringList { gcc } << privacy << "gnome-control-center bluetooth";

    // The desktop's own program doesn't win for every pane: here firewall-config beats
    // gnome-control-center, while in the KDE row below systemsettings beats gufw.
    QTest::newRow("GNOME, firewall program first")
        << "GNOME" << QStringList { gcc, "firewall-config" } << network << "firewall-config";
    QTest::newRow("GNOME, no firewall program")
        << "GNOME" << QStringList { gcc } << network << "gnome-control-center network";
    QTest::newRow("KDE, firewall") << "KDE" << QStringList { "gufw", kde } << network << "systemsettings kcm_firewall";
    QTest::newRow("gufw") << "XFCE" << QStringList { "gufw", xfce } << network << "gufw";

    QTest::newRow("GNOME, sharing") << "GNOME" << QStringList { gcc } << sharing << "gnome-control-center wifi";
    QTest::newRow("Plasma 6, sharing") << "KDE" << QStringList { "kcmshell6", "nm-connection-editor" } << sharing
                                       << "kcmshell6 kcm_networkmanagement";
    QTest::newRow("XFCE, sharing") << "XFCE" << QStringList { xfce, "nm-connection-editor" } << sharing
                                   << "nm-connection-editor";

    QTest::newRow("GNOME, focus") << "GNOME" << QStringList { gcc, kde } << focus
                                  << "gnome-control-center notifications";
    QTest::newRow("KDE, focus") << "KDE" << QStringList { gcc, kde } << focus << "systemsettings kcm_notifications";
    QTest::newRow("XFCE, focus") << "XFCE" << QStringList { gcc, xfce, "xfce4-notifyd-config" } << focus
                                 << "xfce4-notifyd-config";
    QTest::newRow("Cinnamon, focus") << "X-Cinnamon" << QStringList { gcc, "cinnamon-settings" } << focus
                                     << "cinnamon-settings notifications";
    QTest::newRow("MATE, focus") << "MATE" << QStringList { "mate-notification-properties" } << focus
                                 << "mate-notification-properties";

    const QString security = QStringLiteral("com.apple.preference.security?Privacy_");
    QTest::newRow("GNOME, camera privacy") << "GNOME" << QStringList { gcc } << security + "Camera"
                                           << "gnome-control-center camera";
    // A program of the right desktop is installed, but it must not be started for a pane it has no
    // page for.
    QTest::newRow("KDE has no camera privacy") << "KDE" << QStringList { kde } << security + "Camera" << "";
    QTest::newRow("KDE, microphone privacy") << "KDE" << QStringList { kde } << security + "Microphone"
                                             << "systemsettings kcm_pulseaudio";
    // The part after the question mark names one app, and the general notifications page is still
    // expected; in the privacy rows that part decides which page opens.
    QTest::newRow("one app's notifications") << "GNOME" << QStringList { gcc }
                                             << "com.apple.Notifications-Settings.extension?id=app.orlin.parcelo"
                                             << "gnome-control-center notifications";

    QTest::newRow("nothing installed") << "GNOME" << QStringList {} << focus << "";
    // blueman-manager serves the Bluetooth rows, but its presence must not make it a fallback for
    // focus.
    QTest::newRow("nothing that opens this pane") << "GNOME" << QStringList { blueman } << focus << "";
    QTest::newRow("unknown pane") << "GNOME" << QStringList { gcc, kde } << "com.apple.Other-Settings.extension"
                                  << "";
}

void TestDesktopSystemSettings::opensThePane()
{
    QFETCH(QString, desktop);
    QFETCH(QStringList, installed);
    QFETCH(QString, pane);
    QFETCH(QString, expected);
    qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());
    for (const QString &name : installed)
        install(name);

    const bool opened = SystemSettings::shared().open(QUrl(prefix + pane));
    // The return value has to agree with the row: true exactly when a program is expected to
    // start.
    QCOMPARE(opened, !expected.isEmpty());
    if (expected.isEmpty()) {
        QCOMPARE(m_log.size(), 1);
        QVERIFY2(m_log.first().contains(pane), qPrintable(m_log.first()));
        // Gives a wrongly started script 200 ms to write its record; checking at once could pass
        // before it had run.
        QTest::qWait(200);
        QCOMPARE(started(), QString());
        return;
    }
    QVERIFY(m_log.isEmpty());
    // Polls for up to five seconds, since open may return before the script has written its line.
    QTRY_COMPARE_WITH_TIMEOUT(started(), expected, 5000);
}

void TestDesktopSystemSettings::programNotExecutableIsPassedOver()
{
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    install(QStringLiteral("gnome-control-center"));
    // Takes away the execute bit that install set. The file still exists under the right name, so
    // a lookup by existence alone would choose it and blueman-manager would never be recorded.
    QFile::setPermissions(m_dir->filePath(QStringLiteral("bin/gnome-control-center")), QFile::ReadOwner);
    install(QStringLiteral("blueman-manager"));
    QVERIFY(SystemSettings::shared().open(QUrl(prefix + QStringLiteral("com.apple.BluetoothSettings"))));
    QTRY_COMPARE_WITH_TIMEOUT(started(), QStringLiteral("blueman-manager"), 5000);
}

void TestDesktopSystemSettings::otherAddressesAreNotPanes()
{
    install(QStringLiteral("gnome-control-center"));
    // The address ends in a valid pane identifier and a program for it is installed, so the
    // refusal has to come from the address not being a settings one.
    QVERIFY(!SystemSettings::shared().open(QUrl(QStringLiteral("https://example.org/com.apple.BluetoothSettings"))));
    QTest::qWait(200);
    QCOMPARE(started(), QString());
}

void TestDesktopSystemSettings::neverWaitsForTheProgram()
{
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    install(QStringLiteral("gnome-control-center"), "/bin/sleep 3");
    QElapsedTimer clock;
    clock.start();
    QVERIFY(SystemSettings::shared().open(QUrl(prefix + QStringLiteral("com.apple.Focus-Settings.extension"))));
    // Had open waited for the script, the clock would show at least 3000 ms; the limit of 1500
    // leaves room for a slow machine yet stays well below that.
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
    // The script is still sleeping at this point, so an empty record confirms that open returned
    // before the program had finished.
    QCOMPARE(started(), QString());
}

// Runs on QCoreApplication, so no display is needed, while the waiting macros still have an event
// loop to run.
QTEST_GUILESS_MAIN(TestDesktopSystemSettings)
#include "tst_desktopsystemsettings.moc"
