/*
 * Builds VLSendPanel on the two shared stores, VLSend with status, history and links and
 * VLElsewhere with readiness and devices, and reads the result from the child widgets. A case
 * fills the stores before panelFor() to check the first drawing, or afterwards to check that an
 * open panel follows. Entries are stored under the project, or under the app's name when there is
 * none. The stores outlive a case, so init() makes a new home each time and cleanup() waits for
 * background work before dropping it.
 */
#include "Velmora/devices/views/SendPanel.h"

#include "Velmora/devices/views/DevicesList.h"
#include "Velmora/devices/views/SendPieces.h"
#include "Velmora/look/PaletteBox.h"
#include "Velmora/look/Tokens.h"
#include "Velmora/ui/Label.h"
#include "tests/devicesui/SendViews.h"
#include "tests/support/ScriptFolder.h"
#include "tests/support/TestFiles.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace SendViews;
using Kind = VLDevice::Kind;

namespace {

const QString project = u"lamp"_s;
const QString name = u"Лампа"_s;

VLSendRecord record(qint64 minutesAgo, bool ok, const QString &result, const QString &version = {})
{
    VLSendRecord r;
    // Counted back from now in whole seconds: 40 minutes become 2400 seconds. The panel words the
    // age against the current time, so the expected lines hold only if it is drawn soon after the
    // record is made.
    r.date = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - minutesAgo * 60, Qt::UTC);
    r.project = project;
    r.name = name;
    r.method = u"icloud"_s;
    r.target = u"iCloud Drive"_s;
    r.version = version;
    r.ok = ok;
    r.result = result;
    return r;
}

std::unique_ptr<VLSendPanel> panelFor(const std::optional<QString> &forProject)
{
    auto panel = std::make_unique<VLSendPanel>(forProject, name, std::nullopt, std::nullopt, u"test"_s);
    panel->resize(420, 600);
    panel->show();
    return panel;
}

} // namespace

class TestSendPanel : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_home = std::make_unique<SendViewsHome>(); }
    void cleanup()
    {
        // The list is static, so without this a case would pass its own script on to the next one
        // as the installer.
        VLElsewhere::setKorBinCandidatesForTesting({});
        QVERIFY(finishBackgroundWork(&VLSend::shared()));
        m_home.reset();
    }

    void withoutProjectOnlyAirDropAndIcloudUnderTheName();
    void wayButtons_data();
    void wayButtons();
    void historyShowsTheFiveNewest();
    void historyLine_data();
    void historyLine();
    void status_data();
    void status();
    void buildInBackgroundAsksTheInstaller();
    void linksWithOneLabelAreRowsOfTheirOwn();
    void copyPutsTheAddressOnTheClipboard();
    void demonstrationShowsDevicesHistoryAndLink();
    void safetyNoteIsTertiary();

private:
    std::unique_ptr<SendViewsHome> m_home;
};

