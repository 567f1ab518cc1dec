/*
 * Exercises the gear over a view and the panel it opens, with the process-wide Look::shared() as
 * the state that every case changes and reads back. init() gives each case a default look, no undo
 * point and no look file, so what a case finds there is its own doing. Cases about pop-ups and
 * dialogs send real window clicks through openPanel() and clickThrough(). The undo cases instead
 * mark an undo point, build a VLLookPanel directly and change the look afterwards, in that order.
 * Pictures go to a "shots" folder under VL_BUILD_DIR, or under the current directory when that is
 * unset.
 */
#include "Velmora/core/Strings.h"
#include "Velmora/look/EnvironmentLook.h"
#include "Velmora/look/Look.h"
#include "Velmora/ui/Background.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/LookGear.h"
#include "Velmora/ui/LookSettings.h"
#include "Velmora/ui/LookSettingsColour.h"
#include "Velmora/ui/LookSettingsImage.h"
#include "Velmora/ui/SymbolIcons.h"
#include "Velmora/ui/ToggleRow.h"
#include "support/FakeSystemLook.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

// The look gear and its panel: the undo point taken at each opening, the undo button that shows
// after a change and restores the look, the shared look file written only while the look is shared,
// the gear's place over a view, and pictures of the open panel.
class TestLookGear : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void gearOpensThePanel();
    void undoAfterAChange();
    void undoWritesFileOnlyWhenTogether_data();
    void undoWritesFileOnlyWhenTogether();
    void nearlyEqualLookHidesUndo();
    void changeFromElsewhereShowsUndo();
    void gearSitsInTheCorner();
    void ownColourFromThePanel_data();
    void ownColourFromThePanel();
    void pictureFileFromThePanel();
    void panelClosesOnPressElsewhereAndEsc();
    void panelTakesTheWholeLook();
    void shots_data();
    void shots();

private:
    // Handed over by address in initTestCase() and used for the whole run, so it has to live as
    // long as the test object and not just as long as one case.
    FakeSystemLook m_system;
};

