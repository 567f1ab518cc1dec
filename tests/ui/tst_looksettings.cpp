/*
 * Drives the settings screen with clicks and keys and checks two things side by side: the shared
 * look in memory and the look file on disk. init() removes the file and the saved looks, so a file
 * found later was written during the case. The main rule tested is that a person's change on the
 * screen is written to the file, while a change through Look's setters or taken in from the file
 * is not. Preset tiles and label texts are also checked directly, without a screen. Controls are
 * found by object name, so those names are part of what the cases depend on.
 */
#include "Velmora/core/Strings.h"
#include "Velmora/look/EnvironmentLook.h"
#include "Velmora/look/Look.h"
#include "Velmora/look/LookImages.h"
#include "Velmora/look/LookMine.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/LookSettings.h"
#include "Velmora/ui/LookSettingsColour.h"
#include "Velmora/ui/LookSettingsThemes.h"
#include "Velmora/ui/Segmented.h"
#include "Velmora/ui/ToggleRow.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// The look settings screen: its frame, saved looks, the write-back of the person's changes, the
// themes tab and the colour tab.
class TestLookSettings : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void opensOnTheGivenTab_data();
    void opensOnTheGivenTab();
    void mineRowOnlyOnThemesWhileEmpty();
    void namingSurvivesTabSwitches();
    void sameNameReplacesAndMovesFirst();
    void chipAppliesAndDeletes();
    void resetShownOnlyWhenNotDefault();

    void userChangesAreWritten_data();
    void userChangesAreWritten();
    void programmaticAndFileChangesAreNotWritten();
    void sliderDragIsWrittenOnEveryMove();

    void tileHeight_data();
    void tileHeight();
    void tileGlassFloor_data();
    void tileGlassFloor();
    void tileThumbnail();
    void tileDarkness_data();
    void tileDarkness();
    void tileClickAppliesAndMarks();
    void chipPicksSetOnly();

    void swatches_data();
    void swatches();
    void swatchKeepsHue();
    void ownColourStoredUpperCase();
    void contrastText_data();
    void contrastText();
    void contrastShift();
    void percentLabels_data();
    void percentLabels();
    void themePicker();

private:
    // The raw bytes, or nothing while there is no file. Cases compare them to show that an action
    // left the file exactly as it was.
    std::optional<QByteArray> file() const { return VLEnvironmentLook::data(); }
};

namespace {

// Null when no button has this name; callers pass the full name with its "lookTab." prefix.
QAbstractButton *segment(VLLookSettings &screen, const QString &name)
{
    return screen.findChild<QAbstractButton *>(name);
}

// The smallest preset the tile cases need. Only name, style and density are set, and a case fills
// in the one further field it is about.
VLPreset tuned(std::optional<double> density)
{
    VLPreset p;
    p.name = QStringLiteral("T");
    p.style = QStringLiteral("ocean");
    p.density = density;
    return p;
}

} // namespace

void TestLookSettings::init()
{
    VL::setLanguage(QStringLiteral("en"));
    Look::shared().setTogether(true);
    Look::shared().reset();
    // Saved looks are taken off one by one by name, so chip lists and counts start from nothing.
    for (const VLMyLook &mine : Look::shared().mine())
        Look::shared().removeMine(mine.name);
    if (const auto path = VLEnvironmentLook::path())
        QFile::remove(*path);
}

void TestLookSettings::cleanup()
{
    Look::shared().setTogether(true);
    Look::shared().reset();
    // The menu and the colour dialog are windows of their own. One still open would stay in the
    // way of the next case.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMenu *>(w) || qobject_cast<QColorDialog *>(w))
            w->close();
    }
}

void TestLookSettings::opensOnTheGivenTab_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("checked");
    QTest::newRow("themes") << QStringLiteral("themes") << QStringLiteral("lookThemesTab") << QStringLiteral("themes");
    QTest::newRow("color") << QStringLiteral("color") << QStringLiteral("lookColorTab") << QStringLiteral("color");
    // An unknown key falls back to the themes tab, but no segment is marked. The empty string is
    // what an unset selection gives as text.
    QTest::newRow("unknown") << QStringLiteral("nope") << QStringLiteral("lookThemesTab") << QString();
}

