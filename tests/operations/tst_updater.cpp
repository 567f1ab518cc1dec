// The updater's source, manifest, installed apps, plan and owner check.
#include "UpdateFixture.h"

#include "Velmora/core/Run.h"
#include "Velmora/operations/Updater.h"
#include "platform/ToolTable.h"
#include "tests/support/ScriptFolder.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace UpdateFixture;

// The tool table, the owner key, the access file and the environment belong to the process and
// outlive a test. Tests that replace a tool or pin a key put the default back at their end, and
// those that depend on the access file set it themselves.
class TestUpdater : public QObject
{
    Q_OBJECT

private slots:
    void curlConfig_data();
    void curlConfig();
    void redirect_data();
    void redirect();
    void baseFromEnvironment();
    void pkillRunsAsItself();
    void curlStandInHandsOverToCurl();
    void fetchFollowsRedirects_data();
    void fetchFollowsRedirects();
    void fetchFromFolder_data();
    void fetchFromFolder();
    void latest_data();
    void latest();
    void plan_data();
    void plan();
    void ownerCheck_data();
    void ownerCheck();
    void signedWithTheOwnersTools();
};

namespace {

// Ends the last line with a newline as well, because curlConfig() is compared as one exact text.
QString lines(std::initializer_list<const char *> list)
{
    QString text;
    for (const char *line : list)
        text += QString::fromUtf8(line) + QLatin1Char('\n');
    return text;
}

} // namespace

void TestUpdater::curlConfig_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QByteArray>("access");
    QTest::addColumn<QString>("expected");

    // The configuration holds a backslash and an n here, which curl turns into a newline. The
    // leading newline separates the status line from a body that may be printed before it on
    // standard output.
    const char *writeOut = "write-out = \"\\n%{response_code} %{redirect_url}\\n\"";
    const QByteArray keys = "CF_ACCESS_CLIENT_ID=id1\nCF_ACCESS_CLIENT_SECRET=s3cret\n";
    // With the headers curl follows no redirect; without them it follows https ones only.
    QTest::newRow("https with both keys")
        << "https://get.example/latest.json"
        << "/t/a b.json" << keys
        << lines({ "url = \"https://get.example/latest.json\"", "fail", "silent", "show-error", "retry = 3",
               "connect-timeout = 15", writeOut, "output = \"/t/a b.json\"", "header = \"CF-Access-Client-Id: id1\"",
               "header = \"CF-Access-Client-Secret: s3cret\"" });
    // The keys are in the access file, but a plain http URL would carry them unencrypted, so no
    // header lines appear. curl may then follow redirects itself, limited to https targets.
    QTest::newRow("http never gets the keys")
        << "http://get.example/latest.json"
        << "" << keys
        << lines({ "url = \"http://get.example/latest.json\"", "fail", "silent", "show-error", "location", "retry = 3",
               "connect-timeout = 15", "proto-redir = \"=https\"", writeOut });
    // The two headers go together or not at all: an identifier without its secret gives the same
    // configuration as no keys.
    QTest::newRow("one key only") << "https://h/x"
                                  << "" << QByteArray("CF_ACCESS_CLIENT_ID=id1\n")
                                  << lines({ "url = \"https://h/x\"", "fail", "silent", "show-error", "location",
                                         "retry = 3", "connect-timeout = 15", "proto-redir = \"=https\"", writeOut });
    // The identifier goes from old to id2, as the later line wins. The secret's line with a blank
    // before the equals sign is skipped; the next one loses its outer quotes and the blanks inside
    // them, which leaves a"b, and the remaining quote is escaped in the header line.
    QTest::newRow("export, quotes, a later line wins, a blank before = is another key")
        << "https://h/x"
        << ""
        << QByteArray("export CF_ACCESS_CLIENT_ID='old'\nexport CF_ACCESS_CLIENT_ID='id2'\n"
                      "CF_ACCESS_CLIENT_SECRET =wrong\nCF_ACCESS_CLIENT_SECRET=\" a\"b \"\n")
        << lines({ "url = \"https://h/x\"", "fail", "silent", "show-error", "retry = 3", "connect-timeout = 15",
               writeOut, "header = \"CF-Access-Client-Id: id2\"", "header = \"CF-Access-Client-Secret: a\\\"b\"" });
    // Tab, newline and carriage return become escapes, and quotes and backslashes get a backslash.
    // The text "output = /etc/passwd" therefore stays inside the quoted path and does not become
    // an option of its own.
    QTest::newRow("values cannot add lines")
        << "https://h/a\"b\\c\td\ne\rf"
        << "/t/x\"\noutput = /etc/passwd" << QByteArray()
        << lines({ "url = \"https://h/a\\\"b\\\\c\\td\\ne\\rf\"", "fail", "silent", "show-error", "location",
               "retry = 3", "connect-timeout = 15", "proto-redir = \"=https\"", writeOut,
               "output = \"/t/x\\\"\\noutput = /etc/passwd\"" });
}

