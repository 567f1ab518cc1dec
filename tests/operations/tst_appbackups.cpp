// App backups: folder names, the list of one app, titles, and rolling back through the tool script.
#include "Velmora/operations/AppBackups.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

bool write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A backup folder of the app under the root, with its bundle unless told otherwise.
void backup(const QString &root, const QString &app, const QString &folder, bool bundle = true)
{
    const QString path = root + QLatin1Char('/') + app + QLatin1Char('/') + folder;
    QDir().mkpath(bundle ? path + QLatin1Char('/') + app + QStringLiteral(".app") : path);
}

} // namespace

class TestAppBackups : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void listNewestFirst();
    void versionFile();
    void root();
    void rollback_data();
    void rollback();
};

void TestAppBackups::parse_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("backup");
    QTest::addColumn<QDateTime>("date"); // invalid: none
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("title");

    const QDateTime march(QDate(2025, 3, 14), QTime(9, 30, 0));
    QTest::newRow("stamp and version") << "2025-03-14_09-30-00__1.4.2 (37).noindex" << true << march << "1.4.2 (37)"
                                       << QStringLiteral("1.4.2 · 14 мар., 09:30");
    QTest::newRow("split at the first __")
        << "2025-03-14_09-30-00____2.0.noindex" << true << march << "__2.0" << QStringLiteral("__2.0 · 14 мар., 09:30");
    QTest::newRow("no stamp") << "oops__2.0.noindex" << true << QDateTime() << "2.0"
                              << "2.0";
    QTest::newRow("nothing left for the version")
        << "2025-03-14_09-30-00__.noindex" << true << march << "" << QStringLiteral(" · 14 мар., 09:30");
    QTest::newRow("no __") << "2025-03-14_09-30-00.noindex" << false << QDateTime() << ""
                           << "";
    QTest::newRow("no .noindex") << "2025-03-14_09-30-00__1.0" << false << QDateTime() << ""
                                 << "";
}

void TestAppBackups::parse()
{
    QFETCH(QString, folder);
    QFETCH(bool, backup);
    QFETCH(QDateTime, date);
    QFETCH(QString, version);
    QFETCH(QString, title);
    const std::optional<VLAppBackups::Parsed> parsed = VLAppBackups::parse(folder);
    QCOMPARE(parsed.has_value(), backup);
    if (!parsed)
        return;
    QCOMPARE(parsed->date.has_value(), date.isValid());
    if (date.isValid())
        QCOMPARE(*parsed->date, date);
    QCOMPARE(parsed->version, version);
    QCOMPARE(VLAppBackups::title({ folder, parsed->version, parsed->date, {} }), title);
}

void TestAppBackups::listNewestFirst()
{
    TestHome home;
    const QString root = home.file(QStringLiteral("backups"));
    const QString app = QStringLiteral("Корвид");
    backup(root, app, QStringLiteral("2025-01-02_10-00-00__1.0.noindex"));
    backup(root, app, QStringLiteral("2025-03-01_10-00-00__1.2.noindex"));
    backup(root, app, QStringLiteral("2025-02-01_10-00-00__1.1.noindex"));
    backup(root, app, QStringLiteral("manual__0.9.noindex"));
    backup(root, app, QStringLiteral("2025-04-01_10-00-00__1.3.noindex"), false); // no bundle
    backup(root, app, QStringLiteral("2025-05-01_10-00-00__1.4")); // not a backup name

    QStringList folders;
    for (const VLAppBackups::Item &item : VLAppBackups::list(app, root))
        folders << item.folder;
    QCOMPARE(folders,
        (QStringList { "manual__0.9.noindex", "2025-03-01_10-00-00__1.2.noindex", "2025-02-01_10-00-00__1.1.noindex",
            "2025-01-02_10-00-00__1.0.noindex" }));
    const VLAppBackups::Item first = VLAppBackups::list(app, root).value(1);
    QCOMPARE(first.appPath, root + QStringLiteral("/Корвид/2025-03-01_10-00-00__1.2.noindex/Корвид.app"));
    QVERIFY(VLAppBackups::list(app, home.file(QStringLiteral("none"))).isEmpty());
}

