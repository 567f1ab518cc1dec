/*
 * Tests the model that finds other Macs and phones and tells what a project can be installed on.
 * The parsing tests hand bytes or text to static functions and compare the result. The refresh
 * tests run the whole path: a temporary home holds the token, the device files and a shell script
 * acting as the phone tool, while a local fake server answers for the node app. The model is one
 * shared object, so init() resets it before each test, and a test must set its port and tool
 * before it calls refresh.
 */
#include "Velmora/devices/Elsewhere.h"
#include "Velmora/devices/Macs.h"
#include "tests/support/FakeLabServer.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(VLDevice)

namespace {

using Kind = VLDevice::Kind;
using Devices = QList<VLDevice>;

// Both paths are relative to the home folder, so callers pass them through home.file(). The second
// ends in a slash, ready for a file name.
const QString toolPath = u"Applications/Корвид.app/Contents/MacOS/korvid"_s;
const QString korvid = u"Library/Application Support/Корвид/"_s;

// Creates missing folders and replaces an existing file. Without permissions the file keeps the
// defaults for new files, which have no execute bit. A failed QVERIFY in here leaves only this
// helper: the test is marked failed but its body runs on.
void write(const QString &path, const QByteArray &bytes, QFile::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    // Closing flushes the bytes before the permissions change and before another process reads or
    // runs the file.
    file.close();
    if (permissions)
        QVERIFY(file.setPermissions(permissions));
}

constexpr QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Turns a list into one line, so a failed QCOMPARE prints both sides in readable form. A device
// with id "c", name "C [", kind android, online and without detail becomes "c/C [/android/on/".
// Names are compared exactly this way, more strictly than by the equality of VLDevice, which
// accepts canonically equal spellings.
QString describe(const Devices &devices)
{
    QStringList out;
    // The arg() overload with several strings replaces all the places in one pass, so a "%1"
    // inside a name would not be filled in again.
    for (const VLDevice &d : devices)
        out << u"%1/%2/%3/%4/%5"_s.arg(d.id, d.name, VLDevice::raw(d.kind), d.online ? u"on"_s : u"off"_s, d.detail);
    return out.join(u" | "_s);
}

} // namespace

class TestElsewhere : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void ago_data();
    void ago();
    void parseNodes_data();
    void parseNodes();
    void parseReadiness_data();
    void parseReadiness();
    void parseLive_data();
    void parseLive();
    void parseKnown_data();
    void parseKnown();
    void mergePhones_data();
    void mergePhones();
    void korBinPrecedence_data();
    void korBinPrecedence();
    void usableProject_data();
    void usableProject();
    void keyAndPort();

    void demoFillsTheSamples();
    void refreshWithoutEitherApp();
    void refreshMacsBeforePhones();
    void macFailures_data();
    void macFailures();
    void phonesWithoutTheToolIgnoreTheFile();
    void hungListingEndsTheRefresh();
    void macReadiness_data();
    void macReadiness();
    void refreshWhileLoadingStartsNothing();

private:
    // The default token ends in a line break, while refreshMacsBeforePhones expects "t0k3n" in the
    // header, so the model has to trim what it reads.
    void writeToken(const TestHome &home, const QByteArray &token = "t0k3n\n")
    {
        write(home.file(u"Library/Application Support/Talvo/api.token"_s), token);
    }
    // Installs the script as the tool in the test home. The first candidate points into a folder
    // that stays empty, so the search has to go on to the second.
    void useTool(const TestHome &home, const QByteArray &script)
    {
        write(home.file(toolPath), "#!/bin/sh\n" + script, executable);
        VLElsewhere::setKorBinCandidatesForTesting(
            { m_elsewhere.filePath(u"Корвид.app/korvid"_s), home.file(toolPath) });
    }
    // Runs one refresh to its end.
    void runRefresh(const QString &project)
    {
        // A QVERIFY that fails in this helper returns only from the helper. That is why callers
        // ask currentTestFailed() before they look at the model.
        VLElsewhere &model = VLElsewhere::shared();
        model.refresh(project);
        // The model must count as loading as soon as refresh() returns; otherwise the wait below
        // would end at once and the test would read old results.
        QVERIFY(model.loading());
        // The wait keeps the event loop running, which lets queued results reach the model.
        QTRY_VERIFY_WITH_TIMEOUT(!model.loading(), 20000);
    }

    QTemporaryDir m_elsewhere; // where the system's copy of the installer would be: never filled
};

