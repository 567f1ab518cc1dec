/*
 * Clicks VLSendButton and checks the button, the panel it opens and the state behind both. A click
 * does not open a panel privately: it puts the button's key, the project or else the name, into
 * VLElsewhere's open set, and the buttons with that key follow. Opening with a project also starts
 * a refresh in VLElsewhere and VLSend. Both are shared by the process, so a case must wait for
 * this work before its home is taken away.
 */
#include "Velmora/devices/views/SendButton.h"

#include "Velmora/devices/views/SendPanel.h"
#include "Velmora/devices/views/SendPieces.h"
#include "platform/Home.h"
#include "tests/devicesui/SendViews.h"

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;
using namespace SendViews;
using Kind = VLDevice::Kind;

namespace {

const QString project = u"lamp"_s;
const QString name = u"Лампа"_s;

std::unique_ptr<VLSendButton> buttonFor(const std::optional<QString> &forProject)
{
    auto button = std::make_unique<VLSendButton>(forProject, name, std::nullopt, std::nullopt, u"test"_s);
    button->show();
    return button;
}

QString chevron(const VLSendButton &button)
{
    // Names a direction only if exactly one arrow is visible. With both or neither the two answers
    // are equal and the result is empty, which fails a comparison with either name.
    const bool up = shown(&button, u"chevronUp"_s);
    return up == shown(&button, u"chevronDown"_s) ? QString() : up ? u"chevron.up"_s : u"chevron.down"_s;
}

} // namespace

class TestSendButton : public QObject
{
    Q_OBJECT

private slots:
    // The cases compare refreshesStarted() with plain 0 and 1 and the open set with exact
    // contents, so each must begin with nothing left from the one before.
    void init() { m_home = std::make_unique<SendViewsHome>(); }
    void cleanup()
    {
        // A refresh started by opening ends before the next case's home.
        QTRY_VERIFY_WITH_TIMEOUT(!VLElsewhere::shared().loading(), 15000);
        QVERIFY(finishBackgroundWork(&VLSend::shared()));
        m_home.reset();
    }

    void labelAndTooltip();
    void runningCountsOnlyTheProjectsRunningJobs();
    void openingRefreshesBothAndClosingOnlyCloses();
    void withoutProjectOpensUnderTheNameWithoutRefresh();
    void twoButtonsShareOpenAndClose();
    void installElsewherePassesTheProjectFolder();

private:
    std::unique_ptr<SendViewsHome> m_home;
};

void TestSendButton::labelAndTooltip()
{
    auto button = buttonFor(project);
    QCOMPARE(texts(button.get(), u"sendTitle"_s), QStringList { u"📲 Отправить / Установить"_s });
    QCOMPARE(button->button()->toolTip(),
        u"На свои Маки, iPhone и Android, по AirDrop, ссылкой/QR, через iCloud Drive или Wi-Fi"_s);
    QCOMPARE(chevron(*button), u"chevron.down"_s);
    QVERIFY(!button->panel());
    QVERIFY(!shown(button.get(), u"sendWorking"_s));
    QVERIFY(!shown(button.get(), u"sendCount"_s));
}

void TestSendButton::runningCountsOnlyTheProjectsRunningJobs()
{
    auto button = buttonFor(project);
    VLElsewhere &el = VLElsewhere::shared();
    const VLInstallJob running { VLInstallJob::State::running, {}, {} };
    el.setJobForTesting(u"lamp|a"_s, running);
    el.setJobForTesting(u"lamp|b"_s, running);
    // Another project whose name begins with the same letters.
    el.setJobForTesting(u"lampion|c"_s, running);
    el.setJobForTesting(u"lamp|d"_s, { VLInstallJob::State::done, {}, u"✓"_s });
    el.setJobForTesting(u"lamp|e"_s, { VLInstallJob::State::failed, {}, u"✗"_s });
    // A job's key is the project, a bar and a further part. Of the five jobs, a and b count; c
    // belongs to lampion, which a bare prefix test would take in, and d and e have ended.
    QCOMPARE(button->running(), 2);
    QVERIFY(shown(button.get(), u"sendWorking"_s));
    QCOMPARE(texts(button.get(), u"sendCount"_s), QStringList { u"2"_s });

    el.setJobForTesting(u"lamp|a"_s, { VLInstallJob::State::done, {}, {} });
    el.setJobForTesting(u"lamp|b"_s, { VLInstallJob::State::failed, {}, {} });
    // At zero the count disappears altogether instead of reading 0.
    QCOMPARE(button->running(), 0);
    QVERIFY(!shown(button.get(), u"sendWorking"_s));
    QVERIFY(!shown(button.get(), u"sendCount"_s));
}

