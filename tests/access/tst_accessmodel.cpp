#include "Velmora/access/AccessModel.h"
#include "Velmora/access/AccessOverview.h"
#include "Velmora/access/AccessReport.h"
#include "Velmora/core/AccessLanguage.h"
#include "agent/FakeAgent.h"
#include "platform/Bundle.h"
#include "platform/ClassRegistry.h"
#include "platform/ToolTable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

// The permissions panel's model in the test's own home: the process-wide cache, a refresh that
// publishes the rows from the hub first and the full rows after the app's own report, installing
// the agent (with the build script where its app is nowhere) and restarting it.
class TestAccessModel : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void newModelWithoutCache();
    void refreshOfAnEmptyModelPublishesTheQuickListFirst();
    void refreshOfAShownListChangesOnlyTheAgentFirst();
    void newModelsStartFromTheLastFullList();
    void primeFillsTheCache();
    void modelOutlivesItsPanel();
    void installWithoutAppOrScript();
    void installWithAFailingBuild();
    void installBuildsThenInstallsAgain();
    void restartClearsTheNoteAndRefreshes();

private:
    // The app's own report step waits at its start (where the first-run wizard starter runs) until
    // the test lets it go: the quick publish can be seen before the full one.
    void holdTheReportStep();
    void writeScript(const QString &path, const QByteArray &body);
    void useLaunchctl(int code);
    // Keeps busy as seen at every change of the model, from now on.
    void recordBusy(VLAccessModel &model);

    std::unique_ptr<QTemporaryDir> m_dir;
    QSemaphore m_entered;
    QSemaphore m_release;
    QList<bool> m_busy;
};

void TestAccessModel::init()
{
    VLAccess::setLanguage(QStringLiteral("en"));
    m_dir = std::make_unique<QTemporaryDir>();
    VLAccess::setReportsDir(m_dir->filePath(QStringLiteral("access")));
    Bundle bundle;
    bundle.identifier = QStringLiteral("app.orlin.parcelo");
    Bundle::setMain(bundle);
    VLAccessModel::resetCacheForTesting();
    const QString home = VLAgent::home();
    for (const char *folder : { "Library", "Applications", "Projects" })
        QDir(home + QLatin1Char('/') + QLatin1String(folder)).removeRecursively();
    m_busy.clear();
}

void TestAccessModel::cleanup()
{
    m_release.release(100);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    ClassRegistry::removeForTesting(QString::fromLatin1(VLAccess::firstRunStarterClass));
    ToolTable::resetForTesting();
    VLAccess::setReportsDir({});
    Bundle::setMain(Bundle());
    m_entered.acquire(m_entered.available());
    m_release.acquire(m_release.available());
}

void TestAccessModel::holdTheReportStep()
{
    ClassRegistry::add(QString::fromLatin1(VLAccess::firstRunStarterClass), [this] {
        m_entered.release();
        m_release.acquire();
    });
}

void TestAccessModel::writeScript(const QString &path, const QByteArray &body)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));
}

void TestAccessModel::useLaunchctl(int code)
{
    const QString script = m_dir->filePath(QStringLiteral("launchctl"));
    writeScript(script,
        QStringLiteral("printf '%s\\n' \"$*\" >> '%1'\nexit %2\n")
            .arg(m_dir->filePath(QStringLiteral("calls")))
            .arg(code)
            .toUtf8());
    ToolTable::setForTesting(QStringLiteral("/bin/launchctl"), script);
}

void TestAccessModel::recordBusy(VLAccessModel &model)
{
    connect(&model, &VLAccessModel::changed, this, [this, &model] { m_busy << model.busy(); });
}

void TestAccessModel::newModelWithoutCache()
{
    const auto model = VLAccessModel::create();
    QVERIFY(model->items().isEmpty());
    QVERIFY(!model->busy());
    QCOMPARE(model->note(), QString());
    QCOMPARE(model->agent(), VLAgent::Status());
    QCOMPARE(model->pending(), 0);
}