void TestLookSettings::opensOnTheGivenTab()
{
    QFETCH(QString, tab);
    QFETCH(QString, shown);
    QFETCH(QString, checked);
    VLLookSettings screen(false, true, tab);
    screen.show();
    QCOMPARE(screen.currentTab()->objectName(), shown);
    auto *tabs = screen.findChild<VLSegmented *>(QStringLiteral("lookTabs"));
    QCOMPARE(tabs->selected().toString(), checked);
    QCOMPARE(tabs->count(), 5);
    QCOMPARE(tabs->segment(2)->text(), QStringLiteral("Backdrop"));
}

void TestLookSettings::mineRowOnlyOnThemesWhileEmpty()
{
    VLLookSettings screen(true, false, QStringLiteral("themes"));
    screen.show();
    auto *row = screen.findChild<VLLookMineRow *>();
    auto *hint = screen.findChild<VLLabel *>(QStringLiteral("lookMineHint"));
    QVERIFY(row->isVisible());
    QVERIFY(hint->isVisible());
    QCOMPARE(hint->text(), QStringLiteral("Set everything up and save it: the preset appears here and on the phone."));
    // With no saved looks the row belongs to the themes tab alone, so it goes when another tab is
    // opened.
    QTest::mouseClick(segment(screen, QStringLiteral("lookTab.color")), Qt::LeftButton);
    QVERIFY(!row->isVisible());

    // The first saved look brings the row onto the colour tab too, and the hint, meant for the
    // empty state, goes. No tab switch is needed for either.
    Look::shared().saveMine(QStringLiteral("Mine"));
    QVERIFY(row->isVisible());
    QVERIFY(!hint->isVisible());
}

void TestLookSettings::namingSurvivesTabSwitches()
{
    VLLookSettings screen(false, false, QStringLiteral("themes"));
    screen.show();
    auto *row = screen.findChild<VLLookMineRow *>();
    auto *ok = screen.findChild<QPushButton *>(QStringLiteral("lookMineOK"));
    QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("lookMineAdd")), Qt::LeftButton);
    QVERIFY(row->isNaming());
    // With nothing typed there is no name to save under, so OK is off until the first letters
    // arrive.
    QVERIFY(!ok->isEnabled());
    QTest::keyClicks(screen.findChild<QLineEdit *>(QStringLiteral("lookMineName")), QStringLiteral("Evening"));
    QVERIFY(ok->isEnabled());
    // Leaving the tab hides the row but must keep the open name field and its text.
    QTest::mouseClick(segment(screen, QStringLiteral("lookTab.color")), Qt::LeftButton);
    QVERIFY(!row->isVisible());
    QTest::mouseClick(segment(screen, QStringLiteral("lookTab.themes")), Qt::LeftButton);
    QVERIFY(row->isVisible());
    QVERIFY(row->isNaming());
    QCOMPARE(row->myName(), QStringLiteral("Evening"));
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(!row->isNaming());
    // Saving clears the name, so the next naming starts with an empty field.
    QCOMPARE(row->myName(), QString());
    QCOMPARE(row->chipNames(), QStringList { QStringLiteral("Evening") });
}