void TestUpdater::curlConfig()
{
    QFETCH(QString, url);
    QFETCH(QString, out);
    QFETCH(QByteArray, access);
    QFETCH(QString, expected);
    TestHome home;
    const QString file = home.file(QStringLiteral("env.local"));
    if (!access.isEmpty())
        QVERIFY(write(file, access));
    // Without access text the path names a file that does not exist, which has to work like a file
    // without keys.
    VLUpdater::setAccessFile(file);
    // An empty out column stands for no output file, and then no output line is expected.
    QCOMPARE(VLUpdater::curlConfig(url, out.isEmpty() ? std::nullopt : std::optional<QString>(out)), expected);
}

void TestUpdater::redirect_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("expected"); // empty: not followed
    QTest::addColumn<bool>("keys");

    QTest::newRow("same host keeps the headers") << "/v2/latest.json"
                                                 << "https://get.example/v2/latest.json" << true;
    // Following is allowed, but the keys belong to the first host and stay behind.
    QTest::newRow("another https host gets none") << "https://cdn.example/latest.json"
                                                  << "https://cdn.example/latest.json" << false;
    // The first URL uses the default https port, 443, so 8443 differs although the host name is
    // equal.
    QTest::newRow("another port is another host") << "https://get.example:8443/latest.json"
                                                  << "https://get.example:8443/latest.json" << false;
    // Even the same host is refused once the redirect leaves https.
    QTest::newRow("plain http is not followed") << "http://get.example/latest.json"
                                                << "" << false;
    QTest::newRow("another scheme is not followed") << "file:///etc/passwd"
                                                    << "" << false;
    QTest::newRow("no location") << ""
                                 << "" << false;
}

void TestUpdater::redirect()
{
    QFETCH(QString, location);
    QFETCH(QString, expected);
    QFETCH(bool, keys);
    const std::optional<VLUpdater::Hop> hop
        = VLUpdater::redirect(QStringLiteral("https://get.example/latest.json"), location);
    // An empty expected column means that no hop is returned, so its fields are compared only when
    // there is one.
    QCOMPARE(hop.has_value(), !expected.isEmpty());
    if (hop) {
        QCOMPARE(hop->url, expected);
        QCOMPARE(hop->keys, keys);
    }
}

void TestUpdater::baseFromEnvironment()
{
    // Read once, on first use, as the environment has it.
    qputenv("ORLIN_GET", "file:///srv/updates");
    // This call fixes the value for the rest of the process, so a test placed before this one must
    // not reach base().
    QCOMPARE(VLUpdater::base(), QStringLiteral("file:///srv/updates"));
    qputenv("ORLIN_GET", "file:///elsewhere");
    QCOMPARE(VLUpdater::base(), QStringLiteral("file:///srv/updates"));
    // The value already read stays in use after this. The later tests are unaffected, because they
    // pass their own base to fetch() and latest().
    qunsetenv("ORLIN_GET");
}

void TestUpdater::pkillRunsAsItself()
{
    QCOMPARE(ToolTable::path(QStringLiteral("/usr/bin/pkill")), QStringLiteral("/usr/bin/pkill"));
}

