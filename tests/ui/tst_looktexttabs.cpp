/*
 * Builds real VLLookSettings screens on the text or shape tab and checks both directions: a change
 * to Look::shared() must show in the widgets, and a click or slider move must reach
 * Look::shared(). Several tests follow a person's change further, into UserDefaults and the file
 * that VLEnvironmentLook reads. Most widgets are found by object name, so renaming one in the
 * screen breaks the lookup here. The look, the language and the look file are shared by the whole
 * process, which is why init() puts them back to a known state before a test builds its screens.
 */
#include "Velmora/core/Strings.h"
#include "Velmora/look/EnvironmentLook.h"
#include "Velmora/look/Look.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/LookGear.h"
#include "Velmora/ui/LookSettings.h"
#include "Velmora/ui/LookSettingsColour.h"
#include "Velmora/ui/LookSettingsText.h"
#include "Velmora/ui/Segmented.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QTest>

#include <cmath>
#include <limits>

// The text and shape tabs of the look settings screen: their numbers, the font and density
// pickers, the working indicator tiles, and that the person's changes reach the look.
class TestLookTextTabs : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // Qt Test pairs a slot with its _data slot by name and runs it once per row, with init() and
    // cleanup() around every row. Rename both together, or the test loses its rows.
    void roundedLabels_data();
    void roundedLabels();
    void labelsFollowTheLook();
    void fontPicker();
    void unknownFontSelectsNothing();
    void noteIsOneText();
    void slidersChangeTheLook();

    void densitySegment_data();
    void densitySegment();
    void roomySetsExactly();
    void tiles();
    void tileCorners_data();
    void tileCorners();
    void tileClickSetsWorking();
    void selectedBorderFollowsAccent();
    void snapshotShowsStillSymbol();
    void rowLayout_data();
    void rowLayout();
};

namespace {

QString textOf(QWidget &screen, const char *name)
{
    // A label that isn't found gives a marker text, so the comparison fails with a readable
    // message instead of dereferencing null.
    const auto *label = screen.findChild<VLLabel *>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<missing>");
}

VLLookShapeTab *shapeTab(VLLookSettings &screen)
{
    // Looks the tab up by type, not by object name. The result is null when the screen has no such
    // child.
    return screen.findChild<VLLookShapeTab *>();
}

} // namespace

void TestLookTextTabs::init()
{
    // The file is removed last, so anything the calls above may write there is gone too, and a
    // test that reads it sees its own changes. path() is optional, and without one there is
    // nothing to remove.
    VL::setLanguage(QStringLiteral("en"));
    Look::shared().setTogether(true);
    Look::shared().reset();
    if (const auto path = VLEnvironmentLook::path())
        QFile::remove(*path);
}

void TestLookTextTabs::cleanup()
{
    // The language is not put back here. Tests that switch to "ru" or "id" rely on init() choosing
    // "en" before the next one.
    Look::shared().reset();
}

void TestLookTextTabs::roundedLabels_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    // The rows expect the value times 100, with halves rounded away from zero: 0.125 gives 12.5
    // and prints 13, while -0.125 gives -12.5 and prints -13. The label doesn't clamp, so 3.0
    // prints as 300.
    QTest::newRow("1.0") << 1.0 << QStringLiteral("L 100 %");
    QTest::newRow("0.855 rounds up") << 0.855 << QStringLiteral("L 86 %");
    QTest::newRow("0.125 rounds up") << 0.125 << QStringLiteral("L 13 %");
    QTest::newRow("0.124") << 0.124 << QStringLiteral("L 12 %");
    QTest::newRow("1.8") << 1.8 << QStringLiteral("L 180 %");
    QTest::newRow("negative half away") << -0.125 << QStringLiteral("L -13 %");
    QTest::newRow("out of range printed") << 3.0 << QStringLiteral("L 300 %");
    // Converting a NaN or infinite double to an integer is undefined in C++, so these two rows fix
    // the printed answer at 0.
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << QStringLiteral("L 0 %");
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << QStringLiteral("L 0 %");
}

void TestLookTextTabs::roundedLabels()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(VLLookText::roundedLabel(QStringLiteral("L"), value, 100), expected);
}