void TestLookSettings::sameNameReplacesAndMovesFirst()
{
    VLLookSettings screen(false, false, QStringLiteral("themes"));
    screen.show();
    auto *row = screen.findChild<VLLookMineRow *>();
    // Saves the way a person does. The keys are added to what is in the field, so this works
    // repeatedly only because each OK empties it.
    const auto save = [&screen](const QString &name) {
        QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("lookMineAdd")), Qt::LeftButton);
        QTest::keyClicks(screen.findChild<QLineEdit *>(QStringLiteral("lookMineName")), name);
        QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("lookMineOK")), Qt::LeftButton);
    };
    save(QStringLiteral("A"));
    save(QStringLiteral("B"));
    Look::shared().setStyle(QStringLiteral("mint"));
    save(QStringLiteral("A"));
    // Saving "A" again gives no third entry: it comes to the front, before "B", and now holds
    // "mint".
    QCOMPARE(row->chipNames(), (QStringList { QStringLiteral("A"), QStringLiteral("B") }));
    QCOMPARE(Look::shared().mine().first().choice.style, QStringLiteral("mint"));
    // Spaces only: the row closes and nothing is saved.
    save(QStringLiteral("   "));
    // The name is not empty, so OK can be pressed, but blank names are dropped and the count stays
    // at 2.
    QVERIFY(!row->isNaming());
    QCOMPARE(Look::shared().mine().size(), 2);
}

void TestLookSettings::chipAppliesAndDeletes()
{
    Look::shared().setStyle(QStringLiteral("gold"));
    Look::shared().saveMine(QStringLiteral("Gold"));
    // Moved off "gold" after saving, so that the click on the chip has something to change.
    Look::shared().setStyle(QStringLiteral("ocean"));
    VLLookSettings screen(false, false, QStringLiteral("color"));
    screen.show();
    auto *chip = screen.findChild<QPushButton *>(QStringLiteral("lookMineChip"));
    QVERIFY(chip);
    QTest::mouseClick(chip, Qt::LeftButton);
    QCOMPARE(Look::shared().style(), QStringLiteral("gold"));
    QCOMPARE(VLEnvironmentLook::read()->style, QStringLiteral("gold"));

    // Taken after the chip's click has written the file. Deleting a saved look does not alter the
    // current look, so these bytes must stay the same.
    const QByteArray before = file().value_or(QByteArray());
    // The request is sent as the signal itself instead of a right click. The menu is looked up on
    // the next line, so it has to open without holding up the caller.
    emit chip->customContextMenuRequested(QPoint(2, 2));
    auto *menu = screen.findChild<QMenu *>(QStringLiteral("lookMineMenu"));
    QVERIFY(menu);
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("Delete"));
    menu->actions().first()->trigger();
    QVERIFY(Look::shared().mine().isEmpty());
    QCOMPARE(file().value_or(QByteArray()), before);
}

void TestLookSettings::resetShownOnlyWhenNotDefault()
{
    VLLookSettings screen(false, true, QStringLiteral("themes"));
    screen.show();
    auto *reset = screen.findChild<QPushButton *>(QStringLiteral("lookReset"));
    // After init() the look is the default one, so there is nothing to reset and the button is
    // hidden.
    QVERIFY(!reset->isVisible());
    Look::shared().setGlass(0.5);
    QVERIFY(reset->isVisible());
    QCOMPARE(reset->text(), QStringLiteral("Reset"));
    QTest::mouseClick(reset, Qt::LeftButton);
    QVERIFY(Look::shared().isDefault());
    QVERIFY(!reset->isVisible());
    // The reset was the person's click: it is passed on.
    QVERIFY(file().has_value());
    QCOMPARE(VLEnvironmentLook::read()->glass, 0.0);
}

void TestLookSettings::userChangesAreWritten_data()
{
    QTest::addColumn<bool>("together");
    QTest::addColumn<bool>("snapshot");
    QTest::addColumn<bool>("written");
    // Writing needs both conditions: the look is shared and the screen is not a snapshot. Either
    // one missing keeps the file away.
    QTest::newRow("together") << true << false << true;
    QTest::newRow("apart") << false << false << false;
    QTest::newRow("snapshot") << true << true << false;
}

