// App backups: folder names, the list of one app, titles, and rolling back through the tool script.
#include "Velmora/operations/AppBackups.h"
#include "tests/support/MemoryPeak.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Makes the parent folders first, so a test can write a file into a home that is still empty. A
// short write counts as failure.
bool write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A backup folder of the app under the root, with its bundle unless told otherwise.
void backup(const QString &root, const QString &app, const QString &folder, bool bundle = true)
{
    // For app "A" and folder "x__1.0.noindex" this makes root/A/x__1.0.noindex/A.app; without the
    // bundle it stops at the folder. The bundle is an empty folder, which is enough for the list
    // to accept it.
    const QString path = root + QLatin1Char('/') + app + QLatin1Char('/') + folder;
    QDir().mkpath(bundle ? path + QLatin1Char('/') + app + QStringLiteral(".app") : path);
}

} // namespace

// Most tests take their cases from the _data function of the same name. Those that touch the disk
// make their own TestHome, so no backup, version file or script passes from one row to the next.
class TestAppBackups : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void listNewestFirst();
    void versionFile_data();
    void versionFile();
    void root();
    void rollback_data();
    void rollback();
    void rollbackOfAChattyScriptKeepsItsEnd();
};

void TestAppBackups::parse_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("backup");
    QTest::addColumn<QDateTime>("date"); // invalid: none
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("title");

    const QDateTime march(QDate(2025, 3, 14), QTime(9, 30, 0));
    // The plain case: the part before "__" is the time stamp, the part after it up to ".noindex"
    // is the version, and the title joins the version with a short Russian date.
    QTest::newRow("stamp and version") << "2025-03-14_09-30-00__1.4.2 (37).noindex" << true << march << "1.4.2 (37)"
                                       << QStringLiteral("1.4.2 · 14 мар., 09:30");
    // Four underscores follow the stamp. The first two are the separator, so the other two stay in
    // the version, "__2.0"; a split at the last pair would give "2.0".
    QTest::newRow("split at the first __")
        << "2025-03-14_09-30-00____2.0.noindex" << true << march << "__2.0" << QStringLiteral("__2.0 · 14 мар., 09:30");
    // A front part that is no time stamp does not disqualify the folder. It only leaves the date
    // out, and the title is then the version alone, without the dot.
    QTest::newRow("no stamp") << "oops__2.0.noindex" << true << QDateTime() << "2.0"
                              << "2.0";
    // An empty version is still a backup, and its title then begins with the space before the dot.
    QTest::newRow("nothing left for the version")
        << "2025-03-14_09-30-00__.noindex" << true << march << "" << QStringLiteral(" · 14 мар., 09:30");
    // Both the "__" and the ".noindex" ending are required; this row and the next each lack one of
    // them and must give no result at all.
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
    // Rows that are no backup end here; their date, version and title columns are only fillers.
    if (!parsed)
        return;
    QCOMPARE(parsed->date.has_value(), date.isValid());
    if (date.isValid())
        QCOMPARE(*parsed->date, date);
    QCOMPARE(parsed->version, version);
    // The item is put together by hand, with an empty app path, because the title needs only the
    // version and the date.
    QCOMPARE(VLAppBackups::title({ folder, parsed->version, parsed->date, {} }), title);
}

void TestAppBackups::listNewestFirst()
{
    TestHome home;
    const QString root = home.file(QStringLiteral("backups"));
    const QString app = QStringLiteral("Корвид");
    // Created out of date order, so a list that merely kept the order of creation would fail.
    backup(root, app, QStringLiteral("2025-01-02_10-00-00__1.0.noindex"));
    backup(root, app, QStringLiteral("2025-03-01_10-00-00__1.2.noindex"));
    backup(root, app, QStringLiteral("2025-02-01_10-00-00__1.1.noindex"));
    backup(root, app, QStringLiteral("manual__0.9.noindex"));
    backup(root, app, QStringLiteral("2025-04-01_10-00-00__1.3.noindex"), false); // no bundle
    backup(root, app, QStringLiteral("2025-05-01_10-00-00__1.4")); // not a backup name

    QStringList folders;
    for (const VLAppBackups::Item &item : VLAppBackups::list(app, root))
        folders << item.folder;
    // Dated folders go from newest to oldest, and the one without a date stands before them all.
    // The folder without a bundle and the one without ".noindex" are left out, although their
    // dates are the latest.
    QCOMPARE(folders,
        (QStringList { "manual__0.9.noindex", "2025-03-01_10-00-00__1.2.noindex", "2025-02-01_10-00-00__1.1.noindex",
            "2025-01-02_10-00-00__1.0.noindex" }));
    // Index 1 is the newest dated backup, since the undated one holds index 0. value() gives an
    // empty item if the list is too short, so the comparison fails instead of the program
    // stopping.
    const VLAppBackups::Item first = VLAppBackups::list(app, root).value(1);
    QCOMPARE(first.appPath, root + QStringLiteral("/Корвид/2025-03-01_10-00-00__1.2.noindex/Корвид.app"));
    // A root that does not exist gives an empty list, not an error.
    QVERIFY(VLAppBackups::list(app, home.file(QStringLiteral("none"))).isEmpty());
}

