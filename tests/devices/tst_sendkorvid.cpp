/*
 * Drives the shared VLSend model through what it does with the Корвид command-line tool: install
 * links, background builds and the Wi-Fi page. A shell script stands in for the tool; useKor()
 * sets what it prints and how it exits, and it notes its arguments. A link first waits for the
 * owner, played by ScriptedOwnerAuth, so those cases wait for the request, grant or refuse it, and
 * then wait for the status to leave "running". Each case then checks the status shown in the panel
 * and the record kept in the book. The model lives as long as the process, so init() and cleanup()
 * must leave no run, save or path behind.
 */
#include "Velmora/devices/Send.h"

#include "Velmora/devices/Elsewhere.h"
#include "platform/QrCode.h"
#include "tests/support/BackgroundWork.h"
#include "tests/support/ScriptFolder.h"
#include "tests/support/ScriptedOwnerAuth.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestHome.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString project = u"lamp"_s;
const QString name = u"Лампа"_s;
const QString waitingOwner = u"Жду входа владельца (Touch ID / пароль)…"_s;
// Starts with a blank because it is joined to "Сборки для iPhone" or "Сборки для Android".
const QString offerText = u" ещё нет — Корвид может собрать её в фоне (~5–10 мин), потом нажми «Ссылка» ещё раз."_s;
const QString wifiDone = u"✓ Телефон в той же Wi-Fi: открой адрес или QR → «Лампа» → «Установить». Работает, пока "
                         u"открыт Корвид."_s;
// Kept as bytes to be joined into the tool's output. The last parts of the two links, Wd7m and
// Q2x9, are what later cases search the saved book for.
const QByteArray link1 = "https://192.168.1.20:4791/i/lamp.ios.1793350800.Wd7m";
const QByteArray link2 = "https://lamp.example:4791/i/lamp.ios.1793350800.Q2x9";

} // namespace

class TestSendKorvid : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void kor_data();
    void kor();
    void parseLinks_data();
    void parseLinks();
    void qrIsSixPixelsAModuleWithItsQuietZone();

    void link_data();
    void link();
    void linkAsksTheOwnerFirst_data();
    void linkAsksTheOwnerFirst();
    void linkRecordsTheVersionButNeverTheLink();
    void aProjectThatLooksLikeAnOptionNeverReachesTheTool();
    void theRecordKeepsNoAddress_data();
    void theRecordKeepsNoAddress();
    void aToolThatNeverEndsIsStoppedAtItsDeadline_data();
    void aToolThatNeverEndsIsStoppedAtItsDeadline();
    void slowToolRunsLeaveTheSharedPoolFree();
    void statusKeepsAFewHundredCharacters_data();
    void statusKeepsAFewHundredCharacters();
    void linksAreAHandfulOfSensibleAddresses_data();
    void linksAreAHandfulOfSensibleAddresses();

    void buildInBackground_data();
    void buildInBackground();

    void wifi_data();
    void wifi();

private:
    // The installer's tool: prints `output` (standard output, then `errors` on standard error),
    // writes its arguments one a line beside itself and exits with `code`.
    void useKor(const QByteArray &output, int code, const QByteArray &errors = {})
    {
        // The output goes through files and cat, so line breaks, quotes and percent signs reach
        // the model without the shell or printf changing them.
        QVERIFY(writeFile(m_tools->filePath(u"out"_s), output));
        QVERIFY(writeFile(m_tools->filePath(u"err"_s), errors));
        const QString args = m_tools->filePath(u"args"_s);
        // The arguments are written before anything is printed, and each run overwrites those of
        // the run before.
        const QString path = m_tools->script("printf '%s\\n' \"$@\" > '" + args.toUtf8() + "'\ncat '"
            + m_tools->filePath(u"out"_s).toUtf8() + "'\ncat '" + m_tools->filePath(u"err"_s).toUtf8() + "' >&2\nexit "
            + QByteArray::number(code));
        QVERIFY(!path.isEmpty());
        // The first candidate doesn't exist, so the search also has to pass over a missing path to
        // find the script.
        VLElsewhere::setKorBinCandidatesForTesting({ m_home->file(u"none/korvid"_s), path });
    }
    // The arguments of the latest run. Skipping empty parts drops the one after the final line
    // break, but it would also hide an empty argument.
    QStringList korArguments() const
    {
        return QString::fromUtf8(readFile(m_tools->filePath(u"args"_s))).split(u'\n', Qt::SkipEmptyParts);
    }
    // The script's first act is to create this file, so its presence shows that the tool was
    // started, whatever happened next.
    bool korRan() const { return QFile::exists(m_tools->filePath(u"args"_s)); }
    // A project without a status gives a default one here, not an error.
    static VLSendStatus current() { return VLSend::shared().status().value(project); }
    static QList<VLSendRecord> records() { return VLSend::shared().history(project); }

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ScriptFolder> m_tools;
    std::unique_ptr<ScriptedOwnerAuth> m_owner;
};

void TestSendKorvid::initTestCase()
{
    // The model loads its book when first used: never the real one.
    m_home = std::make_unique<TestHome>();
    VLSend::setFile(m_home->file(u"book/передачи.json"_s));
    // Forces that first use now, while the path points into the test home.
    VLSend::shared();
}