void TestLookSettings::userChangesAreWritten()
{
    QFETCH(bool, together);
    QFETCH(bool, snapshot);
    QFETCH(bool, written);
    Look::shared().setTogether(together);
    VLLookSettings screen(false, false, QStringLiteral("color"));
    // Set on the screen before it is shown, and read by the controls inside it.
    VLEnvironment::setSnapshot(&screen, snapshot);
    screen.resize(460, 900);
    screen.show();

    // A click on a swatch.
    QTest::mouseClick(screen.findChild<QAbstractButton *>(QStringLiteral("lookSwatch.mint")), Qt::LeftButton);
    // The look in memory changes in all three rows; only the file tells them apart.
    QCOMPARE(Look::shared().style(), QStringLiteral("mint"));
    QCOMPARE(file().has_value(), written);
    if (written)
        QCOMPARE(VLEnvironmentLook::read()->style, QStringLiteral("mint"));

    // Keys on a slider: every step is written.
    auto *glass = screen.findChild<QSlider *>(QStringLiteral("lookGlass"));
    // Focus is given first, as a person would have it before pressing a key on the slider.
    glass->setFocus();
    QTest::keyClick(glass, Qt::Key_PageUp);
    QVERIFY(Look::shared().glass() > 0);
    if (written)
        QCOMPARE(VLEnvironmentLook::read()->glass, Look::shared().glass());
    else
        QVERIFY(!file().has_value());
}

void TestLookSettings::programmaticAndFileChangesAreNotWritten()
{
    VLLookSettings screen(false, true, QStringLiteral("color"));
    screen.resize(460, 900);
    screen.show();
    // The same properties a click would change, but set from code with the screen open. The screen
    // follows them and must not take them for the person's own changes.
    Look::shared().setStyle(QStringLiteral("rose"));
    Look::shared().setGlass(0.4);
    QVERIFY(!file().has_value());

    // Another app writes the file; taking it in writes nothing back.
    VLLookChoice other = Look::shared().snapshotChoice();
    other.style = QStringLiteral("pine");
    VLEnvironmentLook::write(other);
    // Kept as bytes, so that even a rewrite with the same look but another layout would be
    // noticed.
    const QByteArray written = *file();
    Look::shared().pullEnvironment(true);
    QCOMPARE(Look::shared().style(), QStringLiteral("pine"));
    QCOMPARE(*file(), written);
    QCOMPARE(screen.findChild<VLSwatch *>(QStringLiteral("lookSwatch.pine"))->isSelected(), true);
}

void TestLookSettings::sliderDragIsWrittenOnEveryMove()
{
    VLLookSettings screen(false, false, QStringLiteral("color"));
    screen.resize(460, 900);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    auto *glass = screen.findChild<QSlider *>(QStringLiteral("lookGlass"));
    // The glass is 0 after the reset, so the slider's handle is at its left end, 4 pixels in.
    const QPoint handle(4, glass->height() / 2);
    QTest::mousePress(glass, Qt::LeftButton, {}, handle);
    // Below any possible value, so the first move passes the comparison and each later one has to
    // give more than the one before.
    double last = -1;
    // Stops at 40, 80, 120 and 160, with the button held down the whole time.
    for (int x = 40; x <= 160; x += 40) {
        QTest::mouseMove(glass, QPoint(x, glass->height() / 2));
        QVERIFY(Look::shared().glass() > last);
        last = Look::shared().glass();
        // Each move of the drag is already in the shared file, not only the last one.
        QCOMPARE(VLEnvironmentLook::read()->glass, last);
    }
    QTest::mouseRelease(glass, Qt::LeftButton, {}, QPoint(160, glass->height() / 2));
}

void TestLookSettings::tileHeight_data()
{
    QTest::addColumn<std::optional<double>>("density");
    QTest::addColumn<qreal>("height");
    // The heights fit 40 times the density, held between 34 and 48. 0.8 would give 32 and is
    // raised to 34, 0.85 gives 34 exactly, 1.5 would give 60 and is cut to 48, and no density
    // counts as 1.0.
    QTest::newRow("none") << std::optional<double>() << 40.0;
    QTest::newRow("0.8") << std::optional<double>(0.8) << 34.0;
    QTest::newRow("0.85") << std::optional<double>(0.85) << 34.0;
    QTest::newRow("1.0") << std::optional<double>(1.0) << 40.0;
    QTest::newRow("1.5") << std::optional<double>(1.5) << 48.0;
}