void TestSendButton::openingRefreshesBothAndClosingOnlyCloses()
{
    auto button = buttonFor(project);
    VLElsewhere &el = VLElsewhere::shared();
    QTest::mouseClick(button->button(), Qt::LeftButton);
    QVERIFY(el.open().contains(project));
    QVERIFY(button->isOpen());
    QVERIFY(el.loading());
    QCOMPARE(VLSend::shared().refreshesStarted(), 1);
    // isVisibleTo() looks only at the chain from the panel up to the button, whatever the state of
    // the window around it.
    QVERIFY(button->panel() && button->panel()->isVisibleTo(button.get()));
    // The panel sits right below the button.
    auto *column = qobject_cast<QVBoxLayout *>(button->layout());
    QCOMPARE(column->indexOf(button->button()), 0);
    QCOMPARE(column->indexOf(button->panel()), 1);
    QCOMPARE(chevron(*button), u"chevron.up"_s);

    // The opening refresh must be over before the closing click. Only then does loading() being
    // false afterwards show that closing started nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!el.loading(), 15000);
    QTest::mouseClick(button->button(), Qt::LeftButton);
    QVERIFY(!el.open().contains(project));
    QVERIFY(!button->panel());
    QVERIFY(!el.loading());
    QCOMPARE(VLSend::shared().refreshesStarted(), 1);
    QCOMPARE(chevron(*button), u"chevron.down"_s);
}

void TestSendButton::withoutProjectOpensUnderTheNameWithoutRefresh()
{
    auto button = buttonFor(std::nullopt);
    // Without a project the name serves as the key, for the button, the open set and the panel
    // alike.
    QCOMPARE(button->key(), name);
    QTest::mouseClick(button->button(), Qt::LeftButton);
    QCOMPARE(VLElsewhere::shared().open(), QSet<QString> { name });
    QVERIFY(!VLElsewhere::shared().loading());
    QCOMPARE(VLSend::shared().refreshesStarted(), 0);
    QVERIFY(button->panel());
    QCOMPARE(button->panel()->key(), name);
    QVERIFY(shown(button->panel(), u"noProject"_s));
}

void TestSendButton::twoButtonsShareOpenAndClose()
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *first = new VLSendButton(project, name, std::nullopt, std::nullopt, u"one"_s);
    auto *second = new VLSendButton(project, name, std::nullopt, std::nullopt, u"two"_s);
    auto *other = new VLSendButton(u"other"_s, u"Другое"_s, std::nullopt, std::nullopt, u"three"_s);
    // Adding to the layout of a window makes the window the parent, so it deletes the three
    // buttons at the end of the case.
    column->addWidget(first);
    column->addWidget(second);
    column->addWidget(other);
    window.show();

    // first and second have the same key, so one click gives both a panel, and the later click on
    // second closes both. other has its own key and stays shut.
    QTest::mouseClick(first->button(), Qt::LeftButton);
    QVERIFY(first->panel() && second->panel());
    QVERIFY(!other->panel());
    QCOMPARE(chevron(*second), u"chevron.up"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!VLElsewhere::shared().loading(), 15000);

    QTest::mouseClick(second->button(), Qt::LeftButton);
    QVERIFY(!first->panel() && !second->panel());
    QCOMPARE(chevron(*first), u"chevron.down"_s);
    QVERIFY(VLElsewhere::shared().open().isEmpty());
}

void TestSendButton::installElsewherePassesTheProjectFolder()
{
    VLInstallElsewhereButton button(project, name, u"test"_s);
    VLSendButton *send = button.sendButton();
    QCOMPARE(send->project(), std::optional<QString>(project));
    // The folder is worked out from the project's name under the account's home; no caller passes
    // it in.
    QCOMPARE(send->projectPath(), std::optional<QString>(Home::account() + u"/Projects/lamp"_s));
    QVERIFY(!send->appPath());
    QCOMPARE(send->key(), project);
}

QTEST_MAIN(TestSendButton)
#include "tst_sendbutton.moc"