void TestElsewhere::init()
{
    // Devices, notes and jobs of the previous test would otherwise still be in the shared model.
    VLElsewhere::shared().resetForTesting();
    // Neither candidate exists, so a tool that is really installed on the test machine cannot be
    // picked up.
    VLElsewhere::setKorBinCandidatesForTesting(
        { m_elsewhere.filePath(u"Корвид.app/korvid"_s), m_elsewhere.filePath(u"home/korvid"_s) });
    // With nothing listening on this port, a test without a server gets a refused connection and
    // does not reach a node app running on the machine.
    VLElsewhere::setTalvoPort(FakeLabServer::unusedPort());
}

void TestElsewhere::cleanup()
{
    VLElsewhere::setKorBinCandidatesForTesting({});
    // The limit outlives a single test, so the 1 set by hungListingEndsTheRefresh would cut short
    // listings in later ones. cleanup() also runs after a failed test.
    VLElsewhere::setListingTimeoutForTesting(30);
}

void TestElsewhere::ago_data()
{
    QTest::addColumn<double>("ms");
    QTest::addColumn<QString>("phrase");
    // One minute is the least that is ever said, so a time in the future reads like one just past.
    QTest::newRow("negative") << -5e6 << u"1 мин назад"_s;
    QTest::newRow("0") << 0.0 << u"1 мин назад"_s;
    // Minutes are cut, not rounded: 119999 / 60000 is 1.99 and still gives 1.
    QTest::newRow("119999") << 119999.0 << u"1 мин назад"_s;
    QTest::newRow("120000") << 120000.0 << u"2 мин назад"_s;
    QTest::newRow("59 min") << 59 * 60000.0 << u"59 мин назад"_s;
    QTest::newRow("60 min") << 60 * 60000.0 << u"1 ч назад"_s;
    // Hours run on to two full days: 2879 / 60 is 47.98, cut to 47. One minute more switches to
    // days with 2880 / 1440 = 2, so "1 day" does not occur.
    QTest::newRow("2879 min") << 2879 * 60000.0 << u"47 ч назад"_s;
    QTest::newRow("2880 min") << 2880 * 60000.0 << u"2 дн назад"_s;
    QTest::newRow("two days") << 172800000.0 << u"2 дн назад"_s;
    QTest::newRow("NaN") << std::nan("") << u"1 мин назад"_s;
    // The expected days times 1440 come to about 9.2e18 minutes, just under the 64-bit limit of
    // about 9.22e18. An infinite age is therefore held to a finite count, as converting it to an
    // integer directly would be undefined.
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << u"6388888888888888 дн назад"_s;
}

void TestElsewhere::ago()
{
    QFETCH(double, ms);
    QFETCH(QString, phrase);
    QCOMPARE(VLElsewhere::ago(ms), phrase);
}

void TestElsewhere::parseNodes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Devices>("expected");
    // now is 10000000000000
    QTest::newRow("only this Mac") << QByteArray(R"([{"id":"me","seen":1}])") << Devices {};
    QTest::newRow("not an array") << QByteArray(R"({"id":"me"})") << Devices {};
    QTest::newRow("not JSON") << QByteArray("[{") << Devices {};
    // One element that is not an object voids the whole list, although "a" before it is well
    // formed. An object without an id, as in the next row, costs only itself.
    QTest::newRow("an element not an object") << QByteArray(R"([{"id":"me"},{"id":"a"},3])") << Devices {};
    QTest::newRow("element without id left out")
        << QByteArray(R"([{"id":"me"},{"name":"x"},{"id":"b","name":"Bee","seen":9999999999000}])")
        << Devices { { "b", "Bee", Kind::mac, true, "" } };
    // 10000000000000 - 9999999910000 is 90000 ms, which is already offline; the row above, 1000 ms
    // old, is online. The age text cuts 1.5 minutes to 1.
    QTest::newRow("90000 ago is offline") << QByteArray(R"([{"id":"me"},{"id":"b","seen":9999999910000}])")
                                          << Devices { { "b", "b", Kind::mac, false, "был 1 мин назад" } };
    QTest::newRow("without seen offline, no age")
        << QByteArray(R"([{"id":"me"},{"id":"b"}])") << Devices { { "b", "b", Kind::mac, false, "" } };
    // A number in quotes is not converted, so the result equals that of the row without "seen":
    // offline and no age.
    QTest::newRow("seen as text counts as none") << QByteArray(R"([{"id":"me"},{"id":"b","seen":"9999999999000"}])")
                                                 << Devices { { "b", "b", Kind::mac, false, "" } };
    // The name 7 is no text, so the id stands in. The disk size 820.9 is cut to 820, only the
    // first entry of "doing" is shown, and the age is 3600000 ms, which makes 1 hour.
    QTest::newRow("all parts in order") << QByteArray(
        R"([{"id":"me"},{"id":"b","name":7,"diskFreeGB":820.9,"doing":["сборка","тест"],"seen":9999996400000}])")
                                        << Devices { { "b", "b", Kind::mac, false,
                                               "свободно 820 ГБ · сборка · был 1 ч назад" } };
    // Zero free space is left out like a size given as text. A number anywhere in "doing" discards
    // the whole list, even though its first entry is a text.
    QTest::newRow("disk 0, disk text, doing with a number")
        << QByteArray(R"([{"id":"me"},{"id":"b","diskFreeGB":0,"doing":["a",1]},{"id":"c","diskFreeGB":"9"}])")
        << Devices { { "b", "b", Kind::mac, false, "" }, { "c", "c", Kind::mac, false, "" } };
    // 1e300 fits no integer, so the size stops at the largest signed 64-bit value.
    QTest::newRow("disk beyond any integer")
        << QByteArray(R"([{"id":"me"},{"id":"b","diskFreeGB":1e300}])")
        << Devices { { "b", "b", Kind::mac, false, "свободно 9223372036854775807 ГБ" } };
}

