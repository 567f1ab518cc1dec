#include "Velmora/core/HubIndex.h"
#include "Velmora/core/HubSearch.h"
#include "Velmora/core/Secrets.h"
#include "Velmora/core/VelmoraHub.h"
#include "platform/SystemLog.h"
#include "support/HostileFiles.h"
#include "support/HubHome.h"
#include "support/MemoryPeak.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Records = QList<VLHubRecord>;
Q_DECLARE_METATYPE(Records)

namespace {

bool setModified(const QString &path, qint64 seconds, long nanoseconds)
{
    const timespec times[2] = { { seconds, nanoseconds }, { seconds, nanoseconds } };
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

timespec modifiedOf(const QString &path)
{
    struct stat info {
    };
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mtim;
}

// Rewrites a file and puts its modification time back, as a tool that keeps times would.
bool rewriteKeepingTime(const QString &path, const QByteArray &bytes)
{
    const timespec before = modifiedOf(path);
    return writeFile(path, bytes) && setModified(path, before.tv_sec, before.tv_nsec);
}

VLHubRecord record(const QString &heading, const QString &text)
{
    return VLHubRecord { QStringLiteral("p"), QStringLiteral("decisions"), heading, text, QStringLiteral("/x") };
}

QList<VLHubRecord> storedRecords()
{
    QList<VLHubRecord> list;
    for (const QByteArray &line : readFile(VLHub::recordsFile()).split('\n')) {
        if (const auto decoded = VLHubRecord::fromLine(line))
            list.append(*decoded);
    }
    return list;
}

QJsonArray storedSources()
{
    return QJsonDocument::fromJson(readFile(VLHub::sourcesFile())).array();
}

} // namespace

class TestHubIndex : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<HubHome> m_home;

    QString project(const QString &name, const QString &file) const
    {
        return m_home->path() + QStringLiteral("/Projects/") + name + u'/' + file;
    }

private slots:
    void init() { m_home = std::make_unique<HubHome>(); }

    void cleanup() { m_home.reset(); }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Records>("expected");