void TestSendKorvid::init()
{
    m_home.reset(); // its end points the homes back, so it goes before the next one comes
    m_home = std::make_unique<TestHome>();
    m_tools = std::make_unique<ScriptFolder>();
    m_owner = std::make_unique<ScriptedOwnerAuth>();
    VLSend::setFile(m_home->file(u"book/передачи.json"_s));
    // As the model is shared, a run left from the case before could still write its status after
    // the reset.
    QVERIFY(finishBackgroundWork(&VLSend::shared()));
    VLSend::shared().resetForTesting();
    // By default no tool is installed; a case that needs one puts its script in place of this
    // list.
    VLElsewhere::setKorBinCandidatesForTesting({ m_home->file(u"none/korvid"_s) });
}

void TestSendKorvid::cleanup()
{
    // Takes back the short deadline a case may have set, so that the next one doesn't stop its
    // tool early.
    VLSend::setKorDeadlineForTesting(0);
    // The home still exists here, as it is replaced in the next init(), so pending saves have a
    // place to go.
    VLSend::waitForSaves();
    // The paths go before the folder with the scripts does, so the model is never left pointing at
    // a deleted one.
    VLElsewhere::setKorBinCandidatesForTesting({});
    m_owner.reset();
    m_tools.reset();
}

void TestSendKorvid::kor_data()
{
    QTest::addColumn<QByteArray>("script"); // empty: no tool installed
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text"); // empty: any text that is not empty

    // 127 and 126 follow the shell's custom: command not found, and found but impossible to run.
    QTest::newRow("missing") << QByteArray() << 127 << u"Корвид не установлен (~/Projects/korvid)"_s;
    // The file is there and executable, but its interpreter is not, so starting it fails. The
    // wording is the system's, hence the row asks just for some text.
    QTest::newRow("cannot start") << QByteArray("#!/nonexistent/interpreter\n") << 126 << QString();
    // The line on standard error has to stay between the two on standard output, which takes one
    // channel for both streams. The exit code comes through unchanged.
    QTest::newRow("both streams, in order")
        << QByteArray("#!/bin/sh\necho один\necho два >&2\necho три\nexit 5\n") << 5 << u"один\nдва\nтри\n"_s;
    // Octal 377 is the byte 255, which UTF-8 never uses. It becomes the replacement character and
    // the text around it stays.
    QTest::newRow("invalid UTF-8") << QByteArray("#!/bin/sh\nprintf 'a\\377b'\n") << 0 << u"a\uFFFDb"_s;
}

void TestSendKorvid::kor()
{
    QFETCH(QByteArray, script);
    QFETCH(int, code);
    QFETCH(QString, text);
    if (!script.isEmpty()) {
        const QString path = m_home->file(u"korvid"_s);
        QVERIFY(writeFile(path, script));
        // A file written by the test isn't executable by itself, and without this each script row
        // would fail to start.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        VLElsewhere::setKorBinCandidatesForTesting({ path });
    }
    // kor() is called directly and returns when the tool has ended; link(), buildInBackground()
    // and wifi() return at once and report through the status.
    const VLSend::KorOut out = VLSend::kor({ u"ota"_s, project });
    QCOMPARE(out.code, code);
    if (text.isEmpty())
        QVERIFY(!out.text.trimmed().isEmpty());
    else
        QCOMPARE(out.text, text);
}

void TestSendKorvid::parseLinks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pairs"); // label, address, label, address, …

    QTest::newRow("labelled") << u"iPhone: https://h/i/a\n"_s << QStringList { u"iPhone"_s, u"https://h/i/a"_s };
    // With nothing before the address the label is "Ссылка". The address ends at the first blank,
    // so the words after it are dropped.
    QTest::newRow("address first, words after")
        << u"https://h/i/a — открой на телефоне"_s << QStringList { u"Ссылка"_s, u"https://h/i/a"_s };
    // One line gives at most one link, even if a second address follows.
    QTest::newRow("only the first http counts")
        << u"Дома http://a/1 и http://b/2"_s << QStringList { u"Дома"_s, u"http://a/1"_s };
    // Blanks and colons are trimmed from the label's ends, a tab is not: the trailing colon goes
    // and the tab before it stays.
    QTest::newRow("a tab before the colon stays")
        << u"iPhone\t: https://h/i/a"_s << QStringList { u"iPhone\t"_s, u"https://h/i/a"_s };
    // Trimming works on both ends and takes mixed runs of blanks and colons.
    QTest::newRow("blanks and colons only")
        << u" :Дома (та же Wi-Fi): : https://h/x"_s << QStringList { u"Дома (та же Wi-Fi)"_s, u"https://h/x"_s };
    // Trimming leaves nothing, so this counts as no label.
    QTest::newRow("nothing but colons is no label")
        << u" : : http://h/x"_s << QStringList { u"Ссылка"_s, u"http://h/x"_s };
    QTest::newRow("case-sensitive") << u"HTTPS://h/x\nHttp://h/y"_s << QStringList();
    QTest::newRow("order kept, duplicates stay, other lines skipped")
        << u"Действует до 30.10 16:40.\n\nB: http://h/2\nA: http://h/1\nB: http://h/2\n"_s
        << QStringList { u"B"_s, u"http://h/2"_s, u"A"_s, u"http://h/1"_s, u"B"_s, u"http://h/2"_s };
    // The address starts at "http" wherever that stands, with no blank needed before it, and keeps
    // its query.
    QTest::newRow("text before it, no blank")
        << u"адрес:http://h/x/y?z=1"_s << QStringList { u"адрес"_s, u"http://h/x/y?z=1"_s };
    QTest::newRow("empty") << QString() << QStringList();
}