void TestUpdater::curlStandInHandsOverToCurl()
{
    // A configuration on standard input is no loopback probe: Debian's curl takes it whole.
    TestHome home;
    QVERIFY(write(home.file(QStringLiteral("in.txt")), "through curl"));
    const QString out = home.file(QStringLiteral("out.txt"));
    // The arguments "-K -" make curl read its whole configuration from standard input, which is
    // the third argument here. A file URL keeps the network out of the test.
    const VLRun::Out run
        = VLRun::run(ToolTable::path(QStringLiteral("/usr/bin/curl")), { QStringLiteral("-K"), QStringLiteral("-") },
            QStringLiteral("url = \"file://") + home.file(QStringLiteral("in.txt")) + QStringLiteral("\"\noutput = \"")
                + out + QStringLiteral("\"\nsilent\n"),
            30);
    QCOMPARE(run.code, 0);
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The copied bytes prove that both the url and the output line reached curl, which an exit
    // code of 0 alone would not.
    QCOMPARE(file.readAll(), QByteArray("through curl"));
}

void TestUpdater::fetchFollowsRedirects_data()
{
    QTest::addColumn<QStringList>("hops"); // where each answer redirects to, in turn
    QTest::addColumn<bool>("fetched");
    QTest::addColumn<QList<bool>>("headers"); // whether each call carried the access headers
    QTest::newRow("no redirect") << QStringList() << true << QList<bool> { true };
    QTest::newRow("the same host keeps the headers")
        << QStringList { "/b/a.zip" } << true << QList<bool> { true, true };
    QTest::newRow("another host gets none")
        << QStringList { "https://cdn.example/a.zip" } << true << QList<bool> { true, false };
    // The first call is made with the headers, its answer is refused, and no second call follows.
    QTest::newRow("plain http is not followed")
        << QStringList { "http://get.example/a.zip" } << false << QList<bool> { true };
    // The first request and five redirects make six calls. The sixth answer points to /6, which
    // would be a sixth redirect, so the fetch fails there.
    QTest::newRow("five redirects at most") << QStringList { "/1", "/2", "/3", "/4", "/5", "/6" } << false
                                            << QList<bool> { true, true, true, true, true, true };
}

void TestUpdater::fetchFollowsRedirects()
{
    QFETCH(QStringList, hops);
    QFETCH(bool, fetched);
    QFETCH(QList<bool>, headers);
    TestHome home;
    ScriptFolder tools;
    const QString calls = home.file(QStringLiteral("calls"));
    QDir().mkpath(calls);
    QVERIFY(write(home.file(QStringLiteral("hops")), hops.join(QLatin1Char('\n')).toUtf8() + "\n"));
    // Notes its arguments and configuration, then answers with a redirect while there is one.
    ToolTable::setForTesting(QStringLiteral("/usr/bin/curl"),
        tools.script("cd '" + QFile::encodeName(calls)
            + "'\nn=$(ls | grep -c config)\n"
              "cat > config$n\necho \"$@\" > args$n\n"
              "hop=$(sed -n \"$((n + 1))p\" ../hops)\n"
              "if [ -n \"$hop\" ]; then printf '\\n302 %s\\n' \"$hop\"; else printf '\\n200 \\n'; fi"));
    QVERIFY(write(home.file(QStringLiteral("env.local")), "CF_ACCESS_CLIENT_ID=id1\nCF_ACCESS_CLIENT_SECRET=s3cret\n"));
    VLUpdater::setAccessFile(home.file(QStringLiteral("env.local")));
    const QString to = home.file(QStringLiteral("a.zip"));

    QCOMPARE(VLUpdater::fetch(QStringLiteral("a.zip"), to, QStringLiteral("https://get.example")), fetched);
    QCOMPARE(QFileInfo::exists(to), fetched);
    QList<bool> carried;
    // The calls are numbered from 0 without gaps, so the loop ends after the last one and the list
    // length equals the number of calls.
    for (int n = 0; QFileInfo::exists(calls + QStringLiteral("/config%1").arg(n)); ++n) {
        QFile config(calls + QStringLiteral("/config%1").arg(n));
        QVERIFY(config.open(QIODevice::ReadOnly));
        const QByteArray text = config.readAll();
        // The secret can reach the configuration only through its header line, so finding it shows
        // that the headers were sent.
        carried << text.contains("s3cret");
        // The headers and the location option exclude each other. If curl followed redirects
        // itself, it could send the custom headers on to another host, so fetch() has to take
        // those hops one at a time. The newlines around the word make it match a whole option
        // line.
        QCOMPARE(text.contains("\nlocation\n"), !carried.last());
        QFile args(calls + QStringLiteral("/args%1").arg(n));
        QVERIFY(args.open(QIODevice::ReadOnly));
        // The URL and the keys travel on standard input; on the command line other processes could
        // see them in the process list.
        QCOMPARE(args.readAll(), QByteArray("-K -\n"));
    }
    QCOMPARE(carried, headers);
    ToolTable::resetForTesting();
}