void TestLookSettings::tileHeight()
{
    QFETCH(std::optional<double>, density);
    QFETCH(qreal, height);
    VLPresetTile tile(tuned(density));
    QCOMPARE(VLPresetTileLook::heightOf(tile.preset()), height);
    // The widget itself must have the height the static function computes, so that layout and
    // drawing agree.
    QCOMPARE(qreal(tile.height()), height);
    QCOMPARE(tile.tileLook().radius, 9.0);
}

void TestLookSettings::tileGlassFloor_data()
{
    QTest::addColumn<std::optional<double>>("veil");
    QTest::addColumn<double>("glass");
    // The preset sets no glass of its own, so the value comes from its having a picture. The
    // heavier the veil, the less glass: 0.45 without one and 0.18 at 0.8.
    QTest::newRow("no veil") << std::optional<double>() << 0.45;
    QTest::newRow("veil 0.8") << std::optional<double>(0.8) << 0.18;
}

void TestLookSettings::tileGlassFloor()
{
    QFETCH(std::optional<double>, veil);
    QFETCH(double, glass);
    VLPreset p = tuned(std::nullopt);
    // The name alone turns the picture rules on for the palette. The file does not exist, so the
    // thumbnail stays missing.
    p.image = QStringLiteral("no-such-picture");
    p.veil = veil;
    VLPresetTile tile(p);
    const VLPalette shown = tile.tileLook().palette;
    const auto [a, b] = Look::rgbPair(p.style, p.hue);
    // The expected palette is built by hand from the same colour pair, with only the glass taken
    // from the row, so a difference in any other input shows up as well.
    QCOMPARE(shown, VLPalette::make(a, b, false, glass, 0, 0, false, std::nullopt, std::nullopt, true));
    QVERIFY(!tile.hasThumbnail());
}

void TestLookSettings::tileThumbnail()
{
    const std::optional<QString> folder = VLLookImages::userFolder();
    QVERIFY(folder);
    // Made here because saving a picture does not create missing folders.
    QVERIFY(QDir().mkpath(*folder));
    QImage picture(800, 400, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QVERIFY(picture.save(*folder + QStringLiteral("/sea.png")));
    VLPreset p = tuned(std::nullopt);
    p.image = QStringLiteral("sea");
    VLPresetTile tile(p);
    // The spy can be attached only after the constructor has run, so this counts on the thumbnail
    // settling later, from the event loop.
    QSignalSpy settled(&tile, &VLPresetTile::thumbnailSettled);
    QVERIFY(settled.wait(5000));
    QVERIFY(tile.hasThumbnail());
    // 800 by 400 is brought down to 240 by 120, which keeps the shape of two to one.
    QCOMPARE(tile.thumbnailSize(), QSize(240, 120));
}

void TestLookSettings::tileDarkness_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<bool>("schemeDark");
    QTest::addColumn<bool>("dark");
    // A preset that names "dark" or "light" wins over the scheme around it. "auto", "system" and
    // an empty theme give back the scheme passed in; the empty one relies on the look being at its
    // default.
    QTest::newRow("dark in light") << QStringLiteral("dark") << false << true;
    QTest::newRow("light in dark") << QStringLiteral("light") << true << false;
    QTest::newRow("auto in dark") << QStringLiteral("auto") << true << true;
    QTest::newRow("system in light") << QStringLiteral("system") << false << false;
    QTest::newRow("empty keeps look") << QString() << true << true;
}

void TestLookSettings::tileDarkness()
{
    QFETCH(QString, theme);
    QFETCH(bool, schemeDark);
    QFETCH(bool, dark);
    VLPreset p = tuned(std::nullopt);
    p.theme = theme;
    // Worked out without a widget, so the scheme can be passed in directly and the desktop plays
    // no part.
    QCOMPARE(VLPresetTileLook::of(p, Look::shared(), schemeDark).dark, dark);
}