void TestElsewhere::parseNodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Devices, expected);
    // 1e13 is the "now" that the ages in the rows are counted from; passing it in keeps them
    // independent of the clock.
    QCOMPARE(describe(VLElsewhere::parseNodes(bytes, 1e13)), describe(expected));
}

void TestElsewhere::parseReadiness_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<VLReady>("iphone");
    QTest::addColumn<VLReady>("android");
    // Both phone kinds get this entry when the project cannot be found. In these rows the first
    // flag is set for a platform that is present but not ready, the second when there is nothing
    // to install.
    const VLReady unknown { u"Корвид не знает этот проект"_s, false, true };
    QTest::newRow("not JSON") << QByteArray("{") << unknown << unknown;
    QTest::newRow("without the project") << QByteArray(R"({"проекты":{"other":{}}})") << unknown << unknown;
    QTest::newRow("project not an object") << QByteArray(R"({"проекты":{"app":"x"}})") << unknown << unknown;
    QTest::newRow("only ios, ready") << QByteArray(
        R"({"проекты":{"app":{"ios":{"текст":"готово к установке","состояние":"готово"}}}})")
                                     << VLReady { u"готово к установке"_s, false, false }
                                     << VLReady { u"Нет версии для Android"_s, false, true };
    // A state that is not the text "готово" counts as not ready, be it a number or another word. A
    // missing text stays empty and gets no stock phrase.
    QTest::newRow("not ready, no text") << QByteArray(
        R"({"проекты":{"app":{"ios":{"состояние":1},"android":{"текст":"собираю","состояние":"сборка"}}}})")
                                        << VLReady { QString(), true, false } << VLReady { u"собираю"_s, true, false };
    // An array or null in place of a platform is treated as if the platform were absent, with the
    // phrase for its kind.
    QTest::newRow("platform not an object")
        << QByteArray(R"({"проекты":{"app":{"ios":[],"android":null}}})")
        << VLReady { u"Нет версии для iPhone"_s, false, true } << VLReady { u"Нет версии для Android"_s, false, true };
}

void TestElsewhere::parseReadiness()
{
    QFETCH(QByteArray, bytes);
    QFETCH(VLReady, iphone);
    QFETCH(VLReady, android);
    const VLElsewhere::Readiness readiness = VLElsewhere::parseReadiness(bytes, u"app"_s);
    // The size is checked first because value() returns a default entry for a missing key and so
    // could hide the gap. The mac entry is not made here; a refresh adds it.
    QCOMPARE(readiness.size(), 2);
    QVERIFY(readiness.value(Kind::iphone) == iphone);
    QVERIFY(readiness.value(Kind::android) == android);
}

void TestElsewhere::parseLive_data()
{
    QTest::addColumn<QString>("listing");
    QTest::addColumn<Devices>("expected");
    // The first part gives the kind, the second the name, and the parts after them are joined
    // again as the detail. The brackets at the end hold the id.
    QTest::newRow("four parts") << u"iPhone · Арвид · iPhone 17 · iOS 27 [00008-AB]\n"_s
                                << Devices { { "00008-AB", "Арвид", Kind::iphone, true, "iPhone 17 · iOS 27" } };
    // The kind is read from the start of the first part, so a system version may follow it. Blanks
    // around the line and before the bracket are trimmed.
    QTest::newRow("two parts, Android") << u"\tAndroid 16 · Pixel   [px]"_s
                                        << Devices { { "px", "Pixel", Kind::android, true, "" } };
    // With one part there is a kind but no name, so the line is skipped.
    QTest::newRow("one part") << u"iPhone [x]"_s << Devices {};
    QTest::newRow("text after the bracket") << u"iPhone · A [x] ok"_s << Devices {};
    QTest::newRow("no bracket") << u"iPhone · A"_s << Devices {};
    // The id starts at the last opening bracket. The first line thus has an empty id, which is
    // allowed, and keeps "A [b]" as its name; the second has id "c" and name "C [". The kind is
    // matched in any case.
    QTest::newRow("empty id, last bracket wins, blank lines")
        << u"\n\niPhone · A [b] · B []\nANDROID · C [[c]\n"_s
        << Devices { { "", "A [b]", Kind::iphone, true, "B" }, { "c", "C [", Kind::android, true, "" } };
}