void TestSendPanel::withoutProjectOnlyAirDropAndIcloudUnderTheName()
{
    // Even a build offer under the name brings no build button without a project.
    VLSend::shared().setStatusForTesting(
        name, { u"link"_s, VLSendStatus::State::failed, u"✗ нет сборки"_s, {}, u"ios"_s });
    // The iPhone is entered as ready, its last flag, missing, being false. With a project this
    // would bring the iPhone link and Wi-Fi buttons; under a bare name it must bring neither.
    VLElsewhere::shared().setReadyForTesting(name, { { Kind::iphone, { u"готово"_s, false, false } } });
    auto panel = panelFor(std::nullopt);
    QCOMPARE(panel->key(), name);
    QVERIFY(!child<VLDevicesList>(panel.get(), u"devicesList"_s));
    QCOMPARE(texts(panel.get(), u"noProject"_s),
        QStringList {
            u"Проекта в ~/Projects нет — на свои устройства ставить нечем; можно AirDrop и iCloud Drive."_s });
    QVERIFY(shown(panel.get(), u"wayAirdrop"_s));
    QVERIFY(shown(panel.get(), u"wayIcloud"_s));
    for (const QString &hidden : { u"wayLinkIphone"_s, u"wayLinkAndroid"_s, u"wayWifi"_s, u"buildInBackground"_s })
        QVERIFY2(!shown(panel.get(), hidden), qPrintable(hidden));
    QVERIFY(!panel->phone(Kind::iphone));

    // Nothing to send here: the answer lands under the app's name.
    QTest::mouseClick(child<QAbstractButton>(panel.get(), u"wayAirdrop"_s), Qt::LeftButton);
    // The status is filed under the name, the same key the panel reads, so the answer is found
    // although there is no project.
    QCOMPARE(VLSend::shared().status().value(name).method, u"airdrop"_s);
    QCOMPARE(texts(panel.get(), u"statusText"_s), QStringList { VLSend::shared().status().value(name).text });
    QTest::mouseClick(child<QAbstractButton>(panel.get(), u"wayIcloud"_s), Qt::LeftButton);
    QCOMPARE(VLSend::shared().status().value(name).method, u"icloud"_s);
    QCOMPARE(VLSend::shared().status().value(name).state, VLSendStatus::State::failed);
}

void TestSendPanel::wayButtons_data()
{
    QTest::addColumn<int>("iphone"); // -1 no entry, 0 missing, 1 ready
    QTest::addColumn<int>("android");
    QTest::addColumn<QStringList>("ways");
    const QString a = u"wayAirdrop"_s, i = u"wayLinkIphone"_s, n = u"wayLinkAndroid"_s, c = u"wayIcloud"_s,
                  w = u"wayWifi"_s;
    // AirDrop and iCloud Drive are offered in every row, a link button for each ready phone, and
    // Wi-Fi as soon as one phone is ready. So iPhone 1 with Android 0 gives a, i, c, w, and two
    // missing phones give the same as no entry.
    QTest::newRow("no readiness") << -1 << -1 << QStringList { a, c };
    QTest::newRow("iPhone only") << 1 << -1 << QStringList { a, i, c, w };
    QTest::newRow("iPhone, Android missing") << 1 << 0 << QStringList { a, i, c, w };
    QTest::newRow("Android only") << 0 << 1 << QStringList { a, n, c, w };
    QTest::newRow("both") << 1 << 1 << QStringList { a, i, n, c, w };
    QTest::newRow("both missing") << 0 << 0 << QStringList { a, c };
}

void TestSendPanel::wayButtons()
{
    QFETCH(int, iphone);
    QFETCH(int, android);
    QFETCH(QStringList, ways);
    VLElsewhere::Readiness readiness;
    // At -1 the kind is left out of the map, and at 0 it is entered with its missing flag set.
    // With both at -1 nothing is stored for the project at all.
    if (iphone >= 0)
        readiness.insert(Kind::iphone, { u"iPhone"_s, false, iphone == 0 });
    if (android >= 0)
        readiness.insert(Kind::android, { u"Android"_s, true, android == 0 });
    if (!readiness.isEmpty())
        VLElsewhere::shared().setReadyForTesting(project, readiness);
    auto panel = panelFor(project);
    // Collected in the fixed order of this list, which the expected rows follow too. The
    // comparison tells which buttons show, not where they stand.
    QStringList shownWays;
    for (const QString &way :
        { u"wayAirdrop"_s, u"wayLinkIphone"_s, u"wayLinkAndroid"_s, u"wayIcloud"_s, u"wayWifi"_s }) {
        if (shown(panel.get(), way))
            shownWays << way;
    }
    QCOMPARE(shownWays, ways);
    auto *airdrop = child<QAbstractButton>(panel.get(), u"wayAirdrop"_s);
    QCOMPARE(airdrop->text(), u"📤 AirDrop"_s);
    QCOMPARE(airdrop->toolTip(), u"Системное окно AirDrop с файлом (.app в .zip, либо apk/ipa)"_s);
}

