/*
 * Writes a states file below HOME and checks how VLAccess::check translates its words, including a
 * permission the file does not mention.
 */
#include "Velmora/access/AccessCheck.h"
#include "platform/Home.h"

#include <QDir>
#include <QFile>
#include <QTest>

// A states file under HOME, there before the first check, puts the whole process on the
// simulated system.
class TestSimulatedSystem : public QObject
{
    Q_OBJECT
private slots:
    void statesFileTurnsTheSimulationOn();
};

void TestSimulatedSystem::statesFileTurnsTheSimulationOn()
{
    const QString folder = Home::environment() + QStringLiteral("/.standin");
    QVERIFY(QDir().mkpath(folder));
    QFile file(folder + QStringLiteral("/permissions.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"camera": "restricted", "microphone": "granted", "automation": "denied"})");
    file.close();
    // VLAccess gives a restricted camera the same state as the refused automation below.
    QCOMPARE(VLAccess::check(VLAccessKind::camera), VLAccessState::denied);
    QCOMPARE(VLAccess::check(VLAccessKind::microphone), VLAccessState::granted);
    QCOMPARE(VLAccess::check(VLAccessKind::automation), VLAccessState::denied);
    // Not in the file, hence undetermined; the Linux backend would have reported accessibility as
    // trusted.
    QCOMPARE(VLAccess::check(VLAccessKind::accessibility), VLAccessState::notDetermined);
}

QTEST_MAIN(TestSimulatedSystem)
#include "tst_simulatedsystem.moc"