        QTest::newRow("heading, paragraph, two items")
            << QStringLiteral("# Title\nfirst line\nsecond line\n\n- one\n- two\n")
            << Records { record("Title", "first line\nsecond line"), record("Title", "- one"),
                   record("Title", "- two") };
        QTest::newRow("text before the first heading")
            << QStringLiteral("intro\n## Later\nbody") << Records { record("", "intro"), record("Later", "body") };
        QTest::newRow("heading marks and spaces")
            << QStringLiteral("###\t  Deep title \t\nx") << Records { record("Deep title", "x") };
        QTest::newRow("item takes its following lines")
            << QStringLiteral("* star item\n  more of it\nstill it\n\nnext")
            << Records { record("", "* star item\n  more of it\nstill it"), record("", "next") };
        QTest::newRow("item ends at the next item or heading") << QStringLiteral(
            "- a\ncont\n- b\n# H\n- c") << Records { record("", "- a\ncont"), record("", "- b"), record("H", "- c") };
        QTest::newRow("blank lines of spaces and tabs")
            << QStringLiteral("one\n \t \ntwo") << Records { record("", "one"), record("", "two") };
        QTest::newRow("paragraph trimmed, inner lines kept")
            << QStringLiteral("   indented\n  kept  \n") << Records { record("", "indented\n  kept") };
        QTest::newRow("dash without a space is text") << QStringLiteral("a\n-b\n") << Records { record("", "a\n-b") };
        QTest::newRow("heading only") << QStringLiteral("# Only\n\n\n") << Records {};
        QTest::newRow("empty") << QString() << Records {};
        QTest::newRow("carriage returns") << QStringLiteral("# Title\r\none\r\ntwo\r\n\r\nthree\r\n")
                                          << Records { record("Title", "one\ntwo"), record("Title", "three") };
        QTest::newRow("byte-order mark") << QStringLiteral("\uFEFF# Title\nbody")
                                         << Records { record("Title", "body") };
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(Records, expected);
        QCOMPARE(VLHub::parse(text, QStringLiteral("p"), QStringLiteral("decisions"), QStringLiteral("/x")), expected);
    }

    void discoverOrder()
    {
        for (const QString &name : { QStringLiteral("beta"), QStringLiteral("Альфа"), QStringLiteral("alpha"),
                 QStringLiteral("_drafts"), QStringLiteral(".hidden") }) {
            QVERIFY(writeFile(project(name, QStringLiteral("DECISIONS.md")), "x"));
        }
        QVERIFY(writeFile(project(QStringLiteral("alpha"), QStringLiteral("DISCOVERIES.md")), "x"));
        QVERIFY(writeFile(project(QStringLiteral("alpha"), QStringLiteral("ЗНАНИЯ.md")), "x"));
        QVERIFY(writeFile(project(QStringLiteral("gamma"), QStringLiteral("README.md")), "x"));
        QVERIFY(writeFile(m_home->file(QStringLiteral("Projects/loose-file")), "x"));
        const QString support = m_home->path() + QStringLiteral("/Library/Application Support");
        QVERIFY(writeFile(VLHub::settingsFile(), "{}"));
        QVERIFY(writeFile(support + QStringLiteral("/OrlinOS/links.json"), "{}"));
        QVERIFY(writeFile(support + QStringLiteral("/OrlinOS/state.json"), "{}"));
        QVERIFY(writeFile(support + QStringLiteral("/Velmora/projects.json"), "{}"));

        using F = VLHub::Found;
        const QList<F> expected = {
            F { "decisions", "alpha", project("alpha", "DECISIONS.md") },
            F { "knowledge", "alpha", project("alpha", "ЗНАНИЯ.md") },
            F { "knowledge", "alpha", project("alpha", "DISCOVERIES.md") },
            F { "decisions", "beta", project("beta", "DECISIONS.md") },
            F { "decisions", "Альфа", project("Альфа", "DECISIONS.md") },
            F { "registry", "velmora", support + "/Velmora/projects.json" },
            F { "settings", "orlin-os", support + "/OrlinOS/state.json" },
            F { "settings", "orlin-os", support + "/OrlinOS/links.json" },
            F { "settings", "velmora", VLHub::settingsFile() },
        };
        QCOMPARE(VLHub::discover(), expected);
    }

    void suiteFilesFollowTheRoot()
    {
        const QString elsewhere = m_home->path() + QStringLiteral("/other/Suite/hub");
        VLHub::setRoot(elsewhere);
        QVERIFY(writeFile(m_home->path() + QStringLiteral("/other/Suite/projects.json"), "{}"));
        QVERIFY(writeFile(m_home->path() + QStringLiteral("/other/OrlinOS/state.json"), "{}"));
        const auto found = VLHub::discover();
        QCOMPARE(found.size(), 2);
        QCOMPARE(found.at(0).path, m_home->path() + QStringLiteral("/other/Suite/projects.json"));
        QCOMPARE(found.at(1).path, m_home->path() + QStringLiteral("/other/OrlinOS/state.json"));
    }

    void emptyIndex()
    {
        const VLHubReport report = VLHub::sync();
        QCOMPARE(report, (VLHubReport { 0, 0, 0, {}, QStringLiteral("e3b0c44298fc") }));
        QCOMPARE(readFile(VLHub::recordsFile()), QByteArray("\n"));
        QCOMPARE(readFile(VLHub::sourcesFile()), QByteArray("[]"));
    }

    void filesAsWritten()
    {
        const QString path = project(QStringLiteral("app"), QStringLiteral("DECISIONS.md"));
        QVERIFY(writeFile(path, "# Why \"this\"\nline one\nline two\n"));
        QVERIFY(setModified(path, 1700000000, 0));
        QVERIFY(writeFile(m_home->path() + QStringLiteral("/Library/Application Support/Velmora/projects.json"), "{}"));

        const VLHubReport report = VLHub::sync();
        QCOMPARE(report.sources, 2);
        QCOMPARE(report.records, 1);
        QCOMPARE(report.changed, 2);

        const QByteArray expectedLine = "{\"heading\":\"Why \\\"this\\\"\",\"kind\":\"decisions\",\"path\":\""
            + path.toUtf8() + "\",\"project\":\"app\",\"text\":\"line one\\nline two\"}\n";
        QCOMPARE(readFile(VLHub::recordsFile()), expectedLine);

        const QByteArray sources = readFile(VLHub::sourcesFile());
        QVERIFY2(sources.startsWith("[\n  {\n    \"hash\" : \""), sources.constData());
        const QJsonObject first = storedSources().at(0).toObject();
        QCOMPARE(first.keys(), (QStringList { "hash", "kind", "modified", "path", "project", "records" }));
        QCOMPARE(first.value(QStringLiteral("hash")).toString(), VLHub::sha("# Why \"this\"\nline one\nline two\n"));
        QCOMPARE(first.value(QStringLiteral("modified")).toDouble(), 1700000000.0);
        QCOMPARE(first.value(QStringLiteral("path")).toString(), path);
        QCOMPARE(first.value(QStringLiteral("records")).toInt(-1), 1);
        QVERIFY(sources.contains(QByteArray("\"path\" : \"" + path.toUtf8() + '"'))); // slashes unescaped
        QCOMPARE(storedSources().at(1).toObject().value(QStringLiteral("kind")).toString(), QStringLiteral("registry"));
        QCOMPARE(storedSources().at(1).toObject().value(QStringLiteral("records")).toInt(-1), 0);
    }

    void secondSync_data()
    {
        QTest::addColumn<bool>("withSettings");
        QTest::newRow("no settings file") << false;
        QTest::newRow("settings file read every time") << true;
    }

    void secondSync()
    {
        QFETCH(bool, withSettings);
        QVERIFY(writeFile(project(QStringLiteral("a"), QStringLiteral("DECISIONS.md")), "# A\none\n\ntwo\n"));
        QVERIFY(writeFile(project(QStringLiteral("b"), QStringLiteral("ЗНАНИЯ.md")), "три\n"));
        if (withSettings)
            QVERIFY(writeFile(VLHub::settingsFile(), "{}"));

        const VLHubReport first = VLHub::sync();
        QCOMPARE(first.changed, withSettings ? 3 : 2);
        QCOMPARE(first.records, 3);
        const QByteArray records = readFile(VLHub::recordsFile());
        const QByteArray sources = readFile(VLHub::sourcesFile());

        const VLHubReport second = VLHub::sync();
        QCOMPARE(second.changed, withSettings ? 1 : 0);
        QCOMPARE(second.sources, first.sources);
        QCOMPARE(second.records, 3);
        QCOMPARE(second.digest, first.digest);
        QCOMPARE(readFile(VLHub::recordsFile()), records);
        QCOMPARE(readFile(VLHub::sourcesFile()), sources);
    }

    void unchangedTimeIsNotReadAgain()
    {
        const QString path = project(QStringLiteral("a"), QStringLiteral("DECISIONS.md"));
        QVERIFY(writeFile(path, "old text\n"));
        QVERIFY(setModified(path, 1700000000, 123456789));
        VLHub::sync();

        QVERIFY(rewriteKeepingTime(path, "new text\n"));
        QCOMPARE(VLHub::sync().changed, 0);
        QCOMPARE(storedRecords().value(0).text, QStringLiteral("old text"));

        QVERIFY(setModified(path, 1700000001, 0));
        QCOMPARE(VLHub::sync().changed, 1);
        QCOMPARE(storedRecords().value(0).text, QStringLiteral("new text"));
    }

    // Another app's encoder may write a whole modification time without a fraction.
    void modifiedReadAsAnyNumber()
    {
        const QString path = project(QStringLiteral("a"), QStringLiteral("DECISIONS.md"));
        QVERIFY(writeFile(path, "text\n"));
        QVERIFY(setModified(path, 1700000000, 0));
        VLHub::sync();
        const QJsonObject stored = storedSources().at(0).toObject();
        QCOMPARE(stored.value(QStringLiteral("modified")).toDouble(), 1700000000.0);
        const QByteArray written = "[{\"hash\":\"" + stored.value(QStringLiteral("hash")).toString().toUtf8()
            + "\",\"kind\":\"decisions\",\"modified\":1700000000,\"path\":\"" + path.toUtf8()
            + "\",\"project\":\"a\",\"records\":1}]";
        QVERIFY(writeFile(VLHub::sourcesFile(), written));
        QCOMPARE(VLHub::sync().changed, 0);
    }

    void secretsLeftOut()
    {
        const QString alnum30 = QStringLiteral("abcdefghijKLMNOPQRST0123456789");
        const QStringList secrets = {
            QStringLiteral("sk-") + alnum30,
            QStringLiteral("AIza") + alnum30,
            QStringLiteral("ghp_") + alnum30,
            QStringLiteral("github_pat_") + alnum30,
            QStringLiteral("-----BEGIN EC PRIVATE KEY-----"),
            QString::fromUtf16(VLHub::suiteKeyPrefix) + alnum30,
            QStringLiteral("xoxb-") + alnum30,
            QStringLiteral("123456789:") + alnum30 + QStringLiteral("abcde"),
            QStringLiteral("Password: ") + alnum30,
        };
        QByteArray text = "# Keys\nkept before\n\n";
        for (const QString &secret : secrets)
            text += "- use " + secret.toUtf8() + "\n";
        text += "\nkept after\n";
        const QString path = project(QStringLiteral("a"), QStringLiteral("DECISIONS.md"));
        QVERIFY(writeFile(path, text));

        const VLHubReport report = VLHub::sync();
        QCOMPARE(report.skippedSecrets, QStringList(QList<QString>(secrets.size(), path)));
        QCOMPARE(report.records, 2);
        QCOMPARE(storedRecords().value(0).text, QStringLiteral("kept before"));
        QCOMPARE(storedRecords().value(1).text, QStringLiteral("kept after"));
        QCOMPARE(storedSources().at(0).toObject().value(QStringLiteral("records")).toInt(), 2);
        QVERIFY(!VLHub::looksSecret(QString::fromUtf8(readFile(VLHub::recordsFile()))));
    }

    // A key pasted into a heading would otherwise reach the hub inside every record below it.
    void secretInHeadingLeftOut()
    {
        const QString path = project(QStringLiteral("a"), QStringLiteral("ЗНАНИЯ.md"));
        QVERIFY(writeFile(path, "# Deploy ghp_abcdefghijKLMNOPQRST0123456789\nfirst\n\n- second\n# Clean\nthird\n"));
        const VLHubReport report = VLHub::sync();
        QCOMPARE(report.skippedSecrets, (QStringList { path, path }));
        QCOMPARE(report.records, 1);
        QCOMPARE(storedRecords().value(0).heading, QStringLiteral("Clean"));
        QVERIFY(!readFile(VLHub::recordsFile()).contains("ghp_"));
    }

    // Heading and text are tested apart: a match is not made across the two.
    void headingAndTextNotJoined()
    {
        const QString path = project(QStringLiteral("a"), QStringLiteral("DECISIONS.md"));
        QVERIFY(writeFile(path, "# password\n= abcdefghijklmnopqrstu\n"));
        const VLHubReport report = VLHub::sync();
        QVERIFY(report.skippedSecrets.isEmpty());
        QCOMPARE(report.records, 1);
    }

    // The records are written first: when the sources cannot follow, the previous sources make
    // the next run read the file again instead of keeping lines of a version now gone.
    void failedWriteIsMendedByTheNextRun()
    {
        const QString path = project(QStringLiteral("a"), QStringLiteral("DECISIONS.md"));
        QVERIFY(writeFile(path, "first version\n"));
        QVERIFY(setModified(path, 1700000000, 0));
        VLHub::sync();

        QVERIFY(writeFile(path, "second version\n"));
        QVERIFY(setModified(path, 1700000100, 0));
        // A folder in the records file's place makes its write fail.
        QVERIFY(QFile::remove(VLHub::recordsFile()));
        QVERIFY(QDir().mkpath(VLHub::recordsFile() + QStringLiteral("/blocked")));
        QVERIFY_THROWS_EXCEPTION(VLHub::Error, VLHub::sync());
        QVERIFY(QDir(VLHub::recordsFile()).removeRecursively());

        const VLHubReport report = VLHub::sync();
        QCOMPARE(report.changed, 1);
        QCOMPARE(report.records, 1);
        QCOMPARE(storedRecords().value(0).text, QStringLiteral("second version"));
    }

    void lostLinesAreReadAgain()
    {
        const QString path = project(QStringLiteral("a"), QStringLiteral("DECISIONS.md"));
        QVERIFY(writeFile(path, "one\n\ntwo\n"));
        QVERIFY(writeFile(project(QStringLiteral("b"), QStringLiteral("DECISIONS.md")), "other\n"));
        VLHub::sync();
        QList<QByteArray> lines = readFile(VLHub::recordsFile()).split('\n');
        QCOMPARE(lines.size(), 4); // three lines and the final line feed
        lines[1] = "{damaged";
        QVERIFY(writeFile(VLHub::recordsFile(), lines.join('\n')));

        const VLHubReport report = VLHub::sync();
        QCOMPARE(report.changed, 1);
        QCOMPARE(report.records, 3);
        QCOMPARE(storedRecords().value(1).text, QStringLiteral("two"));
    }

    void damagedSourcesCountEveryFileChanged()
    {
        QVERIFY(writeFile(project(QStringLiteral("a"), QStringLiteral("DECISIONS.md")), "one\n"));
        QVERIFY(writeFile(project(QStringLiteral("b"), QStringLiteral("DECISIONS.md")), "two\n"));
        VLHub::sync();
        QVERIFY(writeFile(VLHub::sourcesFile(), "[{\"path\": 1}]"));
        QCOMPARE(VLHub::sync().changed, 2);
        QCOMPARE(VLHub::sync().changed, 0);
    }

    void unreadableNotesLeftOut_data() { HostileFiles::addRows(); }

    void unreadableNotesLeftOut()
    {
        QFETCH(QString, kind);
        QVERIFY(QDir().mkpath(m_home->file(QStringLiteral("Projects/a"))));
        QVERIFY(HostileFiles::make(kind, project(QStringLiteral("a"), QStringLiteral("DECISIONS.md"))));
        QVERIFY(writeFile(project(QStringLiteral("b"), QStringLiteral("DECISIONS.md")), "fine\n"));
        const VLHubReport report = VLHub::sync();
        QCOMPARE(report.sources, 1);
        QCOMPARE(report.records, 1);
    }

    void largeIndexStaysSearchableInBoundedMemory()
    {
        // A 12 MB note of list items under a project with a long name makes an index far larger
        // than any note may be: it is still read, carried over and searched, a line at a time.
        const QString longName = QStringLiteral("p") + QString(120, u'q');
        QByteArray note;
        for (int i = 0; note.size() < 12 * 1024 * 1024; ++i)
            note += "- item " + QByteArray::number(i).rightJustified(7, '0') + " with a few words to fill it\n";
        QVERIFY(writeFile(project(longName, QStringLiteral("ЗНАНИЯ.md")), note));
        QVERIFY(
            writeFile(project(QStringLiteral("z"), QStringLiteral("DECISIONS.md")), "# Находки\nthe needle is here\n"));

        QVERIFY(MemoryPeak::reset());
        const VLHubReport first = VLHub::sync();
        QCOMPARE(first.changed, 2);
        QVERIFY(QFileInfo(VLHub::recordsFile()).size() > 64 * 1024 * 1024);
        const QList<VLHubRecord> found = VLHub::search(QStringLiteral("needle"), 5);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().text, QStringLiteral("the needle is here"));
        QCOMPARE(found.first().heading, QStringLiteral("Находки"));
        const VLHubReport second = VLHub::sync();
        QCOMPARE(second.changed, 0);
        QCOMPARE(second.records, first.records);
        QCOMPARE(VLHub::search(QStringLiteral("item 0000007"), 5).size(), 1);
        const qint64 peak = MemoryPeak::bytes();
        if (!MemoryPeak::meaningful())
            QSKIP("resident memory is not the code's under the sanitizer; the index was searched and carried over");
        QVERIFY2(peak < 100 * 1024 * 1024, qPrintable(QString::number(peak)));
    }

    void projectFolderNotInUtf8IsLoggedAndLeftOut()
    {
        QStringList logged;
        SystemLog::setSinkForTesting([&logged](const QString &line) { logged << line; });
        const QByteArray folder = QFile::encodeName(m_home->path() + "/Projects/") + "bad\xff\\name";
        QVERIFY(QDir().mkpath(m_home->path() + "/Projects"));
        QVERIFY(::mkdir(folder.constData(), 0700) == 0);
        // Qt cannot name this folder, so the temporary home's clean-up would leave it behind.
        const auto removeFolder = qScopeGuard([&folder] {
            ::unlink(QByteArray(folder + "/DECISIONS.md").constData());
            ::rmdir(folder.constData());
        });
        const int note = ::open(QByteArray(folder + "/DECISIONS.md").constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        QVERIFY(note >= 0 && ::write(note, "lost\n", 5) == 5 && ::close(note) == 0);
        QVERIFY(writeFile(project(QStringLiteral("good"), QStringLiteral("DECISIONS.md")), "kept\n"));
        const VLHubReport report = VLHub::sync();
        SystemLog::setSinkForTesting({});
        QCOMPARE(report.sources, 1);
        QCOMPARE(storedRecords().value(0).text, QStringLiteral("kept"));
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged.first().endsWith(QStringLiteral("/Projects/bad\\xff\\x5cname")), qPrintable(logged.first()));
    }

    void digestFollowsNotesOnly()
    {
        const QString decisions = project(QStringLiteral("a"), QStringLiteral("DECISIONS.md"));
        const QString registry = m_home->path() + QStringLiteral("/Library/Application Support/Velmora/projects.json");
        QVERIFY(writeFile(decisions, "one\n"));
        QVERIFY(writeFile(registry, "{}"));
        const QString first = VLHub::sync().digest;
        QCOMPARE(first, VLHub::sha("a/DECISIONS.md:" + VLHub::sha("one\n").toUtf8()).left(12));

        QVERIFY(setModified(decisions, 1600000000, 0));
        QVERIFY(writeFile(registry, "{\"projects\": []}"));
        QCOMPARE(VLHub::sync().digest, first);

        QVERIFY(writeFile(decisions, "two\n"));
        QVERIFY(VLHub::sync().digest != first);
    }

    void digestSortsLines()
    {
        const auto source = [](const char *kind, const char *project, const char *path, const char *hash) {
            return VLHubSource { kind, project, path, hash, 0, 0 };
        };
        const QList<VLHubSource> sources = {
            source("knowledge", "zeta", "/p/zeta/ЗНАНИЯ.md", "h2"),
            source("registry", "velmora", "/s/projects.json", "h9"),
            source("decisions", "alpha", "/p/alpha/DECISIONS.md", "h1"),
        };
        QCOMPARE(VLHub::digest(sources),
            VLHub::sha(QStringLiteral("alpha/DECISIONS.md:h1\nzeta/ЗНАНИЯ.md:h2").toUtf8()).left(12));
    }

    void sha()
    {
        QCOMPARE(VLHub::sha("abc"), QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    }
};

QTEST_GUILESS_MAIN(TestHubIndex)
#include "tst_hubindex.moc"