void TestAccessModel::refreshOfAnEmptyModelPublishesTheQuickListFirst()
{
    holdTheReportStep();
    const auto model = VLAccessModel::create();
    model->refresh();
    QVERIFY(model->busy());
    QVERIFY(m_entered.tryAcquire(1, 10000));

    // The quick list is out while the report step still runs: built from the hub as it was.
    QTRY_COMPARE(model->items().size(), 61);
    QVERIFY(model->busy());
    QVERIFY(!model->agent().running);
    QVERIFY(!model->agent().error.isEmpty());
    const QString celna = QStringLiteral("app.orlin.celna");
    const auto microphone = [&model, &celna] {
        for (const VLAccessItem &item : model->items()) {
            if (item.bundle == celna)
                return item.state;
        }
        return VLAccessState::unknown;
    };
    QCOMPARE(microphone(), VLAccessState::unknown);

    // What lands in the hub meanwhile shows in the full list, with busy over.
    VLAccess::save({ celna, QStringLiteral("Цельна"), QDateTime::currentDateTimeUtc(),
        { { QStringLiteral("microphone"), QStringLiteral("granted") } }, std::nullopt, std::nullopt });
    m_release.release();
    QTRY_VERIFY(!model->busy());
    QCOMPARE(microphone(), VLAccessState::granted);
    // The app's own report was written by the step.
    QVERIFY(VLAccess::load(QStringLiteral("app.orlin.parcelo")).has_value());
}