namespace {

// Finds the button by object name, and gives null when the panel has none. Callers mostly ask
// isVisibleTo(panel) because their panel is never shown, and isVisible() would then be false
// whatever the button's own state.
QPushButton *undoButton(QWidget &panel)
{
    return panel.findChild<QPushButton *>(QStringLiteral("lookUndo"));
}

// A click as the window system delivers it: through the widget's window, where a pop-up that
// the press lands outside of hears of it.
void clickThrough(QWidget *widget, QPoint at = {})
{
    // The native window handle exists only once the window has been created, so the widget's
    // window must be shown before this is called. A failed check here leaves only this helper; the
    // calling case runs on, marked as failed.
    QWidget *window = widget->window();
    QVERIFY(window->windowHandle());
    // A default QPoint stands for the centre. QPoint(0, 0) is null as well, so the top left pixel
    // cannot be asked for.
    const QPoint local = at.isNull() ? widget->rect().center() : at;
    // The click goes to whatever lies under the point in the window. A widget scrolled out of
    // sight would not get it, which is why callers bring it into view with ensureWidgetVisible()
    // first.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, local));
}

// Opens the gear's panel over a view and shows the colour tab in it, as a person does.
QWidget *openPanel(VLLookGear *gear, const QString &tab)
{
    // The gear gets its click directly as a widget; only the clicks inside the popover go through
    // a window.
    QTest::mouseClick(gear, Qt::LeftButton);
    QWidget *popover = gear->popover();
    // Failure is told by a null result, since QVERIFY returns without a value and cannot stand in
    // a function that returns a pointer. Callers check the result.
    if (!popover || !QTest::qWaitForWindowExposed(popover))
        return nullptr;
    // The tab buttons are named by their key: "color" looks for "lookTab.color". An unknown key
    // gives null.
    auto *segment = popover->findChild<QAbstractButton *>(QStringLiteral("lookTab.") + tab);
    if (!segment)
        return nullptr;
    clickThrough(segment);
    return popover;
}

// Gives the first visible top-level window of the wanted dialog type. Hidden ones are passed over,
// and null means none is up yet, so the call can be polled with QTRY_VERIFY.
template<typename Dialog> Dialog *openDialog()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<Dialog *>(window); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

void TestLookGear::initTestCase()
{
    // The fake is filled in before it is installed as the source, and both come before the first
    // widget is built.
    m_system.setReduceMotion(true);
    SystemLookSource::setForTesting(&m_system);
    VLSymbolIcons::setThemeIconsEnabled(false);
}

void TestLookGear::init()
{
    VL::setLanguage(QStringLiteral("en"));
    // Sharing comes back on before the reset, because the "own look" row turns it off in the same
    // shared object.
    Look::shared().setTogether(true);
    Look::shared().reset();
    // Cleared by its own call, so that an undo point found after a click on the gear can only have
    // been taken by that click.
    Look::shared().setUndoChoice(std::nullopt);
    // Removed last, so that a file written by the calls above would go too. The path is optional,
    // and without one there is nothing to delete.
    if (const auto path = VLEnvironmentLook::path())
        QFile::remove(*path);
}

void TestLookGear::cleanup()
{
    // QtTest runs this after a failed case as well, so a case that stopped halfway does not pass
    // its look on to the next.
    Look::shared().setTogether(true);
    Look::shared().reset();
}

void TestLookGear::gearOpensThePanel()
{
    QWidget view;
    view.resize(500, 400);
    VLLookGear *gear = vlLookGear(&view);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(gear->toolTip(), QStringLiteral("Appearance of the whole environment"));
    QCOMPARE(gear->accessibleName(), gear->toolTip());
    // The popover exists only while it is open: null before the first click, and null again once
    // it has been closed.
    QVERIFY(!gear->popover());
    // Changed after the gear was made and before it is clicked. The undo point must hold "ocean",
    // which proves it is taken at the opening and not when the gear is created.
    Look::shared().setStyle(QStringLiteral("ocean"));
    QTest::mouseClick(gear, Qt::LeftButton);
    QVERIFY(gear->popover());
    QVERIFY(gear->popover()->isVisible());
    QCOMPARE(gear->popover()->size(), QSize(400, 620));
    QVERIFY(Look::shared().undoChoice());
    QVERIFY(*Look::shared().undoChoice() == Look::shared().snapshotChoice());
    auto *panel = gear->popover()->findChild<VLLookPanel *>();
    QVERIFY(panel);
    QCOMPARE(panel->findChild<VLLabel *>(QStringLiteral("lookPanelTitle"))->text(), QStringLiteral("Appearance"));
    QVERIFY(panel->settings()->isCompact());
    QVERIFY(panel->settings()->hasPreview());
    QCOMPARE(panel->settings()->tab(), QStringLiteral("themes"));
    // Each opening starts without the undo button.
    QVERIFY(!undoButton(*panel)->isVisibleTo(panel));
    // The settings scroll inside the fixed panel.
    QVERIFY(panel->findChild<QScrollArea *>(QStringLiteral("lookPanelScroll")));
    gear->popover()->close();
    // The popover may go away only on a later turn of the event loop, so its end is polled for.
    QTRY_VERIFY(!gear->popover());
}

void TestLookGear::undoAfterAChange()
{
    // The undo point is set on a look that already differs from the default. Undo must come back
    // to scale 1.1 and "mint", which a plain reset would not give.
    Look::shared().setTextScale(1.1);
    Look::shared().setStyle(QStringLiteral("mint"));
    Look::shared().markUndo();
    const VLLookChoice before = Look::shared().snapshotChoice();
    VLLookPanel panel;
    QVERIFY(!undoButton(panel)->isVisibleTo(&panel));
    // A change made in the panel.
    panel.settings()->setTab(QStringLiteral("color"));
    auto *glass = panel.findChild<VLLookSlider *>(QStringLiteral("lookGlass"));
    glass->setValue(glass->maximum() / 2);
    // A second change, made outside the panel. One click on undo takes back both, glass to 0.0 and
    // density to 1.0, because the whole look is restored and not just the last step.
    Look::shared().setDensity(1.2);
    QVERIFY(undoButton(panel)->isVisibleTo(&panel));
    QCOMPARE(undoButton(panel)->text(), QStringLiteral("Undo"));
    undoButton(panel)->click();
    QVERIFY(Look::shared().snapshotChoice() == before);
    QCOMPARE(Look::shared().density(), 1.0);
    QCOMPARE(Look::shared().glass(), 0.0);
    QVERIFY(!undoButton(panel)->isVisibleTo(&panel));
    // The undo point stays: the next change shows the button again.
    QVERIFY(Look::shared().undoChoice());
    // Marking is not repeated here, so the button must be comparing with the same point as before
    // the undo.
    Look::shared().setContrast(0.4);
    QVERIFY(undoButton(panel)->isVisibleTo(&panel));
}

void TestLookGear::undoWritesFileOnlyWhenTogether_data()
{
    // Both rows restore "rose" in memory; they differ only in whether the look file appears.
    QTest::addColumn<bool>("together");
    QTest::newRow("together") << true;
    QTest::newRow("own look") << false;
}

void TestLookGear::undoWritesFileOnlyWhenTogether()
{
    QFETCH(bool, together);
    Look::shared().setTogether(together);
    Look::shared().setStyle(QStringLiteral("rose"));
    Look::shared().markUndo();
    const VLLookChoice before = Look::shared().snapshotChoice();
    Look::shared().setStyle(QStringLiteral("gold"));
    const auto path = VLEnvironmentLook::path();
    QVERIFY(path);
    // Deleted after both style changes, so that a file found at the end cannot be left over from
    // them.
    QFile::remove(*path);
    VLLookPanel panel;
    undoButton(panel)->click();
    QCOMPARE(Look::shared().style(), QStringLiteral("rose"));
    if (together) {
        const auto written = VLEnvironmentLook::read();
        QVERIFY(written);
        // The whole choice is compared and not only the style, so the file must hold the restored
        // look in full.
        QVERIFY(*written == before);
    } else {
        QVERIFY(!QFile::exists(*path));
    }
}

void TestLookGear::nearlyEqualLookHidesUndo()
{
    Look::shared().markUndo();
    VLLookPanel panel;
    // A hue 0.0004 away from the undo point still counts as the same look. The next step puts it
    // 0.0104 away, which counts as a change, so the limit lies between the two.
    Look::shared().setHue(Look::shared().hue() + 0.0004);
    QVERIFY(!undoButton(panel)->isVisibleTo(&panel));
    Look::shared().setHue(Look::shared().hue() + 0.01);
    QVERIFY(undoButton(panel)->isVisibleTo(&panel));
}

void TestLookGear::changeFromElsewhereShowsUndo()
{
    Look::shared().markUndo();
    VLLookPanel panel;
    // Another app's look arriving through the shared file changes the look the same way.
    VLLookChoice other = Look::shared().snapshotChoice();
    other.style = QStringLiteral("ember");
    // The panel was built before this call, so the button can appear only if the panel listens to
    // changes of the shared look.
    Look::shared().use(other);
    QVERIFY(undoButton(panel)->isVisibleTo(&panel));
}

void TestLookGear::gearSitsInTheCorner()
{
    QWidget view;
    auto *column = new QVBoxLayout(&view);
    column->addWidget(new QPushButton(QStringLiteral("content")));
    view.resize(320, 200);
    // Measured before the gear is added. The same hint afterwards shows that the gear lies over
    // the content and takes no room in the layout.
    const QSize hint = view.sizeHint();
    VLLookGear *gear = vlLookGear(&view);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.sizeHint(), hint);
    // The gear is 30 pixels square and keeps 10 from the top and right edges: x is 280 in a view
    // 320 wide.
    QCOMPARE(gear->geometry(), QRect(320 - 10 - 30, 10, 30, 30));
    view.resize(400, 260);
    // At 400 wide x becomes 360. It is compared straight after the resize, so the gear has to move
    // with the resize itself and not some time later.
    QCOMPARE(gear->geometry(), QRect(400 - 10 - 30, 10, 30, 30));
}

