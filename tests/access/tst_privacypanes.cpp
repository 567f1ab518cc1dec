/*
 * Opens the settings address of several access kinds and checks which panel the desktop's settings
 * program is started with. A shell script placed first in PATH takes that program's place and
 * records its arguments in the test home. Each row removes the old record, opens the address and
 * waits for a new one, while a row without a panel only checks that open returns false.
 */
#include "Velmora/access/AccessCheck.h"
#include "platform/SystemSettings.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QTest>

// The desktop's settings program, replaced by a script that writes down the panel it was
// started with.
class TestPrivacyPanes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void panes_data();
    void panes();

private:
    TestHome m_home;
    QByteArray m_path;
};

void TestPrivacyPanes::initTestCase()
{
    const QString bin = m_home.file(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    QFile script(bin + QStringLiteral("/gnome-control-center"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // HOME has to be the folder of m_home for the record to land where panes() looks. Writing to
    // panel.tmp and renaming it makes the record appear complete, so a reader never finds it half
    // written.
    script.write("#!/bin/sh\necho \"$@\" > \"$HOME/panel.tmp\" && mv \"$HOME/panel.tmp\" \"$HOME/panel\"\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_path = qgetenv("PATH");
    // In front, so the script is found before an installed program of that name. The old value
    // stays behind it, as the script needs mv.
    qputenv("PATH", QFile::encodeName(bin) + ':' + m_path);
}

void TestPrivacyPanes::cleanupTestCase()
{
    qputenv("PATH", m_path);
}

void TestPrivacyPanes::panes_data()
{
    QTest::addColumn<VLAccessKind>("kind");
    QTest::addColumn<QString>("bundle");
    QTest::addColumn<QString>("panel"); // empty: nothing opens
    QTest::newRow("app's notifications") << VLAccessKind::notifications << "app.orlin.parcelo"
                                         << "notifications";
    QTest::newRow("notifications") << VLAccessKind::notifications << ""
                                   << "notifications";
    QTest::newRow("camera") << VLAccessKind::camera << ""
                            << "camera";
    QTest::newRow("microphone") << VLAccessKind::microphone << ""
                                << "microphone";
    QTest::newRow("accessibility") << VLAccessKind::accessibility << ""
                                   << "universal-access";
    QTest::newRow("automation has no panel") << VLAccessKind::automation << ""
                                             << "";
}

void TestPrivacyPanes::panes()
{
    QFETCH(VLAccessKind, kind);
    QFETCH(QString, bundle);
    QFETCH(QString, panel);
    const QString written = m_home.file(QStringLiteral("panel"));
    // A record left by the row before would end the wait below too early.
    QFile::remove(written);
    const bool opened = SystemSettings::shared().open(
        VLAccess::settingsURL(kind, bundle.isEmpty() ? std::nullopt : std::optional<QString>(bundle)));
    QCOMPARE(opened, !panel.isEmpty());
    if (panel.isEmpty())
        return;
    QTRY_VERIFY(QFile::exists(written));
    QFile file(written);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()).trimmed(), panel);
}

QTEST_GUILESS_MAIN(TestPrivacyPanes)
#include "tst_privacypanes.moc"