void TestElsewhere::parseLive()
{
    QFETCH(QString, listing);
    QFETCH(Devices, expected);
    QCOMPARE(describe(VLElsewhere::parseLive(listing)), describe(expected));
}

void TestElsewhere::parseKnown_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Devices>("expected");
    QTest::newRow("not an array") << QByteArray(R"({"device":{"id":"a"}})") << Devices {};
    // Three of the seven entries survive, all offline. "c" is an emulator, and the last three have
    // no usable text id. "b" lacks a name, so its id serves, and its empty model leaves no stray
    // separator in the detail. "Android" with a capital is not recognised, so "d" becomes an
    // iphone.
    QTest::newRow("entries") << QByteArray(
        R"([{"device":{"id":"a","name":"Арвид","kind":"ios","model":"iPhone 17","os":"iOS 27"}},
                         {"device":{"id":"b","kind":"android","model":"","os":"Android 16"}},
                         {"device":{"id":"c","emulator":true}},
                         {"device":{"id":"d","emulator":false,"kind":"Android"}},
                         {"device":{"name":"no id"}},
                         {"nodevice":{}},
                         {"device":{"id":5}}])")
                             << Devices { { "a", "Арвид", Kind::iphone, false, "iPhone 17 · iOS 27" },
                                    { "b", "b", Kind::android, false, "Android 16" },
                                    { "d", "d", Kind::iphone, false, "" } };
}

void TestElsewhere::parseKnown()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Devices, expected);
    QCOMPARE(describe(VLElsewhere::parseKnown(bytes)), describe(expected));
}

void TestElsewhere::mergePhones_data()
{
    QTest::addColumn<Devices>("known");
    QTest::addColumn<Devices>("live");
    QTest::addColumn<Devices>("expected");
    // For an id in both lists the known entry gives name and kind, and the live one gives the
    // online state and the detail. The second live entry with the same id changes nothing.
    QTest::newRow("known and live shown once")
        << Devices { { "a", "Файл", Kind::iphone, false, "file" } }
        << Devices { { "a", "Живой", Kind::android, true, "live" }, { "a", "Второй", Kind::iphone, true, "second" } }
        << Devices { { "a", "Файл", Kind::iphone, true, "live" } };
    QTest::newRow("live emulator left out in any case")
        << Devices {} << Devices { { "e", "Emu", Kind::android, true, "Android · ЭмуляТОР" } } << Devices {};
    // The word for emulator in the detail hides only devices that are not known. This id is in the
    // known list, so it stays and takes over the live detail.
    QTest::newRow("known non-emulator keeps a live emulator")
        << Devices { { "e", "Emu", Kind::android, false, "" } }
        << Devices { { "e", "Emu", Kind::android, true, "эмулятор" } }
        << Devices { { "e", "Emu", Kind::android, true, "эмулятор" } };
    // "4" leads because it is online. Among the rest "B" (0x42) comes before "a" (0x61), as the
    // order goes by character code and not by alphabet. "1" and "3" have the same name and stay in
    // that order.
    QTest::newRow("online first, then by code order")
        << Devices { { "1", "a", Kind::iphone, false, "" }, { "2", "B", Kind::iphone, false, "" },
               { "3", "a", Kind::android, false, "x" } }
        << Devices { { "4", "b", Kind::iphone, true, "" } }
        << Devices { { "4", "b", Kind::iphone, true, "" }, { "2", "B", Kind::iphone, false, "" },
               { "1", "a", Kind::iphone, false, "" }, { "3", "a", Kind::android, false, "x" } };
}

void TestElsewhere::mergePhones()
{
    QFETCH(Devices, known);
    QFETCH(Devices, live);
    QFETCH(Devices, expected);
    QCOMPARE(describe(VLElsewhere::mergePhones(known, live)), describe(expected));
}