void TestSendKorvid::parseLinks()
{
    QFETCH(QString, text);
    QFETCH(QStringList, pairs);
    QList<VLSendLink> expected;
    // Takes the flat list two at a time: four texts make two links.
    for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
        expected.append({ pairs[i], pairs[i + 1] });
    // Links are compared without printing them.
    QVERIFY(VLSend::parseLinks(text) == expected);
}

void TestSendKorvid::qrIsSixPixelsAModuleWithItsQuietZone()
{
    const QString text = QString::fromLatin1(link1);
    // At one pixel a module the width is the number of modules plus a quiet zone of 4 on each
    // side, which is why 8 is taken off below.
    const std::optional<QImage> single = VLQrCode::image(text, 1);
    const std::optional<QImage> image = VLSend::qr(text);
    QVERIFY(single && image);
    const int modules = single->width() - 8;
    // QR codes have 21 modules a side in the smallest version and 4 more in each next one, so 21,
    // 25, 29 and so on are the sizes possible.
    QVERIFY(modules >= 21 && (modules - 21) % 4 == 0);
    // Six pixels a module with the quiet zone included: 33 modules would give (33 + 8) * 6 = 246
    // pixels.
    QCOMPARE(image->width(), (modules + 8) * 6);
    QCOMPARE(image->height(), image->width());
    // The quiet zone is white, the finder pattern's corner black.
    QCOMPARE(image->pixelColor(5, 5), QColor(Qt::white));
    // The quiet zone takes pixels 0 to 23, so the code starts at pixel 24. The next check looks at
    // pixel 23, and together they catch a zone that is off by one pixel.
    QCOMPARE(image->pixelColor(4 * 6, 4 * 6), QColor(Qt::black));
    QCOMPARE(image->pixelColor(4 * 6 - 1, 4 * 6), QColor(Qt::white));
}

void TestSendKorvid::link_data()
{
    QTest::addColumn<bool>("android");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("code");
    QTest::addColumn<VLSendStatus::State>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("links");
    QTest::addColumn<QString>("offer"); // empty: none
    QTest::addColumn<QString>("result"); // of the record; "-": no record

    const QString ready = u"✓ iPhone: открой на телефоне или наведи камеру на QR. "_s;
    using S = VLSendStatus::State;
    // The validity line goes into both the status and the record. The remark about the internet is
    // a fixed sentence in the status and stays out of the record.
    QTest::newRow("validity and internet note")
        << false << true
        << "Ссылка готова\nДома (та же Wi-Fi): " + link1 + "\nДействует до 30.10 16:40.\nЧерез интернет — выключено\n"
        << 0 << S::done
        << ready + u"Действует до 30.10 16:40. Из другой сети — выключено (включается в Корвиде → «Узлы»)."_s << 1
        << QString() << u"Действует до 30.10 16:40."_s;
    // The line is indented and so is not taken as the validity, though the same word at the start
    // of a line is in other rows. The record's result is then empty.
    QTest::newRow("no validity line: the text ends with its blank")
        << false << true << "iPhone: " + link1 + "\n  Действует не всегда\n"
        << 0 << S::done << ready << 1 << QString() << QString();
    // The phrase appears twice and the remark once. With no validity between them, the blank
    // ending the first sentence and the one starting the remark stand side by side.
    QTest::newRow("every link, the note once")
        << false << true
        << "Через интернет — выключено, Через интернет — выключено\nДома: " + link1 + "\nСнаружи: " + link2 + "\n"
        << 0 << S::done << ready + u" Из другой сети — выключено (включается в Корвиде → «Узлы»)."_s << 2 << QString()
        << QString();
    // The phrase for a missing build is in the output, but with a link and exit code 0 the run
    // still counts as done.
    QTest::newRow("a link wins over the no-build phrase")
        << false << true << "Нет готовой сборки, но есть старая\niPhone: " + link1 + "\n"
        << 0 << S::done << ready << 1 << QString() << QString();
    // Exit code 0, yet a failure: no link and the phrase for a missing build. The status then
    // offers to build for the platform asked for.
    QTest::newRow("no build: the offer") << false << true << QByteArray("Нет готовой сборки для iOS\n") << 0
                                         << S::failed << u"Сборки для iPhone"_s + offerText << 0 << u"ios"_s << u"-"_s;
    // The phrase is found on the second line too, and it wins over exit code 2.
    QTest::newRow("no build for Android, whatever the code")
        << true << true << QByteArray("ошибка\nНет готовой сборки\n") << 2 << S::failed
        << u"Сборки для Android"_s + offerText << 0 << u"android"_s << u"-"_s;
    // A non-zero exit outweighs a printed link: no link is shown and the first line becomes the
    // error.
    QTest::newRow("exit 1 with links is a failure")
        << false << true << "Подпись не удалась\niPhone: " + link1 + "\n"
        << 1 << S::failed << u"✗ Подпись не удалась"_s << 0 << QString() << u"-"_s;
    // The output starts with an empty line, so the error is the first line with text in it.
    QTest::newRow("exit 0 without a link") << false << true << QByteArray("\nнечего показать\n") << 0 << S::failed
                                           << u"✗ нечего показать"_s << 0 << QString() << u"-"_s;
    // With no text to show, the exit code is named instead.
    QTest::newRow("empty output, exit 3")
        << false << true << QByteArray() << 3 << S::failed << u"✗ Корвид: код 3"_s << 0 << QString() << u"-"_s;
    // The owner is asked even when there is no installer; its absence shows when the tool would
    // run.
    QTest::newRow("no installer") << false << false << QByteArray() << 0 << S::failed
                                  << u"✗ Корвид не установлен (~/Projects/korvid)"_s << 0 << QString() << u"-"_s;
}