void TestUpdater::fetchFromFolder_data()
{
    QTest::addColumn<bool>("slash");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("expected");
    // The file name is joined to the base with exactly one slash needed, so both spellings must
    // reach src/a.zip.
    QTest::newRow("base without a slash") << false << false << true;
    QTest::newRow("base with a slash") << true << false << true;
    // fetch() does not overwrite: it reports failure and the old bytes stay.
    QTest::newRow("an existing destination") << false << true << false;
}

void TestUpdater::fetchFromFolder()
{
    QFETCH(bool, slash);
    QFETCH(bool, existing);
    QFETCH(bool, expected);
    TestHome home;
    ScriptFolder tools;
    const QString marker = tools.filePath(QStringLiteral("curl-ran"));
    ToolTable::setForTesting(QStringLiteral("/usr/bin/curl"), tools.script("touch '" + marker.toUtf8() + "'"));
    QVERIFY(write(home.file(QStringLiteral("src/a.zip")), "zip bytes"));
    const QString to = home.file(QStringLiteral("out.zip"));
    if (existing)
        QVERIFY(write(to, "old"));
    const QString base = QStringLiteral("file://") + home.file(QStringLiteral("src")) + (slash ? "/" : "");

    QCOMPARE(VLUpdater::fetch(QStringLiteral("a.zip"), to, base), expected);
    QFile file(to);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray(expected ? "zip bytes" : "old"));
    if (expected) {
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(to).constData(), &st), 0);
        // The mask keeps the set-id and sticky bits too, so the mode has to be exactly 0600:
        // readable and writable by the owner and closed to all others.
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
    }
    QVERIFY(!QFile::exists(marker));
    ToolTable::resetForTesting();
}

void TestUpdater::latest_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("decodes");
    // The digest is 64 characters long, the length of a SHA-256 in hex; its value does not matter,
    // since no file is fetched against it here.
    const VLRelease::File file = entry(QStringLiteral("korvid"), QStringLiteral("Корвид"), QStringLiteral("1.2"), 7,
        QStringLiteral("k.zip"), QString(64, QLatin1Char('a')));
    QJsonObject manifest = VLRelease { 1, QStringLiteral("1.0"), QStringLiteral("b"), { file } }.toJson();
    QTest::newRow("a whole manifest") << QJsonDocument(manifest).toJson() << true;
    // Qt's JSON values are copies, so the shortened entry has to be put back into the array and
    // the array back into the object before the change shows.
    QJsonObject lacking = manifest;
    QJsonArray files = lacking.value(QLatin1String("files")).toArray();
    QJsonObject first = files.at(0).toObject();
    first.remove(QLatin1String("sha256"));
    files.replace(0, first);
    lacking.insert(QLatin1String("files"), files);
    QTest::newRow("a file without sha256 fails the whole manifest") << QJsonDocument(lacking).toJson() << false;
    QTest::newRow("not JSON") << QByteArray("<html>") << false;
    // An empty body makes latest() below skip writing latest.json, so this row tests a source
    // folder without a manifest.
    QTest::newRow("no manifest at all") << QByteArray() << false;
}