void TestSendPanel::historyShowsTheFiveNewest()
{
    // Noted from oldest to newest, 70 down to 10 minutes ago, so version 1.0.1 is the newest. The
    // panel must turn the order round and stop after 1.0.5; 1.0.6 and 1.0.7, an hour old and more,
    // drop out.
    for (int i = 7; i >= 1; --i)
        VLSend::shared().note(record(i * 10, true, {}, u"1.0."_s + QString::number(i)), std::nullopt);
    auto panel = panelFor(project);
    QVERIFY(shown(panel.get(), u"historyHeading"_s));
    const QStringList lines = texts(panel.get(), u"historyLine"_s);
    QCOMPARE(lines.size(), 5);
    for (int i = 1; i <= 5; ++i)
        QVERIFY2(lines[i - 1].contains(u" · 1.0."_s + QString::number(i) + u" · "_s), qPrintable(lines[i - 1]));
}

void TestSendPanel::historyLine_data()
{
    QTest::addColumn<VLSendRecord>("record");
    QTest::addColumn<QString>("line");
    // A failed record ends with its result if it has one, while a successful one leaves it out.
    // Versions lose their build part: both "1.1.0 (24)" and "2.0+7" are cut to what stands before
    // it. At 26 hours the age is still given in hours, not days.
    QTest::newRow("failed with result") << record(3 * 60, false, u"Отменено"_s)
                                        << u"✗ ☁️ iCloud Drive · 3 ч назад · Отменено"_s;
    QTest::newRow("failed without result")
        << record(3 * 60, false, {}) << u"✗ ☁️ iCloud Drive · 3 ч назад"_s;
    QTest::newRow("ok keeps its result to itself") << record(40, true, u"✓ Установлено"_s, u"1.1.0 (24)"_s)
                                                   << u"✓ ☁️ iCloud Drive · 1.1.0 · 40 мин назад"_s;
    QTest::newRow("plus build") << record(26 * 60, true, {}, u"2.0+7"_s)
                                << u"✓ ☁️ iCloud Drive · 2.0 · 26 ч назад"_s;
}

void TestSendPanel::historyLine()
{
    // QFETCH declares a local variable named like the column, and from here on it hides the helper
    // function record().
    QFETCH(VLSendRecord, record);
    QFETCH(QString, line);
    VLSend::shared().note(record, std::nullopt);
    auto panel = panelFor(project);
    QCOMPARE(texts(panel.get(), u"historyLine"_s), QStringList { line });
    const QColor ink = child<VLLabel>(panel.get(), u"historyLine"_s)->inkColor();
    QCOMPARE(ink, record.ok ? vlDim().resolve(false) : VLTokens::status().bad.resolve(false));
    QCOMPARE(child<QLabel>(panel.get(), u"historyLine"_s)->textFormat(), Qt::PlainText);
}

void TestSendPanel::status_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("working");
    // The state travels as an int and is cast back in status(), so the column needs no type of its
    // own.
    QTest::newRow("running") << int(VLSendStatus::State::running) << true;
    QTest::newRow("done") << int(VLSendStatus::State::done) << false;
    QTest::newRow("failed") << int(VLSendStatus::State::failed) << false;
}