void TestSendKorvid::link()
{
    QFETCH(bool, android);
    QFETCH(bool, installed);
    QFETCH(QByteArray, output);
    QFETCH(int, code);
    QFETCH(VLSendStatus::State, state);
    QFETCH(QString, text);
    QFETCH(int, links);
    QFETCH(QString, offer);
    QFETCH(QString, result);
    // Otherwise the missing path set by init() stays, and that is the row without an installer.
    if (installed)
        useKor(output, code);
    VLSend &model = VLSend::shared();
    model.link(project, name, android ? VLDevice::Kind::android : VLDevice::Kind::iphone);
    // The request reaches the owner after link() has returned, so granting before this wait would
    // find nobody asking.
    QTRY_COMPARE(m_owner->waiting(), 1);
    m_owner->grant();
    // link() sets "running" before it returns, so any other state here is the final one and not
    // the state from before.
    QTRY_VERIFY(current().state != VLSendStatus::State::running);

    const VLSendStatus status = current();
    QCOMPARE(status.method, u"link"_s);
    QCOMPARE(status.state, state);
    QCOMPARE(status.text, text);
    QCOMPARE(status.links.size(), links);
    QCOMPARE(status.offerBuild.value_or(QString()), offer);
    // The platform is passed on for Android alone; iPhone is the tool's default and adds no
    // argument.
    if (installed)
        QCOMPARE(korArguments(),
            (android ? QStringList { u"ota"_s, project, u"--android"_s } : QStringList { u"ota"_s, project }));
    // A failed link leaves no record, whether or not a build was offered.
    if (result == u"-"_s) {
        QVERIFY(records().isEmpty());
        return;
    }
    QCOMPARE(records().size(), 1);
    const VLSendRecord record = records().first();
    QCOMPARE(record.method, u"link"_s);
    QCOMPARE(record.target, android ? u"Ссылка Android"_s : u"Ссылка iPhone"_s);
    QVERIFY(!record.deviceId);
    QVERIFY(record.ok);
    QCOMPARE(record.result, result);
    QCOMPARE(record.name, name);
    QCOMPARE(record.id, record.id.toUpper());
}

void TestSendKorvid::linkAsksTheOwnerFirst_data()
{
    QTest::addColumn<QString>("error"); // why the owner's check failed
    // The reason is passed to refuse() below. Both rows expect the same status text, so it must
    // not show up there.
    QTest::newRow("refused") << QString();
    QTest::newRow("no way to ask") << u"polkit is not available"_s;
}

void TestSendKorvid::linkAsksTheOwnerFirst()
{
    QFETCH(QString, error);
    useKor("iPhone: " + link1 + "\n", 0);
    VLSend &model = VLSend::shared();
    model.link(project, name, VLDevice::Kind::iphone);
    // The waiting text is there at once, before the owner is asked.
    QCOMPARE(current(), (VLSendStatus { u"link"_s, VLSendStatus::State::running, waitingOwner, {}, std::nullopt }));
    QTRY_COMPARE(m_owner->waiting(), 1);
    // The owner reads the project's display name and the platform, not its identifier "lamp".
    QCOMPARE(m_owner->reasons, QStringList { u"сделать ссылку на установку «Лампа» (iPhone)"_s });
    m_owner->refuse(error);
    QTRY_COMPARE(current().state, VLSendStatus::State::failed);
    QCOMPARE(current(),
        (VLSendStatus {
            u"link"_s, VLSendStatus::State::failed, u"Без входа владельца ссылку не даю"_s, {}, std::nullopt }));
    // The tool would print a usable link if it ran, so nothing but the refusal keeps it back. A
    // refused link leaves no record either.
    QVERIFY(!korRan());
    QVERIFY(records().isEmpty());
}