void TestElsewhere::korBinPrecedence_data()
{
    QTest::addColumn<bool>("system");
    QTest::addColumn<bool>("inHome");
    QTest::addColumn<int>("expected"); // 0 none, 1 system, 2 home
    QTest::newRow("both: the system one") << true << true << 1;
    QTest::newRow("only in the home") << false << true << 2;
    QTest::newRow("only the system one") << true << false << 1;
    QTest::newRow("neither") << false << false << 0;
}

void TestElsewhere::korBinPrecedence()
{
    QFETCH(bool, system);
    QFETCH(bool, inHome);
    QFETCH(int, expected);
    TestHome home;
    const QString systemTool = home.file(u"system/Корвид.app/Contents/MacOS/korvid"_s);
    if (system)
        write(systemTool, "#!/bin/sh\n", executable);
    if (inHome)
        write(home.file(toolPath), "#!/bin/sh\n", executable);
    // Not executable: never taken.
    write(home.file(u"plain/korvid"_s), "#!/bin/sh\n");
    // The order of the list is the precedence. The plain file stands first, so a search that asked
    // only whether a file exists would pick it in every row.
    VLElsewhere::setKorBinCandidatesForTesting({ home.file(u"plain/korvid"_s), systemTool, home.file(toolPath) });
    const std::optional<QString> found = VLElsewhere::korBin();
    QCOMPARE(found,
        expected == 0 ? std::optional<QString>() : std::optional(expected == 1 ? systemTool : home.file(toolPath)));
}

void TestElsewhere::usableProject_data()
{
    QTest::addColumn<QString>("project");
    QTest::addColumn<bool>("usable");
    QTest::newRow("name") << u"Тосслайн app"_s << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("dot") << u"."_s << false;
    QTest::newRow("dot dot") << u".."_s << false;
    QTest::newRow("path") << u"a/b"_s << false;
    // The project becomes a folder name under Projects. A slash, "." or ".." would lead to another
    // folder, and a leading dash could be read as an option by a command. A dash further in does
    // no harm.
    QTest::newRow("option") << u"-rf"_s << false;
    QTest::newRow("dash inside") << u"a-b"_s << true;
}

void TestElsewhere::usableProject()
{
    QFETCH(QString, project);
    QFETCH(bool, usable);
    QCOMPARE(VLElsewhere::usableProject(project), usable);
}

void TestElsewhere::keyAndPort()
{
    // Project and device id joined by a bar form the key under which jobs() holds an install, as
    // "app|studio" in the demo below.
    QCOMPARE(VLElsewhere::key(u"app"_s, VLDevice { "X1", "x", Kind::iphone, true, "" }), u"app|X1"_s);
    // Both classes work with one port: a value set through either must be seen through the other.
    VLElsewhere::setTalvoPort(4960);
    QCOMPARE(VLMacs::talvoPort(), 4960);
    VLMacs::setTalvoPort(4959);
    QCOMPARE(VLElsewhere::talvoPort(), 4959);
}

void TestElsewhere::demoFillsTheSamples()
{
    VLElsewhere &model = VLElsewhere::shared();
    int finished = 0;
    // Counts finish calls. The samples include a job that is already done, and it must not be
    // announced as if it had just ended.
    model.onFinish = [&](const QString &, const QString &, const VLDevice &, const VLInstallJob &) { ++finished; };
    model.demo(u"app"_s);
    QCOMPARE(describe(model.devices()),
        describe({ { "studio", "Mac Studio", Kind::mac, true, "свободно 820 ГБ" },
            { "ip", "iPhone Arvid Orlin", Kind::iphone, true, "iPhone 17 Pro Max · iOS 27.0.1 · Wi-Fi" },
            { "px", "Pixel 9", Kind::android, false, "Android 16" } }));
    QVERIFY(model.notes().isEmpty());
    const VLElsewhere::Readiness ready = model.ready().value(u"app"_s);
    QCOMPARE(ready.size(), 3);
    QVERIFY(ready.value(Kind::mac)
        == (VLReady { u"Тот Мак сам соберёт из общего кода и поставит в «Программы» (build.sh --install)"_s, true }));
    QVERIFY(ready.value(Kind::iphone) == (VLReady { u"готово к установке"_s, false }));
    QVERIFY(ready.value(Kind::android) == (VLReady { u"сборки нет — соберу при установке (~7 мин)"_s, true }));
    // Only two of the three sample devices have a job; the offline phone has none.
    QCOMPARE(model.jobs().size(), 2);
    QVERIFY(model.jobs().value(u"app|studio"_s)
        == (VLInstallJob { VLInstallJob::State::running,
            { u"Отдаю Тальву: собрать и поставить на «Mac Studio»…"_s, u"Тот Мак принял"_s, u"Собирает и ставит…"_s },
            {} }));
    QVERIFY(model.jobs().value(u"app|ip"_s)
        == (VLInstallJob { VLInstallJob::State::done, {}, u"✓ Установлено на «iPhone Arvid Orlin»"_s }));
    QCOMPARE(model.open(), QSet<QString> { u"app"_s });
    QVERIFY(model.meta.isEmpty());
    // Runs what may be waiting in the event queue, so a finish call that was merely postponed
    // would be counted too.
    QCoreApplication::processEvents();
    QCOMPARE(finished, 0);
}