void TestLookSettings::tileClickAppliesAndMarks()
{
    VLLookSettings screen(false, false, QStringLiteral("themes"));
    screen.resize(460, 900);
    screen.show();
    auto *tab = screen.findChild<VLLookThemesTab *>();
    QVERIFY(!tab->tiles().isEmpty());
    VLPresetTile *tile = tab->tiles().last();
    // A copy, taken before the click. The click can make the tab show another set, and the tile
    // pointer is not used after that.
    const VLPreset preset = tile->preset();
    QTest::mouseClick(tile, Qt::LeftButton);
    QVERIFY(Look::shared().isOn(preset));
    // The grid now shows the first set holding the preset, its tile marked.
    QVERIFY(std::any_of(tab->tiles().cbegin(), tab->tiles().cend(),
        [&preset](VLPresetTile *t) { return t->preset() == preset && t->tileLook().selected; }));
    QVERIFY(file().has_value());
    // The click writes the complete choice, so the file and the look in memory must be equal in
    // every field and not just in style.
    QCOMPARE(*VLEnvironmentLook::read(), Look::shared().snapshotChoice());
}

void TestLookSettings::chipPicksSetOnly()
{
    VLLookSettings screen(false, false, QStringLiteral("themes"));
    screen.resize(460, 900);
    screen.show();
    auto *tab = screen.findChild<VLLookThemesTab *>();
    QVERIFY(tab->chips().size() > 1);
    QVERIFY(tab->chips().first()->isSelected());
    // The key stands for the current look. An equal key after the click shows that choosing a set
    // only browses and applies nothing.
    const QString key = Look::shared().choiceKey();
    VLSetChip *chip = tab->chips().at(2);
    QTest::mouseClick(chip, Qt::LeftButton);
    QCOMPARE(Look::shared().choiceKey(), key);
    QVERIFY(chip->isSelected());
    QCOMPARE(tab->currentSet().id, chip->id());
    // One tile for each preset of the set now shown, so tiles of the set before must be gone.
    QCOMPARE(tab->tiles().size(), tab->currentSet().presets.size());
    QVERIFY(!file().has_value());
}

void TestLookSettings::swatches_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("own");
    QTest::newRow("ru") << QStringLiteral("ru") << QStringLiteral("Свой");
    QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("Custom");
    // A language without its own text for the last swatch gets the Russian one.
    QTest::newRow("id") << QStringLiteral("id") << QStringLiteral("Свой");
}

void TestLookSettings::swatches()
{
    QFETCH(QString, language);
    QFETCH(QString, own);
    VL::setLanguage(language);
    VLLookSettings screen(false, false, QStringLiteral("color"));
    const QList<VLSwatch *> swatches = screen.findChild<VLLookColorTab *>()->swatches();
    // 17 named colours and the custom one, which comes last. The named ones keep their Russian
    // names in every row, and only the custom one follows the language.
    QCOMPARE(swatches.size(), 18);
    QCOMPARE(swatches.first()->text(), QStringLiteral("Фиалка"));
    QCOMPARE(swatches.at(9)->text(), QStringLiteral("Лёд"));
    QCOMPARE(swatches.at(16)->text(), QStringLiteral("Уголь"));
    QCOMPARE(swatches.last()->id(), QStringLiteral("custom"));
    QCOMPARE(swatches.last()->text(), own);
}