void TestLookGear::ownColourFromThePanel_data()
{
    // Runs over the same four language and theme rows as the pictures, because this case saves a
    // picture for each of them too.
    shots_data();
}

void TestLookGear::ownColourFromThePanel()
{
    QFETCH(QString, language);
    QFETCH(bool, dark);
    VL::setLanguage(language);
    Look::shared().setTheme(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    QWidget view;
    view.resize(500, 400);
    VLLookGear *gear = vlLookGear(&view);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Held in a QPointer because a press may close and delete the popover. The pointer then turns
    // null and the later checks can tell.
    const QPointer<QWidget> popover = openPanel(gear, QStringLiteral("color"));
    QVERIFY(popover);
    auto *well = popover->findChild<VLColorWell *>(QStringLiteral("lookOwn.accent"));
    QVERIFY(well);
    popover->findChild<QScrollArea *>(QStringLiteral("lookPanelScroll"))->ensureWidgetVisible(well);
    clickThrough(well);
    QPointer<QColorDialog> chooser;
    // The chooser is looked for among all top-level windows and may come up after the click has
    // returned, so it is polled for.
    QTRY_VERIFY((chooser = openDialog<QColorDialog>()));
    QVERIFY(QTest::qWaitForWindowExposed(chooser));
    // The person works in the chooser: a press in it leaves the panel and the chooser up.
    clickThrough(chooser, QPoint(chooser->width() / 2, 8));
    QVERIFY(chooser);
    QVERIFY(popover);
    // The panel and the chooser side by side, as they stand on the screen.
    const QPixmap panelPicture = popover->grab();
    const QPixmap chooserPicture = chooser->grab();
    // Wide enough for both pictures with a gap of 10, and as high as the taller one. What the
    // shorter one leaves free stays transparent.
    QImage both(panelPicture.width() + chooserPicture.width() + 10,
        std::max(panelPicture.height(), chooserPicture.height()), QImage::Format_ARGB32_Premultiplied);
    both.fill(Qt::transparent);
    {
        // The painter sits in its own block so that it has finished with the image before the
        // image is saved.
        QPainter p(&both);
        p.drawPixmap(0, 0, panelPicture);
        p.drawPixmap(panelPicture.width() + 10, 0, chooserPicture);
    }
    const QByteArray build = qgetenv("VL_BUILD_DIR");
    const QString folder = (build.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(build)) + u"/shots";
    // mkpath() also succeeds when the folder is already there, so the rows can share it.
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(
        both.save(folder + QStringLiteral("/lookpanel-chooser-%1-%2.png").arg(language, dark ? u"dark" : u"light")));
    chooser->setCurrentColor(QColor(0x12, 0xAB, 0x34));
    chooser->accept();
    // The colour set as three bytes must come back as a hash sign and upper case hex digits.
    QCOMPARE(Look::shared().ownAccent(), std::optional<QString>(QStringLiteral("#12AB34")));
    QVERIFY(popover);
    QVERIFY(popover->isVisible());
    QCOMPARE(well->color(), QColor(0x12, 0xAB, 0x34));
    popover->close();
}

void TestLookGear::pictureFileFromThePanel()
{
    // From here on the shared look file is one under the home folder. The path is put back in the
    // last line of the case.
    VLEnvironmentLook::setPath(QDir::home().filePath(QStringLiteral(".config/orlin/look.json")));
    const QString picture = QDir::home().filePath(QStringLiteral("sea.png"));
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(QColor(20, 110, 190));
    QVERIFY(image.save(picture));

    QWidget view;
    view.resize(500, 400);
    VLLookGear *gear = vlLookGear(&view);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QPointer<QWidget> popover = openPanel(gear, QStringLiteral("image"));
    QVERIFY(popover);
    auto *tab = popover->findChild<VLLookImageTab *>();
    QVERIFY(tab);
    // The spy is in place before anything is clicked, so an early signal is counted as well.
    QSignalSpy added(tab, &VLLookImageTab::finished);
    auto *pick = popover->findChild<QPushButton *>(QStringLiteral("lookImagePick"));
    popover->findChild<QScrollArea *>(QStringLiteral("lookPanelScroll"))->ensureWidgetVisible(pick);
    // The file dialog runs its own loop: the person picks the file in it from inside that loop.
    bool picked = false;
    QTimer chooser;
    chooser.setInterval(20);
    connect(&chooser, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || picked)
            return;
        // Set before the dialog is touched. The lines below may let events run, and a further tick
        // of the 20 ms timer must then do nothing.
        picked = true;
        clickThrough(dialog, QPoint(dialog->width() / 2, 8));
        // The path typed into the name field, then Open.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        // Only Qt's own dialog has a field of this name; a native one would stop here. The check
        // leaves only the lambda, not the case.
        QVERIFY(name);
        name->setText(picture);
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog *>(dialog)->accept();
    });
    // Started before the click, because the click does not return until the dialog's loop has
    // ended.
    chooser.start();
    clickThrough(pick);
    QTRY_VERIFY(picked);
    // The signal may have come already. wait() would then look for another one and time out, so
    // the count is asked first.
    QVERIFY(added.count() == 1 || added.wait());
    QVERIFY(Look::shared().image());
    QVERIFY(popover);
    QVERIFY(popover->isVisible());
    popover->close();
    VLEnvironmentLook::resetPathForTesting();
}