// As on this platform: neither the node app nor the installer app is there.
void TestElsewhere::refreshWithoutEitherApp()
{
    TestHome home;
    VLElsewhere &model = VLElsewhere::shared();
    runRefresh(u"app"_s);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(model.devices().isEmpty());
    // The note about Macs comes before the one about phones, the same order as in the device list.
    QCOMPARE(model.notes(),
        (QStringList {
            u"💻 Тальво не настроен на этом Маке — другие Маки не видны (~/Projects/talvo → ./build.sh --install)"_s,
            u"📱 Корвид не установлен — телефоны не видны (~/Projects/korvid)"_s }));
    // No readiness file: only the Mac's entry.
    QCOMPARE(model.ready().value(u"app"_s).keys(), QList<Kind> { Kind::mac });
}

void TestElsewhere::refreshMacsBeforePhones()
{
    TestHome home;
    writeToken(home);
    FakeLabServer server;
    server.setTokenHeader("x-talvo-token");
    server.setToken(u"t0k3n"_s);
    QVERIFY(server.listen());
    VLElsewhere::setTalvoPort(server.port());
    // The second node has no "seen", so it must appear offline and without an age.
    server.setJson("GET", "/api/nodes", 200, R"([{"id":"me"},{"id":"studio","name":"Mac Studio","diskFreeGB":820.9}])");
    // The first line goes to stderr and must not turn into a device: only stdout is the listing.
    useTool(home,
        "echo 'iPhone · Ghost [ghost]' >&2\n"
        "echo 'Android 16 · Pixel 9 · 5G [px]'\n"
        "echo 'iPhone · Арвид · iOS 27 [ip]'\n");
    // "ip" is both here and in the listing, so it has to be merged; "old" is only here and stays
    // offline.
    write(home.file(korvid + u"устройства.json"_s),
        R"([{"device":{"id":"old","name":"Старый","model":"iPhone 8"}},{"device":{"id":"ip","name":"iPhone Арвида"}}])");
    write(home.file(korvid + u"готовность.json"_s),
        R"({"проекты":{"app":{"ios":{"текст":"готово к установке","состояние":"готово"}}}})");

    VLElsewhere &model = VLElsewhere::shared();
    QSignalSpy loading(&model, &VLElsewhere::loadingChanged);
    runRefresh(u"app"_s);
    if (QTest::currentTestFailed())
        return;
    // One signal for the start and one for the end; an extra one would mean that loading flickered
    // in between.
    QCOMPARE(loading.size(), 2);
    // The Mac leads although it is offline, since phones are sorted among themselves and put after
    // it. "px" precedes "ip" because "P" sorts before "i" by code. "ip" has its name from the file
    // and its detail from the listing.
    QCOMPARE(describe(model.devices()),
        describe({ { "studio", "Mac Studio", Kind::mac, false, "свободно 820 ГБ" },
            { "px", "Pixel 9", Kind::android, true, "5G" }, { "ip", "iPhone Арвида", Kind::iphone, true, "iOS 27" },
            { "old", "Старый", Kind::iphone, false, "iPhone 8" } }));
    QVERIFY(model.notes().isEmpty());
    const VLElsewhere::Readiness ready = model.ready().value(u"app"_s);
    QVERIFY(ready.value(Kind::iphone) == (VLReady { u"готово к установке"_s, false }));
    QVERIFY(ready.value(Kind::android) == (VLReady { u"Нет версии для Android"_s, false, true }));
    // The test home holds no build script for the project, so a reachable node list alone does not
    // make the Mac installable.
    QVERIFY(ready.value(Kind::mac) == (VLReady { u"У проекта нет build.sh — на Мак ставить нечем"_s, false, true }));
    // The token went in its header, to the node list, once.
    const QList<FakeLabServer::Request> requests = server.requests("/api/nodes");
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, QByteArray("GET"));
    QCOMPARE(requests.first().headers.value("x-talvo-token"), QByteArray("t0k3n"));

    // Another project's refresh leaves this one's readiness alone.
    runRefresh(u"other"_s);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(model.ready().value(u"app"_s) == ready);
    // The readiness file names only "app", so the second project gets the phrase for an unknown
    // one.
    QCOMPARE(model.ready().value(u"other"_s).value(Kind::iphone).text, u"Корвид не знает этот проект"_s);
}