void TestAppBackups::versionFile()
{
    TestHome home;
    const QString root = home.file(QStringLiteral("backups"));
    const QString folder = QStringLiteral("2025-03-14_09-30-00__1.4.2 (37).noindex");
    backup(root, QStringLiteral("A"), folder);
    QVERIFY(write(root + QStringLiteral("/A/") + folder + QStringLiteral("/ВЕРСИЯ.txt"),
        "сборка: 99\n\nверсия: 1.5.0+b7\nверсия: 9\n"));
    const QList<VLAppBackups::Item> items = VLAppBackups::list(QStringLiteral("A"), root);
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().version, QStringLiteral("1.5.0+b7"));
    QVERIFY(VLAppBackups::title(items.first()).startsWith(QStringLiteral("1.5.0 · ")));
}

void TestAppBackups::root()
{
    TestHome home;
    QProcessEnvironment env;
    QCOMPARE(VLAppBackups::root(env), home.path() + QStringLiteral("/Projects/_app-backups"));
    env.insert(QStringLiteral("VL_BACKUPS"), QString());
    QCOMPARE(VLAppBackups::root(env), home.path() + QStringLiteral("/Projects/_app-backups"));
    env.insert(QStringLiteral("VL_BACKUPS"), QStringLiteral("/b"));
    QCOMPARE(VLAppBackups::root(env), QStringLiteral("/b"));
    QCOMPARE(VLAppBackups::name(QStringLiteral("/x/Корвид.app")), QStringLiteral("Корвид"));
}

void TestAppBackups::rollback_data()
{
    QTest::addColumn<bool>("withItem");
    QTest::addColumn<QByteArray>("script"); // empty: no script at all
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    QTest::newRow("with a folder: four arguments, the last line")
        << true << QByteArray("echo first\necho\necho last\nexit 0") << "rollback|Корвид|2025__1.0.noindex" << true
        << "last";
    QTest::newRow("without a folder: three arguments")
        << false << QByteArray("exit 0") << "rollback|Корвид" << true << "Откат выполнен";
    QTest::newRow("silent failure") << false << QByteArray("exit 1") << "rollback|Корвид" << false << "Откат не удался";
    QTest::newRow("failure with a reason")
        << false << QByteArray("echo 'нет бекапа'\nexit 3") << "rollback|Корвид" << false << "нет бекапа";
}

void TestAppBackups::rollback()
{
    QFETCH(bool, withItem);
    QFETCH(QByteArray, script);
    QFETCH(QString, arguments);
    QFETCH(bool, success);
    QFETCH(QString, message);
    TestHome home;
    const QString seen = home.file(QStringLiteral("arguments"));
    // The script records its arguments as bash hands them over: its own path is $0.
    QVERIFY(write(VLAppBackups::script(),
        "[ \"$0\" = '" + QFile::encodeName(VLAppBackups::script()) + "' ] || exit 9\n" + "(IFS='|'; echo \"$*\") > '"
            + QFile::encodeName(seen) + "'\n" + script + "\n"));
    std::optional<VLAppBackups::Item> item;
    if (withItem)
        item = VLAppBackups::Item { QStringLiteral("2025__1.0.noindex"), QStringLiteral("1.0"), {}, {} };

    std::optional<std::pair<bool, QString>> result;
    int calls = 0;
    VLAppBackups::rollback(QStringLiteral("Корвид"), item, [&](bool ok, const QString &text) {
        QCOMPARE(QThread::currentThread(), QCoreApplication::instance()->thread());
        ++calls;
        result = { ok, text };
    });
    QTRY_VERIFY(result.has_value());
    QCOMPARE(result->first, success);
    QCOMPARE(result->second, message);
    QFile file(seen);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()).trimmed(), arguments);
    QCOMPARE(calls, 1);
}

QTEST_GUILESS_MAIN(TestAppBackups)
#include "tst_appbackups.moc"