void TestLookGear::panelClosesOnPressElsewhereAndEsc()
{
    QWidget view;
    view.resize(500, 400);
    VLLookGear *gear = vlLookGear(&view);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTest::mouseClick(gear, Qt::LeftButton);
    QPointer<QWidget> popover = gear->popover();
    QVERIFY(QTest::qWaitForWindowExposed(popover));
    // A press inside the panel keeps it.
    clickThrough(popover, QPoint(200, 30));
    QVERIFY(popover && popover->isVisible());
    // A press on the window beneath closes it.
    clickThrough(&view, QPoint(20, 380));
    QTRY_VERIFY(!popover);

    // The second round also shows that the gear opens a new popover after the first one has gone.
    QTest::mouseClick(gear, Qt::LeftButton);
    popover = gear->popover();
    QVERIFY(QTest::qWaitForWindowExposed(popover));
    QTest::keyClick(popover->findChild<VLLookPanel *>(), Qt::Key_Escape);
    QTRY_VERIFY(!popover);
}

void TestLookGear::panelTakesTheWholeLook()
{
    // Font and scale are set before the panel is built, so these checks cover what it takes on
    // when it is created.
    Look::shared().setFontID(QStringLiteral("serif"));
    Look::shared().setTextScale(1.4);
    QWidget host;
    // The scheme is fixed on the parent, so the colours expected below are the ones for
    // resolve(false), whatever the desktop uses.
    VLEnvironment::setColorScheme(&host, Look::ColorScheme::Light);
    auto *panel = new VLLookPanel(&host);
    // The look's font with its design and text scale, and its tint for sliders and selections.
    QCOMPARE(panel->font(), Look::shared().font(13));
    QCOMPARE(panel->palette().color(QPalette::Highlight), Look::fillColor().resolve(false));
    panel->settings()->setTab(QStringLiteral("color"));
    auto *glass = panel->findChild<VLLookSlider *>(QStringLiteral("lookGlass"));
    QCOMPARE(glass->palette().color(QPalette::Highlight), Look::fillColor().resolve(false));
    // The together switch's title is no smaller than the subtitle under it.
    auto *together = panel->findChild<VLToggleRow *>(QStringLiteral("lookTogether"));
    QVERIFY(together);
    // QFontInfo gives the pixel size really used. QFont::pixelSize() would be -1 for a font set in
    // points.
    QVERIFY(QFontInfo(together->titleLabel()->font()).pixelSize()
        >= QFontInfo(together->subtitleLabel()->font()).pixelSize());
}

