#include "platform/PlatformWindows.h"
#include "platform/SharingService.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// The AirDrop service comes from the factory the program installs at start-up.
class TestSharingService : public QObject
{
    Q_OBJECT
private slots:
    void noServiceUntilTheProgramInstallsOne();
    void testFactoryGoesOverTheInstalledOne();
    void standInWindowReportsACancelledSend_data();
    void standInWindowReportsACancelledSend();
    void headlessPlatformRefuses();
};

namespace {

// Platforms whose windows nobody sees.
bool headless()
{
    return QGuiApplication::platformName() == QLatin1String("offscreen")
        || QGuiApplication::platformName() == QLatin1String("minimal");
}

// Searches anew on each call, so callers hold no pointer to a window that may be gone. Null also
// tells that the window has closed, as a hidden one does not count.
QWidget *standIn()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("airdropStandIn") && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// Serves only to be recognised by type: qobject_cast needs the Q_OBJECT here to tell it from the
// installed service.
class Marked final : public SharingService
{
    Q_OBJECT
public:
    bool canPerform(const QList<QUrl> &) const override { return true; }
    void perform(const QList<QUrl> &) override { }
};

} // namespace

void TestSharingService::noServiceUntilTheProgramInstallsOne()
{
    QVERIFY(!SharingService::airDrop());
    PlatformWindows::install();
    QVERIFY(SharingService::airDrop());
}

void TestSharingService::testFactoryGoesOverTheInstalledOne()
{
    PlatformWindows::install();
    SharingService::setFactoryForTesting([] { return std::make_unique<Marked>(); });
    QVERIFY(qobject_cast<Marked *>(SharingService::airDrop().get()));
    // An empty factory takes the test one away, and the installed one is used again.
    SharingService::setFactoryForTesting({});
    auto real = SharingService::airDrop();
    QVERIFY(real);
    QVERIFY(!qobject_cast<Marked *>(real.get()));
}

void TestSharingService::standInWindowReportsACancelledSend_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel button") << false;
    QTest::newRow("Esc") << true;
}

// Cancel, or Esc as in every dialog, closes the window and reports a cancelled send.
void TestSharingService::standInWindowReportsACancelledSend()
{
    QFETCH(bool, escape);
    if (headless())
        QSKIP("The stand-in's window needs a display a person could see: run on one (the desktop run).");
    PlatformWindows::install();
    auto service = SharingService::airDrop();
    QVERIFY(service);
    const QList<QUrl> items { QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")),
        QUrl::fromLocalFile(QStringLiteral("/tmp/b.png")) };
    QVERIFY(service->canPerform(items));
    // Connected before perform(), so a failure reported at once is not lost.
    QSignalSpy failed(service.get(), &SharingService::didFail);
    service->perform(items);
    QTRY_VERIFY(standIn());
    auto *list = standIn()->findChild<QListWidget *>();
    QVERIFY(list);
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(1)->text(), QStringLiteral("/tmp/b.png"));
    if (escape) {
        // The key is sent to the list, not the dialog, so Esc must work with the focus on a child.
        // The window has to be active first.
        QVERIFY(QTest::qWaitForWindowActive(standIn()));
        QTest::keyClick(list, Qt::Key_Escape);
    } else {
        QTest::mouseClick(standIn()->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    }
    // Compared at once, so the failure must be reported while the key or click is handled, and
    // just once. The closing of the window is awaited separately below.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().at(0).value<QList<QUrl>>(), items);
    QCOMPARE(failed.first().at(1).toInt(), SharingService::cancelledCode);
    QCOMPARE(failed.first().at(2).toString(), SharingService::cocoaErrorDomain());
    QTRY_VERIFY(!standIn());
}

// Where nobody can see the stand-in's window (the offscreen or minimal platform), it could never be
// answered: the stand-in refuses there, as the system does without AirDrop, and opens no window.
void TestSharingService::headlessPlatformRefuses()
{
    if (!headless())
        QSKIP("Runs on the offscreen and minimal platforms.");
    PlatformWindows::install();
    auto service = SharingService::airDrop();
    QVERIFY(service);
    // canPerform() says no even for a plain local file, so the refusal comes from the platform and
    // not from the items.
    QVERIFY(!service->canPerform({ QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")) }));
    QVERIFY(!standIn());
}

QTEST_MAIN(TestSharingService)
#include "tst_sharingservice.moc"
