#include "platform/linux/PolkitOwnerAuth.h"

#include "tests/support/TestFiles.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString source = QStringLiteral(VL_SOURCE_DIR);
const QString policy = source + u"/platform/linux/polkit/"_s + PolkitOwnerAuth::action + u".policy"_s;

} // namespace

class TestPolkitAction : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_fakes = std::make_unique<Fakes>(); }
    void theActionAsksTheUserThemselvesEachTime();
    void installedOnceAsUserOrRoot_data();
    void installedOnceAsUserOrRoot();
    void depsInstallsItWhenNoPackageIsMissing();

private:
    // The scripts run with stand-ins for the system: every package present, apt-get refusing,
    // id giving the uid asked for, sudo running the command as it is; and polkit's folder in a
    // temporary one. What apt-get and sudo were asked is logged.
    class Fakes
    {
    public:
        bool make(const QByteArray &uid)
        {
            const QByteArray log = QFile::encodeName(m_files.filePath(u"log"_s));
            return fake(u"dpkg-query"_s, "printf 'install ok installed'")
                && fake(u"apt-get"_s, "echo apt-get >> '" + log + "'\nexit 1")
                && fake(u"id"_s, "[ \"$1\" = -u ] && echo " + uid + " || exec /usr/bin/id \"$@\"")
                && fake(u"sudo"_s, "echo sudo \"$1\" >> '" + log + "'\nexec \"$@\"");
        }
        // Runs the script of scripts/ by that name; its exit code, or -1.
        int run(const QString &script) const
        {
            QProcess run;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(u"PATH"_s, m_bin.path() + u":/usr/bin:/bin"_s);
            environment.insert(u"VL_POLKIT_ACTIONS"_s, m_files.filePath(u"actions"_s));
            run.setProcessEnvironment(environment);
            run.setProcessChannelMode(QProcess::MergedChannels);
            run.start(u"/bin/bash"_s, { source + u"/scripts/"_s + script });
            if (!run.waitForFinished(30000))
                return -1;
            qInfo("%s", run.readAll().trimmed().constData());
            return run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1;
        }
        QString installed() const { return m_files.filePath(u"actions/"_s + PolkitOwnerAuth::action + u".policy"_s); }
        QByteArray log() const { return readFile(m_files.filePath(u"log"_s)); }

    private:
        bool fake(const QString &name, const QByteArray &body)
        {
            const QString path = m_bin.filePath(name);
            return writeFile(path, "#!/bin/sh\n" + body + "\n")
                && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QTemporaryDir m_bin;
        QTemporaryDir m_files;
    };
    std::unique_ptr<Fakes> m_fakes;
};

// The action the owner's check asks for: the user's own password (not an administrator's), never
// kept for later requests, with a message that says what is going on.
void TestPolkitAction::theActionAsksTheUserThemselvesEachTime()
{
    const QByteArray text = readFile(policy);
    QVERIFY2(!text.isEmpty(), qPrintable(policy));
    QXmlStreamReader xml(text);
    QStringList ids;
    QHash<QString, QString> defaults;
    QHash<QString, QString> messages; // by language, "" for the default
    QStringList annotations;
    QString inAction;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QString element = xml.name().toString();
        if (element == u"action"_s) {
            inAction = xml.attributes().value(u"id"_s).toString();
            ids << inAction;
        } else if (element == u"message"_s) {
            const QString language = xml.attributes().value(u"xml:lang"_s).toString();
            messages.insert(language, xml.readElementText());
        } else if (element == u"allow_any"_s || element == u"allow_inactive"_s || element == u"allow_active"_s) {
            defaults.insert(element, xml.readElementText());
        } else if (element == u"annotate"_s) {
            annotations << xml.attributes().value(u"key"_s).toString();
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(ids, QStringList { PolkitOwnerAuth::action });
    QCOMPARE(defaults,
        (QHash<QString, QString> { { u"allow_any"_s, u"auth_self"_s }, { u"allow_inactive"_s, u"auth_self"_s },
            { u"allow_active"_s, u"auth_self"_s } }));
    QVERIFY(annotations.isEmpty()); // it runs nothing and implies no other action
    QVERIFY(messages.value(QString()).contains(u"installed on your device"_s));
    QVERIFY(messages.value(u"ru"_s).contains(u"на твоё устройство"_s));
}

void TestPolkitAction::installedOnceAsUserOrRoot_data()
{
    QTest::addColumn<QByteArray>("uid");
    QTest::addColumn<int>("sudoCalls"); // on the first run
    QTest::newRow("a user: through sudo") << QByteArray("1000") << 1;
    QTest::newRow("root: directly") << QByteArray("0") << 0;
}

// The action goes into polkit's folder once; a second run changes nothing and asks for no
// rights; an older copy is replaced.
void TestPolkitAction::installedOnceAsUserOrRoot()
{
    QFETCH(QByteArray, uid);
    QFETCH(int, sudoCalls);
    QVERIFY(m_fakes->make(uid));
    QCOMPARE(m_fakes->run(u"polkit-action"_s), 0);
    QCOMPARE(readFile(m_fakes->installed()), readFile(policy));
    QCOMPARE(modeOf(m_fakes->installed()), 0644);
    const QByteArray first = m_fakes->log();
    QCOMPARE(first.count("sudo "), sudoCalls);

    QCOMPARE(m_fakes->run(u"polkit-action"_s), 0);
    QCOMPARE(m_fakes->log(), first);

    QVERIFY(writeFile(m_fakes->installed(), "<policyconfig/>\n"));
    QCOMPARE(m_fakes->run(u"polkit-action"_s), 0);
    QCOMPARE(readFile(m_fakes->installed()), readFile(policy));
}

// scripts/deps installs the action even when every package is there, the run that ends early.
void TestPolkitAction::depsInstallsItWhenNoPackageIsMissing()
{
    QVERIFY(m_fakes->make("1000"));
    QCOMPARE(m_fakes->run(u"deps"_s), 0);
    QCOMPARE(readFile(m_fakes->installed()), readFile(policy));
    QVERIFY(!m_fakes->log().contains("apt-get"));
}

QTEST_GUILESS_MAIN(TestPolkitAction)
#include "tst_polkitaction.moc"
