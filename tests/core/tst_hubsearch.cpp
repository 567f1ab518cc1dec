#include "Velmora/core/HubIndex.h"
#include "Velmora/core/HubSearch.h"
#include "Velmora/core/Module.h"
#include "Velmora/core/VelmoraHub.h"
#include "support/HubHome.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

VLHubRecord record(const char *project, const char *heading, const char *text)
{
    return VLHubRecord { QString::fromUtf8(project), QStringLiteral("decisions"), QString::fromUtf8(heading),
        QString::fromUtf8(text), QStringLiteral("/p/") + QString::fromUtf8(project) + QStringLiteral("/DECISIONS.md") };
}

QStringList texts(const QList<VLHubRecord> &records)
{
    QStringList list;
    for (const VLHubRecord &found : records)
        list.append(found.text);
    return list;
}

} // namespace

class TestHubSearch : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<HubHome> m_home;

    QString registryFile() const
    {
        return m_home->path() + QStringLiteral("/Library/Application Support/Velmora/projects.json");
    }

    // Project folders for every catalogue module that has one of its own.
    void makeModuleFolders(const QString &except = {})
    {
        for (const VLModule &module : VLModule::all()) {
            if (module.start != VLModule::Start::part && module.project != except)
                QVERIFY(QDir().mkpath(VLHub::projects() + u'/' + module.project));
        }
    }