void TestSendKorvid::linkRecordsTheVersionButNeverTheLink()
{
    // The tool's own readiness file, from which the model takes the version of each platform. Only
    // Android has one here.
    const QByteArray readiness = R"json({"проекты": {"lamp": {"android": {"версия": "1.2 (5)"}}}})json";
    QVERIFY(writeFile(m_home->file(u"Library/Application Support/Корвид/готовность.json"_s), readiness));
    VLSend &model = VLSend::shared();
    model.refresh(project);
    // The file is read in the background. Asking for the link before the version has arrived would
    // leave it out of the record.
    QTRY_COMPARE(model.versions().value(project).value(VLDevice::Kind::android), u"1.2 (5)"_s);

    useKor("Android: " + link1 + "\nДействует 24 часа\n", 0);
    model.link(project, name, VLDevice::Kind::android);
    QTRY_COMPARE(m_owner->waiting(), 1);
    m_owner->grant();
    QTRY_COMPARE(current().state, VLSendStatus::State::done);
    QCOMPARE(current().links.size(), 1);
    // A plain QVERIFY, so that a failure doesn't print the address.
    QVERIFY(current().links.first().address == QString::fromLatin1(link1));
    QCOMPARE(current().links.first().label, u"Android"_s);
    QCOMPARE(current().text, u"✓ Android: открой на телефоне или наведи камеру на QR. Действует 24 часа"_s);
    QCOMPARE(records().size(), 1);
    QCOMPARE(records().first().version, u"1.2 (5)"_s);
    QCOMPARE(records().first().result, u"Действует 24 часа"_s);

    // The link is a bearer secret: the book on disk knows where and until when, not the address.
    VLSend::waitForSaves();
    const QByteArray book = readFile(VLSend::file());
    QVERIFY(book.contains("Ссылка Android"));
    // Searches the raw file and not the loaded records, so a link in any field would be found, as
    // would its ending alone.
    QVERIFY(!book.contains("https://"));
    QVERIFY(!book.contains("Wd7m"));
}

void TestSendKorvid::aProjectThatLooksLikeAnOptionNeverReachesTheTool()
{
    useKor("iPhone: " + link1 + "\n", 0);
    VLSend &model = VLSend::shared();
    // The tool would read the first as an option and the second as a path out of its folder. Both
    // fail at once, so the status is checked without waiting.
    for (const QString &odd : { u"--all"_s, u"../lamp"_s }) {
        model.link(odd, name, VLDevice::Kind::iphone);
        QCOMPARE(model.status().value(odd).state, VLSendStatus::State::failed);
        model.buildInBackground(odd);
        QCOMPARE(model.status().value(odd).state, VLSendStatus::State::failed);
    }
    // Refusal comes before the owner is asked and before the tool starts, for link() and for
    // buildInBackground().
    QCOMPARE(m_owner->waiting(), 0);
    QVERIFY(!korRan());
}

void TestSendKorvid::theRecordKeepsNoAddress_data()
{
    QTest::addColumn<QByteArray>("validity");
    QTest::addColumn<QString>("result");

    // The address goes and so does the blank left at the end, but the dash before it stays.
    QTest::newRow("address after the words")
        << "Действует до 30.10 16:40 — " + link1 << u"Действует до 30.10 16:40 —"_s;
    // The address follows the colon directly. It is removed up to the next blank, and the words
    // after it are kept.
    QTest::newRow("address without a blank before it")
        << "Действует:" + link2 + " до 30.10" << u"Действует: до 30.10"_s;
    // Any scheme counts, in either case, and both addresses in the line go. The blanks around a
    // removed one collapse into one.
    QTest::newRow("other schemes and upper case")
        << QByteArray("Действует до 30.10, HTTPS://H/I/X.Wd7m и itms-services://?url=x.Wd7m тоже")
        << u"Действует до 30.10, и тоже"_s;
}

// The validity line is shown whole, but the book, a file that outlives the link, keeps no address.
void TestSendKorvid::theRecordKeepsNoAddress()
{
    QFETCH(QByteArray, validity);
    QFETCH(QString, result);
    useKor("iPhone: " + link1 + "\n" + validity + "\n", 0);
    VLSend &model = VLSend::shared();
    model.link(project, name, VLDevice::Kind::iphone);
    QTRY_COMPARE(m_owner->waiting(), 1);
    m_owner->grant();
    QTRY_COMPARE(current().state, VLSendStatus::State::done);
    // The status has the validity line whole, address included; the cleaning applies to the record
    // alone.
    QVERIFY(current().text.endsWith(QString::fromUtf8(validity)));
    QCOMPARE(records().size(), 1);
    QCOMPARE(records().first().result, result);
    VLSend::waitForSaves();
    const QByteArray book = readFile(VLSend::file());
    QVERIFY(book.contains("Ссылка iPhone"));
    // Looking for "://" catches every scheme, and the two endings catch a link of which just a
    // part was removed.
    QVERIFY(!book.contains("://"));
    QVERIFY(!book.contains("Wd7m") && !book.contains("Q2x9"));
}

void TestSendKorvid::aToolThatNeverEndsIsStoppedAtItsDeadline_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("text");
    // kor() returns the bare text; the other three ways add the mark in front when they put it
    // into the status.
    QTest::newRow("the tool itself") << u"kor"_s << u"Корвид не ответил за 1 с"_s;
    QTest::newRow("link") << u"link"_s << u"✗ Корвид не ответил за 1 с"_s;
    QTest::newRow("pin") << u"pin"_s << u"✗ Корвид не ответил за 1 с"_s;
    QTest::newRow("wifi") << u"wifi"_s << u"✗ Корвид не ответил за 1 с"_s;
}