void TestAppBackups::versionFile_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: no version file
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("title");
    // The first line starting with "версия: " wins: the build line and the blank line are skipped,
    // and the later 9 is not reached. The version keeps "+b7" while the title cuts it off.
    QTest::newRow("first qualifying line") << QByteArray("сборка: 99\n\nверсия: 1.5.0+b7\nверсия: 9\n") << "1.5.0+b7"
                                           << "1.5.0";
    // Only the prefix with its one space is removed. The second space and the trailing one belong
    // to the version, so the text is not trimmed.
    QTest::newRow("taken verbatim") << QByteArray("версия:  2.0 \n") << " 2.0 "
                                    << " 2.0 ";
    // One line lacks the space after the colon and the other has a capital letter, so neither
    // matches and the version from the folder name is used.
    QTest::newRow("no qualifying line") << QByteArray("версия:2.0\nВерсия: 3\n") << "2.0"
                                        << "2.0";
    QTest::newRow("no file") << QByteArray() << "2.0"
                             << "2.0";
    // Bytes that are no UTF-8 make the file unreadable: the folder's version holds.
    QTest::newRow("not UTF-8") << QByteArray("версия: 7.7\n\xff\n") << "2.0"
                               << "2.0";
    // The last letter takes two bytes in UTF-8 and chopped(1) leaves just the first. The good
    // version line before it does not help: the file is refused as a whole.
    QTest::newRow("cut inside a letter") << QByteArray("версия: 7.7\nж").chopped(1) << "2.0"
                                         << "2.0";
}

void TestAppBackups::versionFile()
{
    QFETCH(QByteArray, file);
    TestHome home;
    const QString root = home.file(QStringLiteral("backups"));
    // The front part is no time stamp, so no date joins the title and the title column can hold
    // the version text alone.
    const QString folder = QStringLiteral("oops__2.0.noindex");
    backup(root, QStringLiteral("A"), folder);
    if (!file.isEmpty())
        QVERIFY(write(root + QStringLiteral("/A/") + folder + QStringLiteral("/ВЕРСИЯ.txt"), file));
    const QList<VLAppBackups::Item> items = VLAppBackups::list(QStringLiteral("A"), root);
    QCOMPARE(items.size(), 1);
    QTEST(items.first().version, "version");
    QTEST(VLAppBackups::title(items.first()), "title");
}

void TestAppBackups::root()
{
    TestHome home;
    QProcessEnvironment env;
    QCOMPARE(VLAppBackups::root(env), home.path() + QStringLiteral("/Projects/_app-backups"));
    // A variable that is set but empty counts as unset; only a non-empty value replaces the
    // default folder under the home.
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
    // The four arguments in the name include the script's own path as $0; the recorded text holds
    // the other three. The blank line the script prints must not be taken for the message.
    QTest::newRow("with a folder: four arguments, the last line")
        << true << QByteArray("echo first\necho\necho last\nexit 0") << "rollback|Корвид|2025__1.0.noindex" << true
        << "last";
    QTest::newRow("without a folder: three arguments")
        << false << QByteArray("exit 0") << "rollback|Корвид" << true << "Откат выполнен";
    // With no output the message is a fixed text chosen by the exit code: this one for failure,
    // the one in the row above for success.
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
    // The script starts with a check of $0 and leaves with 9 if it was called by another path,
    // before the arguments are recorded. Then "$*" joins them with "|", the first character of
    // IFS; the parentheses keep that IFS from the row's own script, which runs last and sets the
    // exit code.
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
        // Checks that the callback arrives on the main thread. A failed QCOMPARE here leaves only
        // the lambda, so result stays empty and the wait below fails as well.
        QCOMPARE(QThread::currentThread(), QCoreApplication::instance()->thread());
        ++calls;
        result = { ok, text };
    });
    // The waiting runs the event loop, which lets a callback queued for this thread arrive. The
    // lambda refers to the locals above, so it must not be called after the test has returned.
    QTRY_VERIFY(result.has_value());
    QCOMPARE(result->first, success);
    QCOMPARE(result->second, message);
    QFile file(seen);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()).trimmed(), arguments);
    QCOMPARE(calls, 1);
}

void TestAppBackups::rollbackOfAChattyScriptKeepsItsEnd()
{
    // 208 MB of Russian lines, then the line the user is shown: only the end of the output is
    // kept, and although the kept part is cut inside a letter the last line still comes through.
    TestHome home;
    // 208,000,000 bytes at 26 a line are exactly 8,000,000 lines, so the echo that follows starts
    // on a line of its own.
    QVERIFY(write(VLAppBackups::script(),
        "yes 'строка вывода' | head -c 208000000\n" // 26 bytes a line, so the output ends a line
        "echo 'готово 1.4.2'\n"));
    QVERIFY(MemoryPeak::reset());
    // Taken after the reset, so the later difference counts only the growth during the rollback
    // and not an earlier peak.
    const qint64 before = MemoryPeak::bytes();
    std::optional<std::pair<bool, QString>> result;
    VLAppBackups::rollback(QStringLiteral("Корвид"), std::nullopt, [&](bool ok, const QString &text) {
        result = { ok, text };
    });
    // Longer than the usual wait, because the whole output has to pass through the pipe before the
    // script ends.
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 60000);
    QCOMPARE(result->first, true);
    QCOMPARE(result->second, QStringLiteral("готово 1.4.2"));
    // The message has been checked by now, so a sanitizer build skips only the memory limit.
    if (!MemoryPeak::meaningful())
        QSKIP("resident memory is not the code's under the sanitizer");
    const qint64 grown = MemoryPeak::bytes() - before;
    qInfo("peak grew by %lld bytes", grown);
    // 32 MiB is far below the 208 MB of output, so keeping all of it in memory would fail here.
    QVERIFY2(grown < 32 * 1024 * 1024, qPrintable(QString::number(grown)));
}

QTEST_GUILESS_MAIN(TestAppBackups)
#include "tst_appbackups.moc"