void TestSendPanel::status()
{
    QFETCH(int, state);
    QFETCH(bool, working);
    // The panel comes first and the status second, so what appears below shows that an open panel
    // follows the store.
    auto panel = panelFor(project);
    QVERIFY(!shown(panel.get(), u"status"_s));
    VLSend::shared().setStatusForTesting(
        project, { u"wifi"_s, VLSendStatus::State(state), u"<b>Открываю</b>"_s, {}, std::nullopt });
    QVERIFY(shown(panel.get(), u"status"_s));
    QCOMPARE(shown(panel.get(), u"statusWorking"_s), working);
    // A failed state alone brings no build button: that takes a platform in the last field, which
    // is empty here. In the same way no link row appears without links.
    QVERIFY(!shown(panel.get(), u"buildInBackground"_s));
    QVERIFY(!shown(panel.get(), u"link"_s));
    auto *text = child<VLLabel>(panel.get(), u"statusText"_s);
    QCOMPARE(text->text(), u"<b>Открываю</b>"_s);
    QCOMPARE(text->textFormat(), Qt::PlainText);
    // Running is compared with the exact secondary ink. For done and failed it is enough that
    // green or red outweighs the other, so the shades may change without breaking the test.
    const QColor ink = text->inkColor();
    switch (VLSendStatus::State(state)) {
    case VLSendStatus::State::running:
        QCOMPARE(ink, *VLInk(VLInkLevel::secondary).resolve(false));
        break;
    case VLSendStatus::State::done:
        QVERIFY(ink.green() > ink.red());
        break;
    case VLSendStatus::State::failed:
        QVERIFY(ink.red() > ink.green());
        break;
    }
}

void TestSendPanel::buildInBackgroundAsksTheInstaller()
{
    ScriptFolder tools;
    // A shell script plays the installer: it writes its arguments to a file, one on each line, and
    // prints a short answer. The click can then be judged by what was passed on, here pin and the
    // project.
    const QString kor
        = tools.script("printf '%s\\n' \"$@\" > '" + QFile::encodeName(tools.filePath(u"args"_s)) + "'\necho ок");
    VLElsewhere::setKorBinCandidatesForTesting({ kor });
    VLSend::shared().setStatusForTesting(
        project, { u"link"_s, VLSendStatus::State::failed, u"✗ Нет сборки для Android"_s, {}, u"android"_s });
    auto panel = panelFor(project);
    auto *build = child<QAbstractButton>(panel.get(), u"buildInBackground"_s);
    QVERIFY(build && build->isVisibleTo(panel.get()));
    QCOMPARE(build->text(), u"🔨 Собрать в фоне"_s);
    QCOMPARE(build->toolTip(), u"Корвид соберёт apk/ipa под платформу и будет держать готовым"_s);
    QTest::mouseClick(build, Qt::LeftButton);
    // The status set above is failed, so running can come only from the click.
    QTRY_COMPARE(VLSend::shared().status().value(project).state, VLSendStatus::State::running);
    QCOMPARE(readFile(tools.filePath(u"args"_s)), QByteArray("pin\nlamp\n"));
    QVERIFY(!shown(panel.get(), u"buildInBackground"_s));
}

void TestSendPanel::linksWithOneLabelAreRowsOfTheirOwn()
{
    const QString first = u"https://192.168.1.5:4791/"_s, second = u"https://10.0.0.7:4791/"_s;
    // Both links have the label Витрина and differ only in address. A panel that told its rows
    // apart by label would lose one of them.
    VLSend::shared().setStatusForTesting(project,
        { u"wifi"_s, VLSendStatus::State::done, u"✓ Витрина открыта"_s,
            { { u"Витрина"_s, first }, { u"Витрина"_s, second } }, std::nullopt });
    auto panel = panelFor(project);
    const QList<QWidget *> rows = panel->findChildren<QWidget *>(u"link"_s);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(texts(panel.get(), u"linkLabel"_s), (QStringList { u"Витрина"_s, u"Витрина"_s }));
    const QStringList addresses = texts(panel.get(), u"linkAddress"_s);
    // Checked with QVERIFY so that a failure does not print the addresses, as QCOMPARE would.
    QVERIFY(addresses == (QStringList { first, second }));
    for (int i = 0; i < 2; ++i) {
        auto *qr = child<VLSendQr>(rows[i], u"qr"_s);
        QVERIFY(qr && qr->isVisibleTo(panel.get()));
        QVERIFY(qr->image() == *VLSend::qr(i == 0 ? first : second));
        QCOMPARE(qr->size(), QSize(100, 100));
    }
    auto *address = child<QLabel>(rows[0], u"linkAddress"_s);
    QVERIFY(address->textInteractionFlags() & Qt::TextSelectableByMouse);
    QCOMPARE(address->textFormat(), Qt::PlainText);
}