void TestSendKorvid::aToolThatNeverEndsIsStoppedAtItsDeadline()
{
    QFETCH(QString, way);
    QFETCH(QString, text);
    // Prints a link first, as a tool that hangs after its answer would.
    const QString tool = m_tools->script("echo 'iPhone: " + link1 + "'\nexec sleep 30");
    VLElsewhere::setKorBinCandidatesForTesting({ tool });
    // The script sleeps for 30 seconds, so with a deadline of 1 second nothing but the stop can
    // end it early. It sleeps through exec, which replaces the shell: stopping the script's
    // process stops the sleep itself and leaves no child holding the output open.
    VLSend::setKorDeadlineForTesting(1);
    VLSend &model = VLSend::shared();
    QElapsedTimer clock;
    clock.start();
    if (way == u"kor"_s) {
        // Blocks this thread until the deadline has passed.
        const VLSend::KorOut out = VLSend::kor({ u"ota"_s, project });
        QVERIFY(out.code != 0);
        QCOMPARE(out.text, text);
    } else {
        if (way == u"link"_s) {
            model.link(project, name, VLDevice::Kind::iphone);
            QTRY_COMPARE(m_owner->waiting(), 1);
            m_owner->grant();
        } else if (way == u"pin"_s) {
            model.buildInBackground(project);
        } else {
            model.wifi(project, name);
        }
        QTRY_VERIFY_WITH_TIMEOUT(current().state == VLSendStatus::State::failed, 15000);
        QCOMPARE(current().text, text);
        // The link printed before the hang is not used: a run that was stopped counts as failed
        // whatever it said.
        QVERIFY(current().links.isEmpty());
        QVERIFY(records().isEmpty());
    }
    qInfo("ended after %lld ms", qlonglong(clock.elapsed()));
    // Half of the script's 30 seconds, so a pass can't come from the tool ending by itself, while
    // a slow machine still has room.
    QVERIFY(clock.elapsed() < 15000);
}

// The tools run on threads of their own: while they hang, the shared pool that pairing and
// copies use still starts its work at once.
void TestSendKorvid::slowToolRunsLeaveTheSharedPoolFree()
{
    const QString tool = m_tools->script("exec sleep 3");
    VLElsewhere::setKorBinCandidatesForTesting({ tool });
    VLSend &model = VLSend::shared();
    // Two more than the shared pool has threads: if the runs used it, they would fill it and leave
    // two waiting.
    const int runs = QThreadPool::globalInstance()->maxThreadCount() + 2;
    for (int i = 0; i < runs; ++i)
        model.wifi(u"p%1"_s.arg(i), name);
    // The event loop runs meanwhile, so the model can go on with its work before the pool is
    // tried.
    QTest::qWait(300); // the runs take their threads
    // Waiting on a future would run the work on this thread: the pool is watched from the loop.
    auto started = std::make_shared<std::atomic<qint64>>(-1);
    QElapsedTimer clock;
    clock.start();
    // The task shares ownership of the counter and has its own copy of the clock, so it may still
    // run after the case has given up waiting.
    QThreadPool::globalInstance()->start([started, clock] { *started = clock.elapsed(); });
    QVERIFY(QTest::qWaitFor([started] { return *started >= 0; }, 20000));
    qInfo("%d slow runs: the shared pool started its work after %lld ms", runs, qlonglong(started->load()));
    // The scripts sleep for 3 seconds. A pool held by them would start this task after about 2.7,
    // well over the limit of 1 second.
    QVERIFY2(*started < 1000, qPrintable(QString::number(started->load())));
    // Waits until each run has ended, so that none is left to report during the next case.
    for (int i = 0; i < runs; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(model.status().value(u"p%1"_s.arg(i)).state != VLSendStatus::State::running, 20000);
}

void TestSendKorvid::statusKeepsAFewHundredCharacters_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("starts");

    const QByteArray endless(2048, 'x');
    // Eight characters a line with the break, 2400 in all, so it is the number of lines that is
    // too much here and not the length of one.
    const QByteArray lines = QByteArray("собираю\n").repeated(300);
    QTest::newRow("link: a 2 KB line without blanks") << u"link"_s << endless << 1 << u"✗ xxx"_s;
    // The long second line must not show: the error is the first line alone, which is short enough
    // to stay uncut.
    QTest::newRow("link: only the first line") << u"link"_s << "нет подписи\n" + endless << 1 << u"✗ нет подписи"_s;
    // The one row that succeeds, so the long text sits in the validity and also goes into a
    // record.
    QTest::newRow("link: a 2 KB validity line")
        << u"link"_s << "iPhone: " + link1 + "\nДействует " + endless << 0 << u"✓ iPhone: открой"_s;
    // A refused build shows the output with its line breaks, so the expected start spans two
    // lines.
    QTest::newRow("pin: many lines") << u"pin"_s << lines << 2 << u"✗ собираю\nсобираю"_s;
    QTest::newRow("pin: a 2 KB line") << u"pin"_s << endless << 2 << u"✗ xxx"_s;
    QTest::newRow("wifi: a 2 KB line") << u"wifi"_s << endless << 1 << u"✗ xxx"_s;
}