void TestUpdater::latest()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, decodes);
    TestHome home;
    QTemporaryDir temp;
    // Points temporary files at an empty folder, where anything that latest() leaves behind can be
    // seen. The folder itself was created before the variable changed, so it lies in the usual
    // place.
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const QString source = home.file(QStringLiteral("source"));
    QDir().mkpath(source);
    if (!body.isEmpty())
        QVERIFY(write(source + QStringLiteral("/latest.json"), body));

    const std::optional<VLRelease> release = VLUpdater::latest(QStringLiteral("file://") + source);
    QCOMPARE(release.has_value(), decodes);
    // A name in Cyrillic letters must come through the JSON bytes unchanged.
    if (release)
        QCOMPARE(release->files.value(0).app, QStringLiteral("Корвид"));
    // Holds for the rows that fail to decode as well. Hidden entries are listed too, so a leftover
    // with a leading dot would count.
    QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    qunsetenv("TMPDIR");
}

void TestUpdater::plan_data()
{
    QTest::addColumn<QString>("installedVersion"); // "-": not installed; "": a plist without version keys
    QTest::addColumn<QString>("installedBuild");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("app");
    QTest::addColumn<QString>("version");
    QTest::addColumn<qint64>("build");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QStringList>("disabled");
    QTest::addColumn<bool>("missing");
    QTest::addColumn<bool>("planned");

    const QString korvid = QStringLiteral("korvid"); // both roles, live
    const QString zeyn = QStringLiteral("zeyn"); // the main Mac only
    const QString main = QStringLiteral("main");
    // A part that is absent compares as 0, so the versions tie and the build decides: 40 is not
    // above 40.
    QTest::newRow("2.1 and 2.1.0 are equal, the same build")
        << "2.1"
        << "40" << korvid << "K"
        << "2.1.0" << qint64(40) << main << QStringList() << false << false;
    QTest::newRow("2.1 and 2.1.0 are equal, a newer build")
        << "2.1"
        << "40" << korvid << "K"
        << "2.1.0" << qint64(41) << main << QStringList() << false << true;
    // The bracketed build in the installed version text does not take part in the comparison. 2.1
    // ties with 2.1, and 41 is above 40.
    QTest::newRow("2.1 (40) against 2.1 build 41") << "2.1 (40)"
                                                   << "40" << korvid << "K"
                                                   << "2.1" << qint64(41) << main << QStringList() << false << true;
    // The version comes first: 2.9.9 is older than 3.0, and a build of 999 cannot make up for
    // that.
    QTest::newRow("3.0 against 2.9.9") << "3.0"
                                       << "1" << korvid << "K"
                                       << "2.9.9" << qint64(999) << main << QStringList() << false << false;
    // The offered version is newer, so the role alone keeps the update out. The next row differs
    // in the role and is planned.
    QTest::newRow("a role the module does not serve")
        << "1.0"
        << "1" << zeyn << "Z"
        << "2.0" << qint64(1) << "node" << QStringList() << false << false;
    QTest::newRow("the main Mac's module on the main Mac")
        << "1.0"
        << "1" << zeyn << "Z"
        << "2.0" << qint64(1) << main << QStringList() << false << true;
    QTest::newRow("disabled by the user") << "1.0"
                                          << "1" << korvid << "K"
                                          << "2.0" << qint64(1) << main << QStringList { korvid } << false << false;
    // Without a catalogue entry there is no role to check, so even "node" is offered the newer
    // version.
    QTest::newRow("an id the catalogue lacks goes by version alone")
        << "1.0"
        << "1"
        << "unknown"
        << "U"
        << "1.1" << qint64(1) << "node" << QStringList() << false << true;
    // Missing apps are allowed in this row and the next, so an app that is merely not found would
    // be planned. It is the name that rules the entry out, since it would lead to a path outside
    // the plain folder entry.
    QTest::newRow("a slash in the app name") << "1.0"
                                             << "1" << korvid << "a/K"
                                             << "2.0" << qint64(1) << main << QStringList() << true << false;
    QTest::newRow("the app name ..") << "-"
                                     << "" << korvid << ".."
                                     << "2.0" << qint64(1) << main << QStringList() << true << false;
    QTest::newRow("not installed, missing off") << "-"
                                                << "" << korvid << "K"
                                                << "2.0" << qint64(1) << main << QStringList() << false << false;
    QTest::newRow("not installed, missing on") << "-"
                                               << "" << korvid << "K"
                                               << "2.0" << qint64(1) << main << QStringList() << true << true;
    // Versions tie at 0, and build 1 is above the 0 that stands for an absent build.
    QTest::newRow("no version keys count as 0, build 0") << ""
                                                         << "" << korvid << "K"
                                                         << "0" << qint64(1) << main << QStringList() << false << true;
    QTest::newRow("no version keys against version 0 build 0")
        << ""
        << "" << korvid << "K"
        << "0" << qint64(0) << main << QStringList() << false << false;
    // If the leading digit of "4a" were used, the installed build would be 4 and build 1 would not
    // be planned. Counting the text as 0 makes 1 the newer build.
    QTest::newRow("a build that is no integer counts as 0")
        << "1.0"
        << "4a" << korvid << "K"
        << "1.0" << qint64(1) << main << QStringList() << false << true;
}