void TestSendPanel::copyPutsTheAddressOnTheClipboard()
{
    const QString address = u"https://192.168.1.5:4791/i/lamp.ios.1793350800.Ab12"_s;
    // Known old text, so a click that copies nothing cannot pass on what the clipboard held
    // before.
    QApplication::clipboard()->setText(u"старое"_s);
    VLSend::shared().setStatusForTesting(
        project, { u"link"_s, VLSendStatus::State::done, u"✓ ссылка"_s, { { u"Дома"_s, address } }, std::nullopt });
    auto panel = panelFor(project);
    auto *copy = child<QAbstractButton>(panel.get(), u"copyLink"_s);
    QCOMPARE(copy->text(), u"📋 Скопировать"_s);
    QCOMPARE(copy->toolTip(), u"Скопировать ссылку"_s);
    QTest::mouseClick(copy, Qt::LeftButton);
    QVERIFY(QApplication::clipboard()->text() == address);
}

void TestSendPanel::demonstrationShowsDevicesHistoryAndLink()
{
    VLSend::shared().demo(project, name);
    VLElsewhere::shared().demo(project);
    auto panel = panelFor(project);

    const QStringList names = texts(panel.get(), u"deviceName"_s);
    QCOMPARE(names, (QStringList { u"Mac Studio"_s, u"iPhone Arvid Orlin"_s, u"Pixel 9"_s, u"Mac mini (офис)"_s }));
    QWidget *mini = child(panel.get(), u"device-mini"_s);
    QCOMPARE(texts(mini, u"onlineWord"_s), QStringList { u"не в сети"_s });
    // value(0) gives an empty string if no such line exists, so the check fails cleanly where an
    // index would run past the end.
    QVERIFY(texts(mini, u"deviceDetail"_s).value(0).startsWith(u"Мак · запомнено · передавал 5 дн назад"_s));
    QVERIFY(!child<QAbstractButton>(mini, u"install"_s)->isEnabled());

    const QStringList lines = texts(panel.get(), u"historyLine"_s);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines,
        (QStringList { u"✓ 📲 iPhone Arvid Orlin · 1.1.0 · 40 мин назад"_s, u"✗ 📤 AirDrop · 3 ч назад · Отменено"_s,
            u"✓ ☁️ iCloud Drive · 26 ч назад"_s }));

    QCOMPARE(texts(panel.get(), u"statusText"_s),
        QStringList { u"✓ iPhone: открой на телефоне или наведи камеру на QR. Действует до 30.10 16:40."_s });
    QCOMPARE(texts(panel.get(), u"linkLabel"_s), QStringList { u"Дома (та же Wi-Fi)"_s });
    auto *qr = child<VLSendQr>(panel.get(), u"qr"_s);
    QVERIFY(qr && qr->isVisibleTo(panel.get()));
    // The expected code is made from the address in the store, so the demonstration link can
    // change without touching this test.
    QVERIFY(qr->image() == *VLSend::qr(VLSend::shared().status().value(project).links[0].address));
    QVERIFY(!shown(panel.get(), u"statusWorking"_s));
}

void TestSendPanel::safetyNoteIsTertiary()
{
    auto panel = panelFor(project);
    auto *note = child<VLLabel>(panel.get(), u"safetyNote"_s);
    QVERIFY(note->text().startsWith(u"🔒 Только свои устройства и вход владельца (Touch ID / пароль)."_s));
    QVERIFY(note->wordWrap());
    QCOMPARE(note->inkColor(), *VLInk(VLInkLevel::tertiary).resolve(false));
    // With no records the whole history section is absent, not merely empty.
    QVERIFY(!shown(panel.get(), u"history"_s));
}

QTEST_MAIN(TestSendPanel)
#include "tst_sendpanel.moc"