void TestLookGear::shots_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    // Gives en-light, en-dark, ru-light and ru-dark.
    for (const char *language : { "en", "ru" }) {
        for (const bool dark : { false, true })
            QTest::addRow("%s-%s", language, dark ? "dark" : "light") << QString::fromLatin1(language) << dark;
    }
}

void TestLookGear::shots()
{
    QFETCH(QString, language);
    QFETCH(bool, dark);
    VL::setLanguage(language);
    Look::shared().setTheme(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    // The undo point comes before the change to "ocean". The other way round the look would equal
    // the point and the panel's picture would lack the undo button.
    Look::shared().markUndo();
    Look::shared().setStyle(QStringLiteral("ocean"));

    const QByteArray build = qgetenv("VL_BUILD_DIR");
    const QString folder = (build.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(build)) + u"/shots";
    QVERIFY(QDir().mkpath(folder));

    // The gear over a window's content.
    QWidget window;
    VLEnvironment::setColorScheme(&window, dark ? Look::ColorScheme::Dark : Look::ColorScheme::Light);
    auto *stack = new QVBoxLayout(&window);
    // Without margins the background reaches the window's edges and so lies under the gear as
    // well.
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(new VLBackground);
    window.resize(200, 80);
    vlLookGear(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(
        window.grab().save(folder + QStringLiteral("/lookgear-%1-%2.png").arg(language, dark ? u"dark" : u"light")));

    // The panel at the popover's size, the undo button on show.
    VLLookPanel panel;
    panel.resize(400, 620);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // This panel is really shown, so plain isVisible() holds here.
    QVERIFY(undoButton(panel)->isVisible());
    // Nothing in the panel is wider than the panel.
    QVERIFY(panel.settings()->width() <= 400 - 28);
    QVERIFY(
        panel.grab().save(folder + QStringLiteral("/lookpanel-%1-%2.png").arg(language, dark ? u"dark" : u"light")));
}

QTEST_MAIN(TestLookGear)
#include "tst_lookgear.moc"