void TestLookSettings::swatchKeepsHue()
{
    VLLookSettings screen(false, false, QStringLiteral("color"));
    screen.resize(460, 900);
    screen.show();
    auto *hueRow = screen.findChild<QWidget *>(QStringLiteral("lookHueRow"));
    // The hue slider has a meaning only for the custom colour, so its row appears with that swatch
    // and goes with the next.
    QVERIFY(!hueRow->isVisible());
    QTest::mouseClick(screen.findChild<QAbstractButton *>(QStringLiteral("lookSwatch.custom")), Qt::LeftButton);
    QVERIFY(hueRow->isVisible());
    Look::shared().setHue(0.31);
    QTest::mouseClick(screen.findChild<QAbstractButton *>(QStringLiteral("lookSwatch.ocean")), Qt::LeftButton);
    QVERIFY(!hueRow->isVisible());
    // Choosing a ready colour leaves the stored hue alone, so going back to the custom one finds
    // 0.31 again.
    QCOMPARE(Look::shared().hue(), 0.31);
    // A style that no swatch has must leave all of them unmarked, with no fall back to the first.
    Look::shared().setStyle(QStringLiteral("nowhere"));
    for (VLSwatch *swatch : screen.findChild<VLLookColorTab *>()->swatches())
        QVERIFY(!swatch->isSelected());
}

void TestLookSettings::ownColourStoredUpperCase()
{
    VLLookSettings screen(false, false, QStringLiteral("color"));
    screen.resize(460, 900);
    screen.show();
    auto *well = screen.findChild<VLColorWell *>(QStringLiteral("lookOwn.accent"));
    auto *remove = screen.findChild<QPushButton *>(QStringLiteral("lookOwnOff.accent"));
    // Without an own accent there is nothing to remove.
    QVERIFY(!remove->isVisible());
    // With no own accent the well shows the palette's accent.
    QCOMPARE(VLRGB::fromColor(well->color()).hex(), Look::shared().palette(false).accent.hex());

    QTest::mouseClick(well, Qt::LeftButton);
    // Found as a child of the well right after the click, so the dialog must open without
    // blocking.
    auto *dialog = well->findChild<QColorDialog *>(QStringLiteral("lookColorDialog"));
    QVERIFY(dialog);
    // The stored form has six hex digits and no place for transparency, so the dialog must not
    // offer it.
    QVERIFY(!dialog->testOption(QColorDialog::ShowAlphaChannel));
    // Applied and written as soon as the current colour changes; the dialog has not been accepted
    // at this point.
    dialog->setCurrentColor(QColor(0x12, 0xab, 0xcd));
    QCOMPARE(Look::shared().ownAccent(), std::optional<QString>(QStringLiteral("#12ABCD")));
    QCOMPARE(VLEnvironmentLook::read()->accent, std::optional<QString>(QStringLiteral("#12ABCD")));
    QVERIFY(remove->isVisible());
    QCOMPARE(remove->text(), QStringLiteral("Remove"));
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(Look::shared().ownAccent(), std::nullopt);
    QVERIFY(!remove->isVisible());
}

void TestLookSettings::contrastText_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<bool>("shifted");
    QTest::addColumn<QString>("text");
    // The ratio has one decimal with a point, even when it is whole: 21 becomes "21.0:1". A
    // shifted colour adds its note after the ratio.
    QTest::newRow("ru") << QStringLiteral("ru") << 7.2 << false << QStringLiteral("Контраст текста 7.2:1");
    QTest::newRow("en shifted") << QStringLiteral("en") << 4.6 << true
                                << QStringLiteral("Text contrast 4.6:1 · Colour shifted slightly to stay readable");
    QTest::newRow("21") << QStringLiteral("en") << 21.0 << false << QStringLiteral("Text contrast 21.0:1");
}

void TestLookSettings::contrastText()
{
    QFETCH(QString, language);
    QFETCH(double, ratio);
    QFETCH(bool, shifted);
    QFETCH(QString, text);
    VL::setLanguage(language);
    // A locale with a decimal comma changes nothing.
    QLocale::setDefault(QLocale(QLocale::Russian));
    QCOMPARE(VLLookColour::contrastText(ratio, shifted), text);
    // The default locale belongs to the whole process, so it is set back for the cases that
    // follow.
    QLocale::setDefault(QLocale::c());
}