void TestElsewhere::macFailures_data()
{
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<int>("mode"); // 0 answer, 1 nothing listens
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("note");
    QTest::newRow("token absent")
        << QByteArray() << 0 << 200 << QByteArray("[]")
        << u"💻 Тальво не настроен на этом Маке — другие Маки не видны (~/Projects/talvo → ./build.sh --install)"_s;
    // A file with nothing but blanks must give the same note as no file at all.
    QTest::newRow("token blank")
        << QByteArray(" \n") << 0 << 200 << QByteArray("[]")
        << u"💻 Тальво не настроен на этом Маке — другие Маки не видны (~/Projects/talvo → ./build.sh --install)"_s;
    // The server is never started for this row, so the port from init() stays in force and the
    // connection is refused.
    QTest::newRow("refused") << QByteArray("t0k3n") << 1 << 0 << QByteArray()
                             << u"💻 Тальво не запущен — другие Маки не видны. Открой «Тальво»."_s;
    QTest::newRow("status 500") << QByteArray("t0k3n") << 0 << 500 << QByteArray("[]")
                                << u"💻 Тальво ответил 500 — другие Маки не видны"_s;
    // The server expects "t0k3n" and answers 401. The note names that number just as it does for
    // 500, with no special words for a bad token.
    QTest::newRow("wrong token is another status")
        << QByteArray("other") << 0 << 200 << QByteArray("[]") << u"💻 Тальво ответил 401 — другие Маки не видны"_s;
    QTest::newRow("empty list") << QByteArray("t0k3n") << 0 << 200 << QByteArray("[]")
                                << u"💻 В Тальве пока нет других Маков — подключи их кодом в Тальве («Безопасность»)"_s;
    QTest::newRow("only this Mac")
        << QByteArray("t0k3n") << 0 << 200 << QByteArray(R"([{"id":"me"}])")
        << u"💻 В Тальве пока нет других Маков — подключи их кодом в Тальве («Безопасность»)"_s;
    // A body that cannot be read, sent with status 200, is reported like an empty list and not as
    // an error.
    QTest::newRow("unreadable list")
        << QByteArray("t0k3n") << 0 << 200 << QByteArray("<html>")
        << u"💻 В Тальве пока нет других Маков — подключи их кодом в Тальве («Безопасность»)"_s;
}

void TestElsewhere::macFailures()
{
    QFETCH(QByteArray, token);
    QFETCH(int, mode);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, note);
    TestHome home;
    // An empty column means that no token file is written; the blank token does get its file.
    if (!token.isEmpty())
        writeToken(home, token);
    FakeLabServer server;
    server.setTokenHeader("x-talvo-token");
    server.setToken(u"t0k3n"_s);
    if (mode == 0) {
        QVERIFY(server.listen());
        VLElsewhere::setTalvoPort(server.port());
        server.setJson("GET", "/api/nodes", status, body);
    }
    // A working phone tool shows that a failure on the Mac side leaves the phones untouched: they
    // are still found, and the Mac note is the only one.
    useTool(home, "echo 'iPhone · A [a]'\n");
    VLElsewhere &model = VLElsewhere::shared();
    runRefresh(u"app"_s);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(model.notes(), QStringList { note });
    QCOMPARE(describe(model.devices()), describe({ { "a", "A", Kind::iphone, true, "" } }));
    // Without a usable token the model must not contact the node app at all.
    if (token.trimmed().isEmpty())
        QVERIFY(server.requests().isEmpty());
}

void TestElsewhere::phonesWithoutTheToolIgnoreTheFile()
{
    TestHome home;
    write(home.file(korvid + u"устройства.json"_s), R"([{"device":{"id":"a"}}])");
    // phones() is called directly, with no refresh around it. A device file without the tool is no
    // help, as nothing could be installed on those phones.
    const VLElsewhere::Found found = VLElsewhere::phones();
    QVERIFY(found.devices.isEmpty());
    QCOMPARE(found.note, std::optional(u"📱 Корвид не установлен — телефоны не видны (~/Projects/korvid)"_s));
}