void TestUpdater::plan()
{
    QFETCH(QString, installedVersion);
    QFETCH(QString, installedBuild);
    QFETCH(QString, id);
    QFETCH(QString, app);
    QFETCH(QString, version);
    QFETCH(qint64, build);
    QFETCH(QString, role);
    QFETCH(QStringList, disabled);
    QFETCH(bool, missing);
    QFETCH(bool, planned);
    TestHome home;
    // The folder names matter less than their order: the app is placed in the second one, and the
    // first is never created here.
    const QStringList dirs { home.file(QStringLiteral("Applications")), home.file(QStringLiteral("System")) };
    // Installed in the second folder: the search goes through both.
    if (installedVersion != QLatin1String("-"))
        makeApp(dirs.at(1), app, installedVersion, installedBuild);
    VLVelmoraSettings settings;
    settings.role = role;
    settings.disabled = disabled;
    // The release holds a single entry, so the plan has either one item or none.
    const VLRelease release { 1, QStringLiteral("r"), QStringLiteral("b"), { entry(id, app, version, build) } };

    QCOMPARE(VLUpdater::plan(release, settings, dirs, missing).size(), planned ? 1 : 0);
}

void TestUpdater::ownerCheck_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("passes");
    QTest::newRow("as signed") << "none" << true;
    QTest::newRow("a file changed") << "change" << false;
    QTest::newRow("a file added") << "add" << false;
    QTest::newRow("a file removed") << "remove" << false;
    // The link points outside the bundle and changes no existing file, so the check has to cover
    // links as well as file contents.
    QTest::newRow("a link added") << "link" << false;
    QTest::newRow("signed by another key") << "other key" << false;
    // The bundle is correctly signed here. With an empty key nothing can be checked, and that has
    // to count as a failure.
    QTest::newRow("no key pinned") << "no key" << false;
    QTest::newRow("no signature") << "unsigned" << false;
}

void TestUpdater::ownerCheck()
{
    QFETCH(QString, change);
    QFETCH(bool, passes);
    TestHome home;
    const Key owner;
    const Key stranger;
    const QString app = makeApp(home.path(), QStringLiteral("Корвид"), QStringLiteral("1.0"), QStringLiteral("1"));
    // Written before signing, so the signature covers it and changing or removing it later must be
    // noticed.
    QVERIFY(write(app + QStringLiteral("/Contents/Resources/a.txt"), "a"));
    if (change != QLatin1String("unsigned"))
        QVERIFY((change == QLatin1String("other key") ? stranger : owner).signApp(app));
    // Pinning happens after signing, and the stranger's signature is still checked against the
    // owner's key, which is what makes the "other key" row fail.
    VLUpdater::setOwnerKeyForTesting(change == QLatin1String("no key") ? QByteArray() : owner.publicKey());

    // The changes come after signing; made earlier, they would be part of what was signed and the
    // check would pass.
    if (change == QLatin1String("change"))
        QVERIFY(write(app + QStringLiteral("/Contents/Resources/a.txt"), "b"));
    else if (change == QLatin1String("add"))
        QVERIFY(write(app + QStringLiteral("/Contents/Resources/b.txt"), ""));
    else if (change == QLatin1String("remove"))
        QVERIFY(QFile::remove(app + QStringLiteral("/Contents/Resources/a.txt")));
    else if (change == QLatin1String("link"))
        QVERIFY(QFile::link(QStringLiteral("/etc/passwd"), app + QStringLiteral("/Contents/Resources/l")));

    QCOMPARE(VLUpdater::signedByOwner(app), passes);
    VLUpdater::setOwnerKeyForTesting({});
}