private slots:
    void init() { m_home = std::make_unique<HubHome>(); }

    void cleanup() { m_home.reset(); }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("only spaces") << QStringLiteral("  \t\n ") << qsizetype(10) << QStringList {};
        QTest::newRow("empty") << QString() << qsizetype(10) << QStringList {};
        QTest::newRow("both words, any case")
            << QStringLiteral("Deploy RSYNC") << qsizetype(10) << QStringList { "we use rsync" };
        QTest::newRow("words split at any white space")
            << QStringLiteral("deploy\u00A0\trsync") << qsizetype(10) << QStringList { "we use rsync" };
        QTest::newRow("substring of a longer word")
            << QStringLiteral("sync") << qsizetype(10) << QStringList { "we use rsync", "sync by hand" };
        QTest::newRow("heading hit first, file order kept") << QStringLiteral(
            "backup") << qsizetype(10) << QStringList { "nightly", "weekly", "no backup here", "backup also in text" };
        QTest::newRow("limit") << QStringLiteral("backup") << qsizetype(3)
                               << QStringList { "nightly", "weekly", "no backup here" };
        QTest::newRow("limit 0") << QStringLiteral("backup") << qsizetype(0) << QStringList {};
        QTest::newRow("negative limit") << QStringLiteral("backup") << qsizetype(-1) << QStringList {};
        QTest::newRow("project name") << QStringLiteral("parcelo hand") << qsizetype(10)
                                      << QStringList { "sync by hand" };
        QTest::newRow("path is not searched") << QStringLiteral("DECISIONS.md") << qsizetype(10) << QStringList {};
        QTest::newRow("kind is not searched") << QStringLiteral("decisions") << qsizetype(10) << QStringList {};
        QTest::newRow("cyrillic in any case")
            << QStringLiteral("РЕЗЕРВНЫЕ копии") << qsizetype(10) << QStringList { "Храним три недели" };
    }

    void search()
    {
        QFETCH(QString, query);
        QFETCH(qsizetype, limit);
        QFETCH(QStringList, expected);

        const QList<VLHubRecord> records = {
            record("tossline", "Deploy", "we use rsync"),
            record("tossline", "Notes", "no backup here"),
            record("parcelo", "Manual", "sync by hand"),
            record("tossline", "Backup", "nightly"),
            record("velmora", "Other", "backup also in text"),
            record("velmora", "Weekly backup", "weekly"),
            record("velmora", "Резервные копии", "Храним три недели"),
        };
        QByteArray bytes;
        for (const VLHubRecord &entry : records)
            bytes += entry.toLine() + '\n';
        bytes.insert(0, "{not json\n\n[1,2]\n{\"text\":\"backup\"}\n"); // skipped lines
        QVERIFY(writeFile(VLHub::recordsFile(), bytes));

        QCOMPARE(texts(VLHub::search(query, limit)), expected);
    }

    void searchWithoutIndex() { QVERIFY(VLHub::search(QStringLiteral("anything"), 10).isEmpty()); }

    void searchFindsWhatSyncStored()
    {
        QVERIFY(writeFile(VLHub::projects() + QStringLiteral("/app/DECISIONS.md"),
            "# Storage\nKeep notes in markdown.\n\n# Sync\nThe storage folder is synced.\n"));
        VLHub::sync();
        const QList<VLHubRecord> found = VLHub::search(QStringLiteral("sync storage"), 5);
        QCOMPARE(texts(found), QStringList { "The storage folder is synced." });
        QCOMPARE(found.value(0).heading, QStringLiteral("Sync"));
        QCOMPARE(found.value(0).project, QStringLiteral("app"));
    }

    void nothingToReport()
    {
        makeModuleFolders();
        QCOMPARE(VLHub::check(), QStringList {});
    }

    // A module whose project folder no other module shares.
    static VLModule loneModule()
    {
        for (const VLModule &module : VLModule::all()) {
            const auto sharing = std::count_if(VLModule::all().begin(), VLModule::all().end(),
                [&module](const VLModule &other) { return other.project == module.project; });
            if (module.start != VLModule::Start::part && sharing == 1)
                return module;
        }
        return {};
    }

    void missingModuleFolder()
    {
        const VLModule module = loneModule();
        QVERIFY(!module.project.isEmpty());
        makeModuleFolders(module.project);
        QCOMPARE(VLHub::check(), QStringList { module.ru + QStringLiteral(": нет папки проекта ") + module.project });
    }

    void everyMissingFolderButParts()
    {
        QStringList expected;
        QStringList parts;
        for (const VLModule &module : VLModule::all()) {
            if (module.start == VLModule::Start::part)
                parts.append(module.ru);
            else
                expected.append(module.ru + QStringLiteral(": нет папки проекта ") + module.project);
        }
        QVERIFY(!parts.isEmpty());
        const QStringList problems = VLHub::check();
        QCOMPARE(problems, expected);
        for (const QString &part : parts)
            QVERIFY(!problems.join(u'\n').contains(part + u':'));
    }

    void knowledgeFiles_data()
    {
        QTest::addColumn<QStringList>("files"); // project/file=content
        QTest::addColumn<bool>("reported");

        QTest::newRow("two alike, a third differs")
            << QStringList { "a/ЗНАНИЯ.md=same", "b/ЗНАНИЯ.md=same", "c/DISCOVERIES.md=other" } << true;
        QTest::newRow("two alike") << QStringList { "a/ЗНАНИЯ.md=same", "b/ЗНАНИЯ.md=same" } << false;
        QTest::newRow("two differ") << QStringList { "a/ЗНАНИЯ.md=one", "b/ЗНАНИЯ.md=two" } << true;
        QTest::newRow("one place, other file differs")
            << QStringList { "a/ЗНАНИЯ.md=one", "b/DISCOVERIES.md=two", "c/DISCOVERIES.md=three" } << false;
        QTest::newRow("single file") << QStringList { "a/ЗНАНИЯ.md=one" } << false;
    }

    void knowledgeFiles()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, reported);
        makeModuleFolders();
        for (const QString &file : files) {
            const auto parts = file.split(u'=');
            QVERIFY(writeFile(VLHub::projects() + u'/' + parts.at(0), parts.at(1).toUtf8()));
        }
        const QStringList expected = reported
            ? QStringList { QStringLiteral("ЗНАНИЯ.md лежит в нескольких местах и различается") }
            : QStringList {};
        QCOMPARE(VLHub::check(), expected);
    }

    void registry_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("expected");

        const QString missing = QStringLiteral("В реестре папок, которых нет: 2 (например, /nowhere/one)");
        QTest::newRow("two of three missing") << QByteArray(
            "{\"projects\": [{\"dir\": \"/nowhere/one\"}, {\"dir\": \"HOME\"}, {\"dir\": \"/nowhere/two\"}]}")
                                              << QStringList { missing };
        QTest::newRow("other members skipped") << QByteArray(
            "{\"projects\": [{\"dir\": 5}, {\"dir\": \"\"}, {}, {\"dir\": \"/nowhere/one\"},"
            " {\"dir\": \"/nowhere/two\"}]}") << QStringList { missing };
        QTest::newRow("all present") << QByteArray("{\"projects\": [{\"dir\": \"HOME\"}]}") << QStringList {};
        QTest::newRow("not an object") << QByteArray("[{\"dir\": \"/nowhere/one\"}]") << QStringList {};
        QTest::newRow("projects not an array")
            << QByteArray("{\"projects\": {\"dir\": \"/nowhere\"}}") << QStringList {};
        QTest::newRow("an entry not an object")
            << QByteArray("{\"projects\": [{\"dir\": \"/nowhere/one\"}, \"/nowhere/two\"]}") << QStringList {};
        QTest::newRow("not json") << QByteArray("{\"projects\": [") << QStringList {};
    }

    void registry()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, expected);
        makeModuleFolders();
        json.replace("HOME", QFile::encodeName(m_home->path()));
        QVERIFY(writeFile(registryFile(), json));
        QCOMPARE(VLHub::check(), expected);
    }

    void checksInOrder()
    {
        const VLModule module = loneModule();
        makeModuleFolders(module.project);
        QVERIFY(writeFile(VLHub::projects() + QStringLiteral("/a/ЗНАНИЯ.md"), "one"));
        QVERIFY(writeFile(VLHub::projects() + QStringLiteral("/b/ЗНАНИЯ.md"), "two"));
        QVERIFY(writeFile(registryFile(), "{\"projects\": [{\"dir\": \"/nowhere\"}]}"));
        const QStringList expected = {
            module.ru + QStringLiteral(": нет папки проекта ") + module.project,
            QStringLiteral("ЗНАНИЯ.md лежит в нескольких местах и различается"),
            QStringLiteral("В реестре папок, которых нет: 1 (например, /nowhere)"),
        };
        QCOMPARE(VLHub::check(), expected);
    }
};

QTEST_GUILESS_MAIN(TestHubSearch)
#include "tst_hubsearch.moc"