void TestLookTextTabs::labelsFollowTheLook()
{
    // Both screens exist before the look changes, and no event loop runs in between, so the labels
    // have to be up to date as soon as the setters return.
    VLLookSettings text(false, false, QStringLiteral("text"));
    VLLookSettings shape(false, false, QStringLiteral("shape"));
    Look::shared().setTextScale(0.855);
    Look::shared().setContrast(0.125);
    Look::shared().setRadiusScale(1.8);
    Look::shared().setDensity(0.8);
    QCOMPARE(textOf(text, "lookTextLabel"), QStringLiteral("Text size 86 %"));
    QCOMPARE(textOf(text, "lookContrastLabel"), QStringLiteral("Contrast 13 %"));
    QCOMPARE(textOf(shape, "lookRadiusLabel"), QStringLiteral("Corners 180 %"));
    QCOMPARE(textOf(shape, "lookDensityLabel"), QStringLiteral("Density 80 %"));
    VL::setLanguage(QStringLiteral("ru"));
    // The Russian text is checked on a screen built after the language switch. Nothing here says
    // that screens already open change their language.
    VLLookSettings russian(false, false, QStringLiteral("text"));
    QCOMPARE(textOf(russian, "lookTextLabel"), QStringLiteral("Размер текста 86 %"));
}

void TestLookTextTabs::fontPicker()
{
    for (const char *language : { "en", "ru", "id" }) {
        VL::setLanguage(QString::fromLatin1(language));
        VLLookSettings screen(false, false, QStringLiteral("text"));
        auto *font = screen.findChild<VLSegmented *>(QStringLiteral("lookFont"));
        QVERIFY(font);
        QStringList names;
        for (int i = 0; i < font->count(); ++i)
            names << font->segment(i)->text();
        // The four names are expected to be the same Russian words in all three languages, so they
        // don't go through translation. The same holds for the tile names in tiles().
        QCOMPARE(names,
            QStringList({ QStringLiteral("Обычный"), QStringLiteral("Круглый"), QStringLiteral("С засечками"),
                QStringLiteral("Моно") }));
        QCOMPARE(font->selected(), QVariant(QStringLiteral("system")));
    }
    VLLookSettings screen(false, false, QStringLiteral("text"));
    screen.show();
    // The button's object name is the picker's name, a dot and the segment's id. It doesn't depend
    // on the language, which is still "id" after the loop.
    QTest::mouseClick(screen.findChild<QAbstractButton *>(QStringLiteral("lookFont.mono")), Qt::LeftButton);
    QCOMPARE(Look::shared().fontID(), QStringLiteral("mono"));
    QCOMPARE(UserDefaults::standard().string(QStringLiteral("look.font")), QStringLiteral("mono"));
    // The person's change reaches the shared look file.
    const auto written = VLEnvironmentLook::read();
    // Stops the test before the empty optional would be dereferenced on the next line.
    QVERIFY(written);
    QCOMPARE(written->font, QStringLiteral("mono"));
}

void TestLookTextTabs::unknownFontSelectsNothing()
{
    // An unknown id must survive: the picker shows no selection, an invalid QVariant, and building
    // the screen must not write a known font back over "comic".
    Look::shared().setFontID(QStringLiteral("comic"));
    VLLookSettings screen(false, false, QStringLiteral("text"));
    QVERIFY(!screen.findChild<VLSegmented *>(QStringLiteral("lookFont"))->selected().isValid());
    QCOMPARE(Look::shared().fontID(), QStringLiteral("comic"));
}

void TestLookTextTabs::noteIsOneText()
{
    VLLookSettings screen(true, false, QStringLiteral("text"));
    // textOf() reads a single VLLabel, so both sentences have to be in that one label for this to
    // match.
    QCOMPARE(textOf(screen, "lookTextNote"),
        QStringLiteral(
            "Changes text in the whole window, not just here. Crisper captions and borders, less transparency."));
}

void TestLookTextTabs::slidersChangeTheLook()
{
    VLLookSettings screen(false, false, QStringLiteral("text"));
    auto *text = screen.findChild<VLLookSlider *>(QStringLiteral("lookText"));
    // The top of the slider's range has to be 1.4 in the look, which the label shows as 140 %.
    text->setValue(text->maximum());
    QCOMPARE(Look::shared().textScale(), 1.4);
    QCOMPARE(textOf(screen, "lookTextLabel"), QStringLiteral("Text size 140 %"));
    auto *contrast = screen.findChild<VLLookSlider *>(QStringLiteral("lookContrast"));
    contrast->setValue(contrast->maximum() / 2);
    QCOMPARE(Look::shared().contrast(), 0.5);
    // Nothing waits between moving the slider and reading the file, so the new value has to be
    // visible to read() by the time setValue() returns.
    QCOMPARE(VLEnvironmentLook::read()->contrast, 0.5);
}

void TestLookTextTabs::densitySegment_data()
{
    QTest::addColumn<double>("density");
    QTest::addColumn<QString>("segment");
    // The rows sit on both sides of each threshold: 0.89 is still Compact and 0.9 already Normal,
    // 1.12 is still Normal and 1.13 Roomy. NaN, for which every ordered comparison is false, has
    // to end up as Normal.
    QTest::newRow("0.75") << 0.75 << QStringLiteral("Compact");
    QTest::newRow("0.89") << 0.89 << QStringLiteral("Compact");
    QTest::newRow("0.9") << 0.9 << QStringLiteral("Normal");
    QTest::newRow("1.12") << 1.12 << QStringLiteral("Normal");
    QTest::newRow("1.13") << 1.13 << QStringLiteral("Roomy");
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << QStringLiteral("Normal");
}