// An owner signs with the shell and openssl, as the README tells: the check accepts that bundle.
void TestUpdater::signedWithTheOwnersTools()
{
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        QSKIP("openssl is not installed");
    TestHome home;
    const QString app = makeApp(home.path(), QStringLiteral("Корвид"), QStringLiteral("1.0"), QStringLiteral("1"));
    // A name with a blank tests that the path is taken as the whole rest of the list line. It is
    // also written before a.txt, so the order of creation differs from the sorted order.
    QVERIFY(write(app + QStringLiteral("/Contents/Resources/b b.txt"), "b"));
    QVERIFY(write(app + QStringLiteral("/Contents/Resources/a.txt"), "a"));
    // A relative link inside the bundle is acceptable as long as it is listed. The recipe hashes
    // its target text, "a.txt", and not the contents of the file it leads to.
    QVERIFY(QFile::link(QStringLiteral("a.txt"), app + QStringLiteral("/Contents/Resources/z")));
    // The recipe's openssl call writes owner.sig into this folder and would fail without it.
    QVERIFY(QDir().mkpath(app + QStringLiteral("/Contents/_CodeSignature")));

    // Builds a line of type, SHA-256 and path for each file (f) and link (l), then signs the list
    // with a new Ed25519 key. owner.sig is left out because a signature cannot cover itself.
    // Sorting from the third field to the line's end, with LC_ALL=C, orders by the bytes of the
    // whole path, whatever the user's locale. The last command prints the final 32 bytes of the
    // DER public key, which are the raw key, as hex.
    const QString recipe = QString::fromUtf8(R"sh(set -e
cd "$1"
{ find . -type f ! -path ./Contents/_CodeSignature/owner.sig -printf '%P\n' | while IFS= read -r p; do
    printf 'f %s %s\n' "$(sha256sum <"$p" | cut -c1-64)" "$p"; done
  find . -type l -printf '%P\n' | while IFS= read -r p; do
    printf 'l %s %s\n' "$(printf %s "$(readlink "$p")" | sha256sum | cut -c1-64)" "$p"; done
} | LC_ALL=C sort -k3 >"$2/list.txt"
openssl genpkey -algorithm ed25519 -out "$2/owner.pem"
openssl pkeyutl -sign -rawin -inkey "$2/owner.pem" -in "$2/list.txt" -out Contents/_CodeSignature/owner.sig
openssl pkey -in "$2/owner.pem" -pubout -outform DER | tail -c 32 | od -An -tx1 | tr -d ' \n'
)sh");
    // The list and the private key go here, outside the bundle; inside it they would become extra
    // files that the list does not account for.
    QTemporaryDir work;
    QProcess shell;
    // After the script text, bash takes "recipe" as $0, so the bundle is $1 and the work folder
    // $2.
    shell.start(
        QStringLiteral("/bin/bash"), { QStringLiteral("-c"), recipe, QStringLiteral("recipe"), app, work.path() });
    QVERIFY(shell.waitForFinished(30000));
    QCOMPARE(shell.exitCode(), 0);
    const QByteArray publicKey = QByteArray::fromHex(shell.readAllStandardOutput());
    // A raw Ed25519 public key is 32 bytes. Since fromHex() skips characters that are not hex, the
    // length check also catches output that was cut short or mixed with other text.
    QCOMPARE(publicKey.size(), 32);

    QFile list(work.filePath(QStringLiteral("list.txt")));
    QVERIFY(list.open(QIODevice::ReadOnly));
    // Comparing the lists first separates a difference in format or order from a signature
    // problem. If ownerList() returns nothing, the empty fallback cannot match the recipe's list.
    QCOMPARE(VLUpdater::ownerList(app).value_or(QByteArray()), list.readAll());
    VLUpdater::setOwnerKeyForTesting(publicKey);
    QVERIFY(VLUpdater::signedByOwner(app));
    VLUpdater::setOwnerKeyForTesting({});
}

QTEST_GUILESS_MAIN(TestUpdater)
#include "tst_updater.moc"