void TestAccessModel::refreshOfAShownListChangesOnlyTheAgentFirst()
{
    holdTheReportStep();
    const auto model = VLAccessModel::create();
    const QList<VLAccessItem> shown { { VLAccessKind::camera, QStringLiteral("x"), QStringLiteral("X"),
        VLAccessState::granted, {} } };
    model->setItems(shown);
    model->refresh();
    QVERIFY(m_entered.tryAcquire(1, 10000));
    QTRY_VERIFY(!model->agent().error.isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(model->items(), shown);
    QVERIFY(model->busy());
    m_release.release();
    QTRY_VERIFY(!model->busy());
    QCOMPARE(model->items().size(), 61);
}

void TestAccessModel::newModelsStartFromTheLastFullList()
{
    const auto first = VLAccessModel::create();
    first->refresh();
    QTRY_VERIFY(!first->busy());
    const auto second = VLAccessModel::create();
    QCOMPARE(second->items(), first->items());
    QCOMPARE(second->agent(), first->agent());
    QVERIFY(!second->busy());
    QCOMPARE(second->pending(), VLAccess::pending(first->items()));
}

void TestAccessModel::primeFillsTheCache()
{
    VLAccess::save({ QStringLiteral("app.orlin.celna"), QStringLiteral("Цельна"), QDateTime::currentDateTimeUtc(),
        { { QStringLiteral("microphone"), QStringLiteral("denied") } }, std::nullopt, std::nullopt });
    VLAccessModel::prime();
    // Priming writes the app's own report and stores the full list, without any model.
    QVERIFY(VLAccess::load(QStringLiteral("app.orlin.parcelo")).has_value());
    const auto model = VLAccessModel::create();
    QCOMPARE(model->items().size(), 61);
    QCOMPARE(model->items(), VLAccess::overview(model->agent()));
    QVERIFY(!model->agent().running);
}

void TestAccessModel::modelOutlivesItsPanel()
{
    holdTheReportStep();
    std::weak_ptr<VLAccessModel> orphan;
    {
        const auto model = VLAccessModel::create();
        orphan = model;
        model->refresh();
    }
    // The panel let go; the job still holds the model, finishes and fills the cache.
    QVERIFY(m_entered.tryAcquire(1, 10000));
    QVERIFY(!orphan.expired());
    m_release.release();
    QTRY_VERIFY(orphan.expired());
    QCOMPARE(VLAccessModel::create()->items().size(), 61);
}

void TestAccessModel::installWithoutAppOrScript()
{
    const auto model = VLAccessModel::create();
    model->setNote(QStringLiteral("old"));
    recordBusy(*model);
    model->installAgent();
    QVERIFY(model->busy());
    QCOMPARE(model->note(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!model->busy(), 10000);
    QCOMPARE(model->note(),
        QStringLiteral("нет программы Orlin Agent.app в ~/Applications — собери: "
                       "~/Projects/velmora/tools/agent-install.sh"));
    // busy went up once and down once, at the very end.
    QCOMPARE(m_busy.count(false), 1);
    QCOMPARE(m_busy.last(), false);
    QCOMPARE(model->items().size(), 61);
}

void TestAccessModel::installWithAFailingBuild()
{
    writeScript(VLAgent::home() + QStringLiteral("/Projects/velmora/tools/agent-install.sh"),
        "echo a\necho\necho b\necho c\necho d\nexit 1\n");
    const auto model = VLAccessModel::create();
    recordBusy(*model);
    model->installAgent();
    QTRY_VERIFY_WITH_TIMEOUT(!model->busy(), 10000);
    QCOMPARE(model->note(), QStringLiteral("сборка агента не удалась: b · c · d"));
    QCOMPARE(m_busy.count(false), 1);

    // Fewer than three lines: all of them.
    writeScript(
        VLAgent::home() + QStringLiteral("/Projects/velmora/tools/agent-install.sh"), "echo only >&2\nexit 3\n");
    model->installAgent();
    QTRY_VERIFY_WITH_TIMEOUT(!model->busy(), 10000);
    QCOMPARE(model->note(), QStringLiteral("сборка агента не удалась: only"));
}

void TestAccessModel::installBuildsThenInstallsAgain()
{
    // The build puts the agent's app in place; launchctl succeeds; an agent answers.
    const QString home = VLAgent::home();
    const QString program = home + QStringLiteral("/Applications/Orlin Agent.app/Contents/MacOS/orlin-agent");
    writeScript(home + QStringLiteral("/Projects/velmora/tools/agent-install.sh"),
        QStringLiteral("echo built >> '%1'\nmkdir -p \"$(dirname '%2')\"\nprintf '#!/bin/sh\\n' > '%2'\n"
                       "chmod +x '%2'\necho done\n")
            .arg(m_dir->filePath(QStringLiteral("builds")), program)
            .toUtf8());
    useLaunchctl(0);
    const QString key = VLAgent::ensureKey();
    FakeAgent agent(VLAgent::socketPath(), key, home);

    const auto model = VLAccessModel::create();
    model->installAgent();
    QTRY_VERIFY_WITH_TIMEOUT(!model->busy(), 20000);
    QCOMPARE(model->note(), QString());
    QFile builds(m_dir->filePath(QStringLiteral("builds")));
    QVERIFY(builds.open(QIODevice::ReadOnly));
    QCOMPARE(builds.readAll(), QByteArray("built\n"));
    QVERIFY(QFileInfo::exists(VLAgent::plistPath()));
    // The refresh after the install saw the agent.
    QVERIFY(model->agent().running);
    QVERIFY(model->agent().installed);
    QCOMPARE(model->agent().error, QString());
}

void TestAccessModel::restartClearsTheNoteAndRefreshes()
{
    useLaunchctl(1);
    const auto model = VLAccessModel::create();
    model->setNote(QStringLiteral("old"));
    recordBusy(*model);
    QElapsedTimer clock;
    clock.start();
    model->restartAgent();
    QCOMPARE(model->note(), QString());
    QVERIFY(model->busy());
    QTRY_VERIFY_WITH_TIMEOUT(!model->busy(), 10000);
    // The agent gets its 0.8 s before the refresh; a failed restart leaves no note.
    QVERIFY(clock.elapsed() >= 800);
    QCOMPARE(model->note(), QString());
    QCOMPARE(m_busy.count(false), 1);
    QCOMPARE(model->items().size(), 61);
    QFile calls(m_dir->filePath(QStringLiteral("calls")));
    QVERIFY(calls.open(QIODevice::ReadOnly));
    QVERIFY(calls.readAll().startsWith("kickstart -k gui/"));
}

QTEST_GUILESS_MAIN(TestAccessModel)
#include "tst_accessmodel.moc"