void TestElsewhere::hungListingEndsTheRefresh()
{
    TestHome home;
    // The live line is printed before the script hangs, so there is partial output to ignore. exec
    // puts sleep in place of the shell, so stopping the process stops sleep too and no child keeps
    // the output pipe open.
    useTool(home, "echo 'iPhone · Live [live]'\nexec sleep 600\n");
    write(home.file(korvid + u"устройства.json"_s), R"([{"device":{"id":"a","name":"Known"}}])");
    // Must be set before the refresh starts and stay well below the 20 seconds that runRefresh()
    // waits.
    VLElsewhere::setListingTimeoutForTesting(1);
    VLElsewhere &model = VLElsewhere::shared();
    runRefresh(u"app"_s);
    if (QTest::currentTestFailed())
        return;
    // Past the limit nothing counts as reachable; the known phones stay, offline.
    QCOMPARE(describe(model.devices()), describe({ { "a", "Known", Kind::iphone, false, "" } }));
}

void TestElsewhere::macReadiness_data()
{
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("script"); // relative to the home folder; empty: none
    QTest::addColumn<bool>("runnable");
    QTest::addColumn<bool>("buildable");
    QTest::newRow("executable script") << u"app"_s << u"Projects/app/build.sh"_s << true << true;
    // The file exists but lacks the execute bit, and that alone makes the project unbuildable.
    QTest::newRow("script not executable") << u"app"_s << u"Projects/app/build.sh"_s << false << false;
    QTest::newRow("no script") << u"app"_s << QString() << true << false;
    // Projects/../build.sh would lead to this very script, which exists and can run. Only the
    // check of the name can refuse it; the two rows below work the same way.
    QTest::newRow("name climbing out") << u".."_s << u"build.sh"_s << true << false;
    QTest::newRow("name with a folder") << u"x/app"_s << u"Projects/x/app/build.sh"_s << true << false;
    QTest::newRow("name like an option") << u"-app"_s << u"Projects/-app/build.sh"_s << true << false;
}

void TestElsewhere::macReadiness()
{
    QFETCH(QString, project);
    QFETCH(QString, script);
    QFETCH(bool, runnable);
    QFETCH(bool, buildable);
    TestHome home;
    if (!script.isEmpty())
        write(home.file(script), "#!/bin/sh\n", runnable ? executable : QFile::ReadOwner | QFile::WriteOwner);
    VLElsewhere &model = VLElsewhere::shared();
    runRefresh(project);
    if (QTest::currentTestFailed())
        return;
    // A buildable project has the first flag set and the second clear, as the other Mac still has
    // to build it. Otherwise the flags are reversed.
    const VLReady expected = buildable
        ? VLReady { u"Тот Мак сам соберёт из общего кода и поставит в «Программы» (build.sh --install)"_s, true }
        : VLReady { u"У проекта нет build.sh — на Мак ставить нечем"_s, false, true };
    QVERIFY(model.ready().value(project).value(Kind::mac) == expected);
}

void TestElsewhere::refreshWhileLoadingStartsNothing()
{
    TestHome home;
    writeToken(home);
    FakeLabServer server;
    server.setTokenHeader("x-talvo-token");
    server.setToken(u"t0k3n"_s);
    QVERIFY(server.listen());
    VLElsewhere::setTalvoPort(server.port());
    FakeLabServer::Reply hold;
    // The server takes the request but holds back the answer, which keeps the first refresh
    // loading for as long as the test needs.
    hold.mode = FakeLabServer::Mode::hold;
    server.setReply("GET", "/api/nodes", hold);

    VLElsewhere &model = VLElsewhere::shared();
    QSignalSpy loading(&model, &VLElsewhere::loadingChanged);
    model.refresh(u"first"_s);
    QVERIFY(model.loading());
    // Waits until the request has arrived, so the second refresh certainly falls into the middle
    // of the first.
    QTRY_COMPARE(server.requests("/api/nodes").size(), 1);
    model.refresh(u"second"_s);
    // No answer ever comes, so the refresh can end only when the model gives up on the request by
    // itself.
    QTRY_VERIFY_WITH_TIMEOUT(!model.loading(), 20000);
    // Two signals and one request belong to the first refresh; the second adds neither.
    QCOMPARE(loading.size(), 2);
    QCOMPARE(server.requests("/api/nodes").size(), 1);
    QVERIFY(model.ready().contains(u"first"_s));
    // The second project is dropped, not queued: its entry is still absent after loading has
    // ended.
    QVERIFY(!model.ready().contains(u"second"_s));
    // A request left without an answer gives the same note as a refused connection. It comes first
    // because the missing phone tool adds its own note after it.
    QCOMPARE(model.notes().first(), u"💻 Тальво не запущен — другие Маки не видны. Открой «Тальво»."_s);
}

QTEST_GUILESS_MAIN(TestElsewhere)
#include "tst_elsewhere.moc"