void TestLookTextTabs::densitySegment()
{
    QFETCH(double, density);
    QFETCH(QString, segment);
    VLLookSettings screen(false, false, QStringLiteral("shape"));
    // Set after the screen is built, so the picker has to follow the change and not just read the
    // density at construction.
    Look::shared().setDensity(density);
    auto *picker = screen.findChild<VLSegmented *>(QStringLiteral("lookDensity"));
    int checked = -1;
    for (int i = 0; i < picker->count(); ++i) {
        if (picker->segment(i)->isChecked())
            checked = i;
    }
    // With no segment checked the index stays -1, and this returns before segment(-1) is asked
    // for.
    QVERIFY(checked >= 0);
    QCOMPARE(picker->segment(checked)->text(), segment);
}

void TestLookTextTabs::roomySetsExactly()
{
    VL::setLanguage(QStringLiteral("ru"));
    // 0.97 lies in the Normal range, so the click below has to cause a real change. It must give
    // Roomy's own value, 1.25, not the nearest density that counts as Roomy.
    Look::shared().setDensity(0.97);
    VLLookSettings screen(false, false, QStringLiteral("shape"));
    screen.show();
    auto *roomy = screen.findChild<QAbstractButton *>(QStringLiteral("lookDensity.roomy"));
    QCOMPARE(roomy->text(), QStringLiteral("Просторно"));
    QTest::mouseClick(roomy, Qt::LeftButton);
    QCOMPARE(Look::shared().density(), 1.25);
    QCOMPARE(textOf(screen, "lookDensityLabel"), QStringLiteral("Плотность 125 %"));
    auto *slider = screen.findChild<VLLookSlider *>(QStringLiteral("lookDensitySlider"));
    // The slider gets a tolerance of 0.001, while the look's density above is compared with
    // QCOMPARE.
    QVERIFY(std::abs(slider->value() - 1.25) < 0.001);
    // The slider moves the segment across the thresholds.
    slider->setValue(slider->minimum());
    // The minimum, 0.75, is below the 0.9 threshold, so the checked segment moves from Roomy to
    // Compact.
    QCOMPARE(Look::shared().density(), 0.75);
    QVERIFY(screen.findChild<QAbstractButton *>(QStringLiteral("lookDensity.compact"))->isChecked());
}

void TestLookTextTabs::tiles()
{
    VL::setLanguage(QStringLiteral("en"));
    VLLookSettings screen(false, false, QStringLiteral("shape"));
    VLLookShapeTab *tab = shapeTab(screen);
    QVERIFY(tab);
    QStringList ids;
    QStringList names;
    for (const VLWorkingTile *tile : tab->tiles()) {
        ids << tile->id();
        names << tile->text();
    }
    // The order matters as well as the ids: other tests here take tiles by position, with first()
    // as "dots" and at(4) as "wave".
    QCOMPARE(ids,
        QStringList({ QStringLiteral("dots"), QStringLiteral("arc"), QStringLiteral("orbit"), QStringLiteral("pulse"),
            QStringLiteral("wave"), QStringLiteral("bounce") }));
    QCOMPARE(names.first(), QStringLiteral("Точки"));
    QCOMPARE(names.last(), QStringLiteral("Прыжки"));
    QVERIFY(tab->tiles().first()->isSelected());
    QCOMPARE(textOf(screen, "lookWorkingCaption"), QStringLiteral("“Working” indicator"));
    // A stored style of no tile selects none.
    Look::shared().setWorking(QStringLiteral("Dots"));
    // "Dots" differs from the first tile's id only in its capital letter, so ids have to be
    // matched case-sensitively.
    for (const VLWorkingTile *tile : tab->tiles())
        QVERIFY(!tile->isSelected());
    // Each tile animates its own style, whatever the look's.
    const auto indicators = tab->tiles().at(2)->findChildren<VLWorking *>();
    QCOMPARE(indicators.size(), 1);
    QCOMPARE(indicators.first()->style(), QStringLiteral("orbit"));
    QCOMPARE(indicators.first()->side(), 22.0);
}

void TestLookTextTabs::tileCorners_data()
{
    QTest::addColumn<double>("radius");
    QTest::addColumn<double>("corner");
    // The corner is 8 times the radius scale, so 1.8 gives 14.4 and 0 gives square corners.
    QTest::newRow("square") << 0.0 << 0.0;
    QTest::newRow("default") << 1.0 << 8.0;
    QTest::newRow("largest") << 1.8 << 14.4;
}