void TestLookSettings::contrastShift()
{
    Look &look = Look::shared();
    look.setTheme(QStringLiteral("light"));
    // The starting point: with no own text colour there is nothing that could have been shifted.
    QVERIFY(!VLLookColour::contrast(look, false).shifted);
    // A text colour the palette keeps as it is, written in lower case.
    const QString kept = VLPaletteBox::shared().l().text.hex().toLower();
    look.setOwnInk(kept);
    QVERIFY(!VLLookColour::contrast(look, false).shifted);
    // A text colour too pale to read on a light page is moved.
    look.setOwnInk(QStringLiteral("#F0F0F0"));
    QVERIFY(VLLookColour::contrast(look, false).shifted);
    const VLLookColour::Contrast c = VLLookColour::contrast(look, false);
    // The ratio is that of the colour really shown after the shift, against the background where
    // it reads worst, and not that of the #F0F0F0 asked for.
    QCOMPARE(c.ratio, VLPaletteBox::shared().l().worst(VLPaletteBox::shared().l().text));
}

void TestLookSettings::percentLabels_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QString>("text");
    // The value times the factor, cut to a whole number. 0.29 times 100 is a little under 29 in
    // floating point and shows 28, while 0.25 times 200 gives 50 for a slider that ends at 0.5.
    QTest::newRow("glass 0.29") << 0.29 << 100.0 << QStringLiteral("G 28 %");
    QTest::newRow("glass 0.728") << 0.728 << 100.0 << QStringLiteral("G 72 %");
    QTest::newRow("glass 0.9") << 0.9 << 100.0 << QStringLiteral("G 90 %");
    QTest::newRow("tint 0.25") << 0.25 << 200.0 << QStringLiteral("G 50 %");
    QTest::newRow("tint 0.5") << 0.5 << 200.0 << QStringLiteral("G 100 %");
    // NaN has no defined whole number in C++, so it must be caught before the conversion and shown
    // as 0.
    QTest::newRow("nan") << qQNaN() << 100.0 << QStringLiteral("G 0 %");
}

void TestLookSettings::percentLabels()
{
    QFETCH(double, value);
    QFETCH(double, factor);
    QFETCH(QString, text);
    QCOMPARE(VLLookColour::percentLabel(QStringLiteral("G"), value, factor), text);
}

void TestLookSettings::themePicker()
{
    VL::setLanguage(QStringLiteral("ru"));
    VLLookSettings screen(false, false, QStringLiteral("color"));
    screen.resize(460, 900);
    screen.show();
    // The labels are already on show, so they have to follow a change made from code: 0.728 reads
    // 72, and a tint of 0.25 reads 50 because its factor is 200.
    Look::shared().setGlass(0.728);
    Look::shared().setTint(0.25);
    QCOMPARE(screen.findChild<VLLabel *>(QStringLiteral("lookGlassLabel"))->text(),
        QStringLiteral("Прозрачность фона 72 %"));
    QCOMPARE(screen.findChild<VLLabel *>(QStringLiteral("lookTintLabel"))->text(), QStringLiteral("Окраска фона 50 %"));
    auto *theme = screen.findChild<VLSegmented *>(QStringLiteral("lookTheme"));
    // "system" is what the reset leaves as the theme, and the picker marks it on opening.
    QCOMPARE(theme->selected().toString(), QStringLiteral("system"));
    QCOMPARE(theme->segment(3)->text(), QStringLiteral("По времени"));
    QTest::mouseClick(theme->segment(2), Qt::LeftButton);
    QCOMPARE(Look::shared().theme(), QStringLiteral("dark"));
    QCOMPARE(VLEnvironmentLook::read()->theme, QStringLiteral("dark"));
    Look::shared().setTheme(QStringLiteral("weird"));
    // A theme the picker does not know leaves nothing marked, shown here by an invalid selection.
    QVERIFY(!theme->selected().isValid());
}

QTEST_MAIN(TestLookSettings)
#include "tst_looksettings.moc"