// What the tool prints reaches the panel as one line of a few hundred characters at most (pin: the
// output, cut), however long its lines.
void TestSendKorvid::statusKeepsAFewHundredCharacters()
{
    QFETCH(QString, way);
    QFETCH(QByteArray, output);
    QFETCH(int, code);
    QFETCH(QString, starts);
    useKor(output, code);
    VLSend &model = VLSend::shared();
    if (way == u"link"_s) {
        model.link(project, name, VLDevice::Kind::iphone);
        QTRY_COMPARE(m_owner->waiting(), 1);
        m_owner->grant();
        QTRY_VERIFY(current().state != VLSendStatus::State::running);
    } else if (way == u"pin"_s) {
        model.buildInBackground(project);
        QTRY_VERIFY(current().state == VLSendStatus::State::failed);
    } else {
        model.wifi(project, name);
        QTRY_VERIFY(current().state != VLSendStatus::State::running);
    }
    const QString text = current().text;
    QVERIFY2(text.startsWith(starts), qPrintable(text.left(80)));
    // The cut applies to the tool's part of the text. The fixed words before it come on top, which
    // is why the bound lies above 300.
    QVERIFY2(text.size() <= 450, qPrintable(QString::number(text.size())));
    // Either the text was cut and says so with an ellipsis, or it was short enough to need no cut.
    QVERIFY(text.endsWith(u"…"_s) || text.size() < 300);
    if (way != u"pin"_s)
        QVERIFY(!text.contains(u'\n'));
    // Failed runs leave no records, so this looks at the validity row alone.
    for (const VLSendRecord &record : records())
        QVERIFY(record.result.size() <= 400);
}

void TestSendKorvid::linksAreAHandfulOfSensibleAddresses_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QStringList>("addresses"); // the first ones expected, in order
    QTest::addColumn<int>("count");

    QByteArray flood;
    for (int i = 0; i < 2000; ++i)
        flood += "Дом " + QByteArray::number(i) + ": http://192.168.1.20:4791/" + QByteArray::number(i) + "\n";
    // Over 10,000 characters, more than is accepted as an address; the next one has about 3,000
    // and is still kept.
    const QByteArray absurd = "http://h/" + QByteArray(10000, 'a');
    const QByteArray noQr = "http://h/" + QByteArray(3000, 'b');
    // Of 2,000 links the first six stay for a link, and the first two for the Wi-Fi page in the
    // row below. The order is the tool's.
    QTest::newRow("link: 2,000 links") << u"link"_s << flood
                                       << QStringList { u"http://192.168.1.20:4791/0"_s,
                                              u"http://192.168.1.20:4791/1"_s }
                                       << 6;
    QTest::newRow("wifi: 2,000 links") << u"wifi"_s << flood
                                       << QStringList { u"http://192.168.1.20:4791/0"_s,
                                              u"http://192.168.1.20:4791/1"_s }
                                       << 2;
    // The long address is dropped without failing the run, and the valid one after it takes its
    // place.
    QTest::newRow("link: an absurd address is dropped") << u"link"_s << "Дом: " + absurd + "\niPhone: " + link1 + "\n"
                                                        << QStringList { QString::fromLatin1(link1) } << 1;
    QTest::newRow("wifi: an absurd address is dropped") << u"wifi"_s << absurd + "\nhttp://192.168.1.20:4791/\n"
                                                        << QStringList { u"http://192.168.1.20:4791/"_s } << 1;
    // A QR code holds at most 2,953 bytes, so no picture can be made of this one. The link itself
    // remains usable and is kept.
    QTest::newRow("link: too long for a QR code is kept") << u"link"_s << "Дом: " + noQr + "\n"
                                                          << QStringList { QString::fromLatin1(noQr) } << 1;
}

void TestSendKorvid::linksAreAHandfulOfSensibleAddresses()
{
    QFETCH(QString, way);
    QFETCH(QByteArray, output);
    QFETCH(QStringList, addresses);
    QFETCH(int, count);
    useKor(output, 0);
    VLSend &model = VLSend::shared();
    if (way == u"link"_s) {
        model.link(project, name, VLDevice::Kind::iphone);
        QTRY_COMPARE(m_owner->waiting(), 1);
        m_owner->grant();
    } else {
        model.wifi(project, name);
    }
    QTRY_VERIFY(current().state != VLSendStatus::State::running);
    QCOMPARE(current().state, VLSendStatus::State::done);
    const QList<VLSendLink> links = current().links;
    QCOMPARE(links.size(), count);
    // Compares the first addresses in order; the number of links was checked above, so the list is
    // never read past its end.
    for (qsizetype i = 0; i < addresses.size(); ++i)
        QVERIFY(links[i].address == addresses[i]);
}

void TestSendKorvid::buildInBackground_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("code");
    QTest::addColumn<VLSendStatus::State>("state");
    QTest::addColumn<QString>("text");

    // The tool answers as soon as the build has begun, so success leaves the status at "running"
    // and the text tells the user to ask for the link again.
    QTest::newRow("started") << QByteArray("Собираю lamp в фоне\n") << 0 << VLSendStatus::State::running
                             << u"⏳ Собирается в фоне (Корвид). Когда будет готово — «Ссылка» ещё раз."_s;
    // The error is the whole output and not its first line, trimmed at both ends with the inner
    // line break kept.
    QTest::newRow("refused: the whole output, trimmed")
        << QByteArray("\n  Нет места на диске\nосвободи 4 ГБ \n\n") << 2 << VLSendStatus::State::failed
        << u"✗ Нет места на диске\nосвободи 4 ГБ"_s;
    // Unlike a link, a build with empty output doesn't name the exit code: just the mark and its
    // blank are left.
    QTest::newRow("empty output, exit 3") << QByteArray() << 3 << VLSendStatus::State::failed << u"✗ "_s;
    // A negative code stands for no tool installed, here and in the Wi-Fi table.
    QTest::newRow("no installer") << QByteArray() << -1 << VLSendStatus::State::failed
                                  << u"✗ Корвид не установлен (~/Projects/korvid)"_s;
}