void TestLookTextTabs::tileCorners()
{
    QFETCH(double, radius);
    QFETCH(double, corner);
    VLLookSettings screen(false, false, QStringLiteral("shape"));
    Look::shared().setRadiusScale(radius);
    // An absolute tolerance also works for the square row, where the relative comparison QCOMPARE
    // makes for doubles is a poor fit for an expected 0.
    for (const VLWorkingTile *tile : shapeTab(screen)->tiles())
        QVERIFY(std::abs(tile->cornerRadius() - corner) < 1e-9);
}

void TestLookTextTabs::tileClickSetsWorking()
{
    VLLookSettings screen(false, false, QStringLiteral("shape"));
    screen.resize(400, 600);
    screen.show();
    // The click is sent to the middle of the tile, so the window is given a size and shown first
    // to let the layout place the tiles.
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    VLWorkingTile *wave = shapeTab(screen)->tiles().at(4);
    QTest::mouseClick(wave, Qt::LeftButton);
    QCOMPARE(Look::shared().working(), QStringLiteral("wave"));
    QCOMPARE(UserDefaults::standard().string(QStringLiteral("look.working")), QStringLiteral("wave"));
    QVERIFY(wave->isSelected());
    QVERIFY(!shapeTab(screen)->tiles().first()->isSelected());
    QCOMPARE(VLEnvironmentLook::read()->working, QStringLiteral("wave"));
}

void TestLookTextTabs::selectedBorderFollowsAccent()
{
    VLLookSettings screen(false, false, QStringLiteral("shape"));
    // Fixes the scheme to light, so the colours don't depend on the system's. It goes with
    // resolve(false) and the faint black border expected of an unselected tile.
    VLEnvironment::setColorScheme(&screen, Look::ColorScheme::Light);
    VLWorkingTile *selected = shapeTab(screen)->tiles().first();
    VLWorkingTile *other = shapeTab(screen)->tiles().at(1);
    QCOMPARE(selected->borderColor(), Look::accentColor().resolve(false));
    QCOMPARE(other->borderColor(), QColor::fromRgbF(0, 0, 0, 0.12f));
    const QColor before = selected->borderColor();
    Look::shared().setStyle(QStringLiteral("sunset"));
    QCOMPARE(selected->borderColor(), Look::accentColor().resolve(false));
    // Without this the test would also pass if "sunset" had the same accent as the default look
    // and the border had not moved at all.
    QVERIFY(selected->borderColor() != before);
}

void TestLookTextTabs::snapshotShowsStillSymbol()
{
    QWidget host;
    // The host owns the screen and deletes it. The snapshot flag is set on the host, so the tiles
    // have to pick it up from an ancestor, and pick up its removal too.
    auto *screen = new VLLookSettings(false, false, QStringLiteral("shape"), &host);
    for (const VLWorkingTile *tile : shapeTab(*screen)->tiles())
        QVERIFY(tile->showsIndicator());
    VLEnvironment::setSnapshot(&host, true);
    for (const VLWorkingTile *tile : shapeTab(*screen)->tiles()) {
        QVERIFY(!tile->showsIndicator());
        QVERIFY(!tile->text().isEmpty());
    }
    QVERIFY(shapeTab(*screen)->tiles().first()->isSelected());
    VLEnvironment::setSnapshot(&host, false);
    QVERIFY(shapeTab(*screen)->tiles().first()->showsIndicator());
}

void TestLookTextTabs::rowLayout_data()
{
    QTest::addColumn<bool>("compact");
    QTest::newRow("compact") << true;
    QTest::newRow("wide") << false;
}

void TestLookTextTabs::rowLayout()
{
    QFETCH(bool, compact);
    VLLookSettings screen(compact, false, QStringLiteral("text"));
    screen.resize(460, 700);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    auto *slider = screen.findChild<VLLookSlider *>(QStringLiteral("lookText"));
    auto *label = screen.findChild<VLLabel *>(QStringLiteral("lookTextLabel"));
    if (compact) {
        // Positions are mapped to the screen because label and slider may have different parents,
        // whose own coordinates can't be compared. Compact puts the slider below its label; wide
        // puts it to the right at a fixed width of 220.
        QVERIFY(slider->mapTo(&screen, QPoint()).y() > label->mapTo(&screen, QPoint()).y());
    } else {
        QCOMPARE(slider->width(), 220);
        QVERIFY(slider->mapTo(&screen, QPoint()).x() > label->mapTo(&screen, QPoint()).x());
    }
}

QTEST_MAIN(TestLookTextTabs)
#include "tst_looktexttabs.moc"