void TestSendKorvid::buildInBackground()
{
    QFETCH(QByteArray, output);
    QFETCH(int, code);
    QFETCH(VLSendStatus::State, state);
    QFETCH(QString, text);
    // The usual start: a link that found no build and offered one.
    useKor("Нет готовой сборки\n", 1);
    VLSend &model = VLSend::shared();
    model.link(project, name, VLDevice::Kind::iphone);
    QTRY_COMPARE(m_owner->waiting(), 1);
    m_owner->grant();
    QTRY_COMPARE(current().offerBuild, std::optional<QString>(u"ios"_s));

    // The link above ran the script too. Without its arguments file, korRan() and korArguments()
    // below speak of the build alone.
    QVERIFY(QFile::remove(m_tools->filePath(u"args"_s)));
    if (code >= 0)
        useKor(output, code);
    else
        VLElsewhere::setKorBinCandidatesForTesting({ m_home->file(u"none/korvid"_s) });
    const VLSendStatus before = current();
    model.buildInBackground(project);
    QCOMPARE(current(), before); // nothing changes until the tool answers
    QTRY_VERIFY(current() != before);
    // The method stays "link", as the build carries on that status, and the offer is gone whether
    // the build started or not.
    QCOMPARE(current(), (VLSendStatus { u"link"_s, state, text, {}, std::nullopt }));
    if (code >= 0)
        QCOMPARE(korArguments(), (QStringList { u"pin"_s, project }));
    else
        QVERIFY(!korRan());
    // Neither the failed link nor the build counts as a send.
    QVERIFY(records().isEmpty());
}

void TestSendKorvid::wifi_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("addresses"); // empty: failed
    QTest::addColumn<QString>("text");

    // Two addresses are shown at most, so the third is left out, and the tool's own label
    // "Локально" gives way to a fixed one.
    QTest::newRow("three usable: two shown")
        << QByteArray("Витрина открыта\nhttp://192.168.1.20:4791/\nЛокально: http://lamp.local:4791/\n"
                      "https://10.0.0.5:4791/\n")
        << 0 << QStringList { u"http://192.168.1.20:4791/"_s, u"http://lamp.local:4791/"_s } << wifiDone;
    // An https address with a label in front is not one for the home network; the http address
    // after it is still used.
    QTest::newRow("a labelled https link is dropped")
        << "Снаружи: " + link2 + "\nДома: http://192.168.1.20:4791/\n"
        << 0 << QStringList { u"http://192.168.1.20:4791/"_s } << wifiDone;
    // Dropping the one link leaves nothing to show, so the run fails although the tool ended with
    // 0, and its first line becomes the error.
    QTest::newRow("only labelled https links") << QByteArray("Снаружи: https://example.org/x\n") << 0 << QStringList()
                                               << u"✗ Снаружи: https://example.org/x"_s;
    QTest::newRow("exit 1 with a usable link")
        << QByteArray("порт занят\nhttp://192.168.1.20:4791/\n") << 1 << QStringList() << u"✗ порт занят"_s;
    // Here an empty answer has its own wording and no exit code, unlike the same case for a link.
    QTest::newRow("empty output, exit 3") << QByteArray() << 3 << QStringList() << u"✗ Корвид не ответил"_s;
    QTest::newRow("no installer") << QByteArray() << -1 << QStringList()
                                  << u"✗ Корвид не установлен (~/Projects/korvid)"_s;
}

void TestSendKorvid::wifi()
{
    QFETCH(QByteArray, output);
    QFETCH(int, code);
    QFETCH(QStringList, addresses);
    QFETCH(QString, text);
    if (code >= 0)
        useKor(output, code);
    VLSend &model = VLSend::shared();
    model.wifi(project, name);
    // Set before wifi() returns. No owner is asked on this way, so the tool starts without a
    // grant.
    QCOMPARE(
        current(), (VLSendStatus { u"wifi"_s, VLSendStatus::State::running, u"Открываю витрину по Wi-Fi…"_s, {}, {} }));
    QTRY_VERIFY(current().state != VLSendStatus::State::running);
    // The project isn't passed on: the page the tool opens is not asked for by project, although
    // status and record are kept under it.
    if (code >= 0)
        QCOMPARE(korArguments(), QStringList { u"wifi"_s });
    QList<VLSendLink> expected;
    // Each address gets the same label, whatever the tool printed before it.
    for (const QString &address : addresses)
        expected.append({ u"Витрина"_s, address });
    QCOMPARE(current().state, addresses.isEmpty() ? VLSendStatus::State::failed : VLSendStatus::State::done);
    QCOMPARE(current().text, text);
    // Compared without printing, like the links in parseLinks().
    QVERIFY(current().links == expected);
    QVERIFY(!current().offerBuild);
    if (addresses.isEmpty()) {
        QVERIFY(records().isEmpty());
        return;
    }
    QCOMPARE(records().size(), 1);
    const VLSendRecord record = records().first();
    QCOMPARE(record.method, u"wifi"_s);
    QCOMPARE(record.target, u"Витрина Wi-Fi"_s);
    // The record says that the page was opened, not what was installed from it, so version and
    // result stay empty.
    QCOMPARE(record.version, QString());
    QCOMPARE(record.result, QString());
    QVERIFY(record.ok && !record.deviceId);
}

QTEST_GUILESS_MAIN(TestSendKorvid)
#include "tst_sendkorvid.moc"
