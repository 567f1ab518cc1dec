/*
 * Drives the glass widgets and their shared look object offscreen, checking stored settings,
 * palettes, rendered pixels and mouse behaviour. Before a test runs, init() swaps in a new
 * TestHome, resets the shared GlassLook and points it at m_window. The tests then change the look
 * by clicking controls in a GlassLookSettings form or by calling GlassLook::shared() directly, and
 * read the result from UserDefaults, Appearance, the application palette or a grabbed image. The
 * language flag is set once in initTestCase() rather than in init(), so a test that changes it has
 * to put it back.
 */
#include "OrlinGlass/AccentButtonStyle.h"
#include "OrlinGlass/AuroraBackground.h"
#include "OrlinGlass/GlassCard.h"
#include "OrlinGlass/GlassL10n.h"
#include "OrlinGlass/GlassLook.h"
#include "OrlinGlass/GlassLookSettings.h"
#include "OrlinGlass/SegmentedPicker.h"
#include "Velmora/draw/Shapes.h"
#include "platform/Appearance.h"
#include "platform/UserDefaults.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

// The glass views offscreen, with the real appearance service (no desktop portal on the test's
// private bus, so "system" is light).
class TestGlassViews : public QObject
{
    Q_OBJECT

private:
    // Replaced in init(), so a home lives until the next test starts or the test object is
    // destroyed.
    std::unique_ptr<TestHome> m_home;
    // Handed to GlassLook as the window it styles. It is not shown here;
    // presetDecidesTheWindowsOpacity() reads its attributes and palette. Being a member, it
    // outlives the lambda calls that return its address.
    QWidget m_window;

    // Looks a control up by object name and type. A missing name or a wrong type aborts the whole
    // run through qFatal, so callers can use the result without a null check.
    template<typename T> static T *child(const QWidget &parent, const char *name)
    {
        T *found = parent.findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no child %s", name);
        return found;
    }

    // Builds the path of a PNG under VL_BUILD_DIR, or under the temporary directory when that
    // variable is unset. mkpath also succeeds when the directory already exists, so repeated calls
    // are fine.
    static QString shotPath(const QString &name)
    {
        const QString dir = qEnvironmentVariable("VL_BUILD_DIR", QDir::tempPath()) + QLatin1String("/shots");
        QDir().mkpath(dir);
        return dir + QLatin1Char('/') + name + QLatin1String(".png");
    }

    // Renders the widget without needing it on screen and samples the middle. The middle is taken
    // from the image's size, not the widget's, because a grab is in device pixels: 120x80 at ratio
    // 2 becomes 240x160, with its centre at (120, 80).
    static QColor centre(QWidget &widget)
    {
        const QImage image = widget.grab().toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }

    // A card with a title and a line of text, as the app's sections show them.
    static QWidget *sampleContent(const QString &title)
    {
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        layout->setContentsMargins(16, 14, 16, 14);
        auto *heading = new QLabel(title);
        QFont f = heading->font();
        f.setWeight(QFont::DemiBold);
        // Scales whatever size the default font has, so 10 points would become 11.5, and the title
        // stays larger than the text below it under other fonts.
        f.setPointSizeF(f.pointSizeF() * 1.15);
        heading->setFont(f);
        layout->addWidget(heading);
        layout->addWidget(new QLabel(QStringLiteral("Nearby devices appear here while AirDrop is on.")));
        auto *send = new QPushButton(QStringLiteral("Send files…"));
        send->setStyle(AccentButtonStyle::accent());
        layout->addWidget(send, 0, Qt::AlignLeft);
        return content;
    }

    // Shows a background with two cards and a row of buttons and saves it as an image. A QVERIFY
    // that fails here marks the running test as failed but returns from this helper only; the
    // caller carries on.
    void saveAuroraShot(const QString &name)
    {
        AuroraBackground aurora;
        aurora.resize(520, 380);
        auto *layout = new QVBoxLayout(&aurora);
        layout->setContentsMargins(28, 28, 28, 28);
        layout->setSpacing(18);
        layout->addWidget(glassCard(sampleContent(QStringLiteral("AirDrop"))));
        // The second card passes its own radius, zone and last flag, so one picture covers both
        // the default card and a customised one.
        layout->addWidget(glassCard(sampleContent(QStringLiteral("Recent")), 10, GlassZone::toolbar, false));
        // The accent button as it rests, while held down and when disabled.
        auto *states = new QHBoxLayout;
        for (const QString &state : { QStringLiteral("Normal"), QStringLiteral("Pressed"), QStringLiteral("Disabled") }) {
            auto *button = new QPushButton(state);
            button->setStyle(AccentButtonStyle::accent());
            // setDown gives the held look without a mouse event and without emitting pressed() or
            // clicked().
            button->setDown(state == QLatin1String("Pressed"));
            button->setEnabled(state != QLatin1String("Disabled"));
            states->addWidget(button);
        }
        states->addStretch(1);
        layout->addLayout(states);
        layout->addStretch(1);
        aurora.show();
        // Waits until the window system has exposed the window, by which time the layout has given
        // the cards their final sizes.
        QVERIFY(QTest::qWaitForWindowExposed(&aurora));
        QVERIFY(aurora.grab().save(shotPath(name)));
    }

private slots:
    void initTestCase()
    {
        // The expected texts below are English, so the flag is fixed here whatever the machine's
        // language is.
        GlassL10n::setRu(false);
        m_window.resize(200, 100);
    }

    // Runs before each test function, and for a data-driven test before each row. The order
    // matters: the home must exist before the look is reset and applied, and the key prefix and
    // window must be set before apply() uses them.
    void init()
    {
        // Destroys the old home first. Assigning directly would build the new one while the old
        // one was still alive, and only then destroy the old.
        m_home.reset();
        m_home = std::make_unique<TestHome>();
        GlassLook::setKeyPrefix(QStringLiteral("glass."));
        GlassLook::resetSharedForTesting();
        GlassLook::shared().setWindow([this] { return &m_window; });
        GlassLook::shared().apply();
    }

    // Compares the form's texts in English, then switches the flag to see which of them follow it.
    void formReadsInEnglish()
    {
        GlassLookSettings form;
        form.show();
        QCOMPARE(child<QLabel>(form, "glass.theme.label")->text(), QStringLiteral("Theme"));
        QCOMPARE(child<QAbstractButton>(form, "glass.theme.system")->text(), QStringLiteral("System"));
        QCOMPARE(child<QAbstractButton>(form, "glass.theme.light")->text(), QStringLiteral("Light"));
        QCOMPARE(child<QAbstractButton>(form, "glass.theme.dark")->text(), QStringLiteral("Dark"));
        QCOMPARE(child<QLabel>(form, "glass.design.label")->text(), QStringLiteral("Design"));
        QCOMPARE(child<QAbstractButton>(form, "glass.design.1")->text(), QStringLiteral("Design 1"));
        QCOMPARE(child<QAbstractButton>(form, "glass.design.2")->text(), QStringLiteral("Design 2"));
        QCOMPARE(child<QLabel>(form, "glass.preset.label")->text(), QStringLiteral("Preset"));
        QCOMPARE(child<QCheckBox>(form, "glass.customAccent")->text(), QStringLiteral("Custom accent"));
        QCOMPARE(child<QPushButton>(form, "glass.reset")->text(), QStringLiteral("Reset"));
        const QComboBox *presets = child<QComboBox>(form, "glass.preset");
        QStringList names;
        for (int i = 0; i < presets->count(); ++i)
            names << presets->itemText(i);
        // Compares the order as well as the names, so moving a preset in the list fails here.
        QCOMPARE(names, (QStringList { "Glass", "Solid", "Light", "Warm", "Cool" }));
        QCOMPARE(presets->currentText(), QStringLiteral("Glass"));

        GlassL10n::setRu(true);
        // The form is already visible, so it has to be hidden first; calling show() on a visible
        // widget would not produce another show event.
        form.hide();
        form.show(); // texts follow the flag at the next showing; preset names stay as built
        QCOMPARE(child<QAbstractButton>(form, "glass.theme.dark")->text(), QStringLiteral("Тёмная"));
        QCOMPARE(child<QPushButton>(form, "glass.reset")->text(), QStringLiteral("Сбросить"));
        QCOMPARE(presets->itemText(1), QStringLiteral("Solid"));
        // init() does not touch this flag, so leaving it on would make later tests see Russian
        // texts.
        GlassL10n::setRu(false);
    }

    // Follows one choice through the whole chain: click, stored value, shared look, appearance,
    // application palette, and finally the state of the reset button. Resetting then has to undo
    // it all.
    void themePickerStoresAndAppliesTheTheme()
    {
        GlassLookSettings form;
        form.resize(form.sizeHint());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *reset = child<QPushButton>(form, "glass.reset");
        // With a fresh home there is nothing to reset, so the button starts disabled. The first
        // changed setting enables it.
        QVERIFY(!reset->isEnabled());
        QVERIFY(child<QAbstractButton>(form, "glass.theme.system")->isChecked());
        QVERIFY(form.grab().save(shotPath(QStringLiteral("glass-settings-light"))));

        QTest::mouseClick(child<QAbstractButton>(form, "glass.theme.dark"), Qt::LeftButton);
        QCOMPARE(UserDefaults::standard().string(QStringLiteral("glass.theme")), std::optional(QStringLiteral("dark")));
        QCOMPARE(GlassLook::shared().theme(), QStringLiteral("dark"));
        QVERIFY(child<QAbstractButton>(form, "glass.theme.dark")->isChecked());
        QVERIFY(!child<QAbstractButton>(form, "glass.theme.system")->isChecked());
        QVERIFY(Appearance::shared().isDark());
        // Lightness runs from 0 to 255, so 128 splits dark from light without tying the test to an
        // exact colour.
        QVERIFY(QGuiApplication::palette().color(QPalette::Window).lightness() < 128);
        QVERIFY(reset->isEnabled());

        QTest::mouseClick(child<QAbstractButton>(form, "glass.design.2"), Qt::LeftButton);
        QCOMPARE(UserDefaults::standard().integer(QStringLiteral("glass.design")), std::optional<qint64>(2));
        // Lets queued events run before the form's own palette is compared with the application's
        // and before the picture is taken.
        QCoreApplication::processEvents();
        QCOMPARE(form.palette().color(QPalette::Window), QGuiApplication::palette().color(QPalette::Window));
        QVERIFY(form.grab().save(shotPath(QStringLiteral("glass-settings-dark"))));

        QTest::mouseClick(reset, Qt::LeftButton);
        // Reset leaves "system" as a stored value; an absent key would give an empty optional and
        // fail this comparison.
        QCOMPARE(
            UserDefaults::standard().string(QStringLiteral("glass.theme")), std::optional(QStringLiteral("system")));
        QVERIFY(child<QAbstractButton>(form, "glass.theme.system")->isChecked());
        QVERIFY(child<QAbstractButton>(form, "glass.design.1")->isChecked());
        QVERIFY(!reset->isEnabled());
        QVERIFY(!Appearance::shared().isDark());
        QVERIFY(QGuiApplication::palette().color(QPalette::Window).lightness() > 128);
    }

    // The slider appears only while the custom accent is on. Switching it off hides the slider but
    // must keep the chosen hue.
    void customAccentShowsTheHueSlider()
    {
        GlassLookSettings form;
        form.show();
        auto *accent = child<QCheckBox>(form, "glass.customAccent");
        auto *hue = child<QSlider>(form, "glass.hue");
        QVERIFY(!hue->isVisible());

        QTest::mouseClick(accent, Qt::LeftButton);
        QVERIFY(GlassLook::shared().customAccent());
        QVERIFY(hue->isVisible());
        // The slider holds whole numbers, so it works in tenths of the hue: 222 is shown as 2220,
        // and 1005 below is stored as 100.5.
        QCOMPARE(hue->value(), 2220); // the stored hue, 222 when never set
        QVERIFY(child<QPushButton>(form, "glass.reset")->isEnabled());

        hue->setValue(1005);
        QCOMPARE(GlassLook::shared().hue(), 100.5);
        QCOMPARE(UserDefaults::standard().number(QStringLiteral("glass.hue")), std::optional(100.5));

        QTest::mouseClick(accent, Qt::LeftButton);
        QVERIFY(!hue->isVisible());
        QCOMPARE(GlassLook::shared().hue(), 100.5);

        // Right after a reset the button is disabled although the hue is not 222.
        GlassLook::shared().setCustomAccent(true);
        QTest::mouseClick(child<QPushButton>(form, "glass.reset"), Qt::LeftButton);
        QVERIFY(!child<QPushButton>(form, "glass.reset")->isEnabled());
        // Reset turns the custom accent off without returning the hue to its default, so the
        // earlier 100.5 survives.
        QCOMPARE(GlassLook::shared().hue(), 100.5);
    }

    // Moves the window from the see-through default preset to one with a solid background, then
    // checks that the solid colour tracks the theme.
    void presetDecidesTheWindowsOpacity()
    {
        GlassLookSettings form;
        form.show();
        auto *presets = child<QComboBox>(form, "glass.preset");
        QVERIFY(m_window.testAttribute(Qt::WA_TranslucentBackground)); // made capable before it existed
        QVERIFY(!m_window.autoFillBackground());
        // Alpha 0 together with no automatic fill means the window itself paints nothing behind
        // its contents.
        QCOMPARE(m_window.palette().color(QPalette::Window).alpha(), 0);

        presets->setCurrentIndex(presets->findData(QStringLiteral("light")));
        // setCurrentIndex() does not emit activated(), which Qt reserves for a user's choice, so
        // the signal is emitted by hand to act as the user. Without it the stored value checked
        // next would not come from this selection.
        emit presets->activated(presets->currentIndex());
        QCOMPARE(
            UserDefaults::standard().string(QStringLiteral("glass.preset")), std::optional(QStringLiteral("light")));
        QVERIFY(m_window.autoFillBackground());
        QCOMPARE(m_window.palette().color(QPalette::Window), QGuiApplication::palette().color(QPalette::Window));

        // The opaque background follows the appearance.
        GlassLook::shared().setTheme(QStringLiteral("dark"));
        QCOMPARE(m_window.palette().color(QPalette::Window), QGuiApplication::palette().color(QPalette::Window));
        QVERIFY(m_window.palette().color(QPalette::Window).lightness() < 128);
        GlassLook::shared().setTheme(QStringLiteral("system"));
    }

    // A card made without a radius asks the current design for one, even after it was built: 14
    // for design 1, 16 for design 2. An explicit radius of 8 stays fixed.
    void cardRadiusFollowsTheDesign()
    {
        std::unique_ptr<GlassCard> plain(glassCard(new QLabel(QStringLiteral("x"))));
        std::unique_ptr<GlassCard> given(glassCard(new QLabel(QStringLiteral("y")), 8));
        QCOMPARE(plain->radius(), 14.0);
        QCOMPARE(given->radius(), 8.0);
        GlassLook::shared().setDesign(2);
        QCOMPARE(plain->radius(), 16.0);
        QCOMPARE(given->radius(), 8.0);
        // A number that is neither 1 nor 2 gives the radius of design 1, so 7 brings back 14.
        GlassLook::shared().setDesign(7);
        QCOMPARE(plain->radius(), 14.0);
    }

    // The zone travels as an int because the column is declared that way; the test casts it back
    // to GlassZone.
    void opaqueFillsByZoneAndScheme_data()
    {
        QTest::addColumn<int>("zone");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("expected");
        QTest::newRow("cards light") << int(GlassZone::cards) << "light"
                                     << "#ffffff";
        QTest::newRow("cards dark") << int(GlassZone::cards) << "dark"
                                    << "#161f36";
        QTest::newRow("toolbar light") << int(GlassZone::toolbar) << "light"
                                       << "#ececf1";
        QTest::newRow("sidebar dark") << int(GlassZone::sidebar) << "dark"
                                      << "#0b1020";
    }

    // Runs once per row above. The "opaque" preset removes the glass, so the centre pixel is the
    // plain fill colour and can be compared exactly.
    void opaqueFillsByZoneAndScheme()
    {
        QFETCH(int, zone);
        QFETCH(QString, theme);
        QFETCH(QString, expected);
        GlassLook::shared().setPreset(QStringLiteral("opaque"));
        GlassLook::shared().setTheme(theme);
        GlassBackground background(GlassZone(zone), roundedRectShape(14), false);
        background.resize(120, 80);
        QCOMPARE(centre(background).name(), expected);
        // name() leaves alpha out of its "#rrggbb" text, so solidity needs its own check.
        QCOMPARE(centre(background).alpha(), 255);
        GlassLook::shared().setTheme(QStringLiteral("system"));
    }

    // The corner is drawn along the continuous outline: pixel for pixel it matches that outline
    // filled alone, where a circular corner of the same radius would not.
    void cornersAreContinuous()
    {
        GlassLook::shared().setPreset(QStringLiteral("opaque"));
        GlassBackground background(GlassZone::cards, roundedRectShape(48), false);
        background.resize(200, 160);
        QImage drawn(background.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        // DrawChildren alone leaves out the window background, so pixels outside the shape stay
        // transparent and the alpha channel records how far the shape covers each pixel.
        background.render(&drawn, {}, {}, QWidget::DrawChildren);

        // Fills an outline in black on a transparent image of the same size. Only alpha is
        // compared later, so the fill colour does not matter, but antialiasing does, since it sets
        // the alpha along the edge.
        const auto filled = [](const QPainterPath &path) {
            QImage image(200, 160, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(path, Qt::black);
            return image;
        };
        // Looks at the top left 60x60 pixels, which hold the whole 48 pixel corner with some room,
        // and returns the largest alpha difference on the 0 to 255 scale.
        const auto largestDifference = [&drawn](const QImage &reference) {
            int largest = 0;
            for (int y = 0; y < 60; ++y)
                for (int x = 0; x < 60; ++x)
                    largest = std::max(largest, std::abs(qAlpha(drawn.pixel(x, y)) - qAlpha(reference.pixel(x, y))));
            return largest;
        };
        QPainterPath circular;
        circular.addRoundedRect(QRectF(0, 0, 200, 160), 48, 48);
        const int continuous = largestDifference(filled(VLKit::continuousRect(QRectF(0, 0, 200, 160), 48)));
        const int round = largestDifference(filled(circular));
        // The gap between the limits leaves room for small edge differences: the matching outline
        // must stay below 48 and the circular one must miss by more than 96 somewhere. Both
        // numbers are printed on failure.
        QVERIFY2(continuous < 48 && round > 96, qPrintable(QStringLiteral("%1 %2").arg(continuous).arg(round)));
    }

    void glassLevelShowsThrough()
    {
        // With the default preset the cards zone is 22 % glass: its fill is no longer solid.
        GlassBackground background(GlassZone::cards, roundedRectShape(14), false);
        background.resize(120, 80);
        QVERIFY(centre(background).alpha() < 255);
        QVERIFY(centre(background).alpha() > 200);
    }

    // Checks radius, offset and strength per design and scheme. The alpha tolerance covers 8-bit
    // rounding: 0.08 * 255 = 20.4, kept as 20, reads back as about 0.078, well within 0.005.
    void shadowOfEachDesign()
    {
        const auto light = GlassBackground::shadowFor(1, true, GlassScheme::light);
        QCOMPARE(light.radius, 10.0);
        QCOMPARE(light.offsetY, 6.0);
        QVERIFY(std::abs(light.color.alphaF() - 0.08) < 0.005);
        const auto deep = GlassBackground::shadowFor(2, true, GlassScheme::dark);
        QCOMPARE(deep.radius, 16.0);
        QCOMPARE(deep.offsetY, 8.0);
        QVERIFY(std::abs(deep.color.alphaF() - 0.45) < 0.005);
        // With false as the second argument the shadow colour is fully transparent, so nothing
        // would be seen of it.
        QCOMPARE(GlassBackground::shadowFor(2, false, GlassScheme::dark).color.alpha(), 0);
        QVERIFY(std::abs(GlassBackground::shadowFor(2, true, GlassScheme::light).color.alphaF() - 0.12) < 0.005);
    }

    // Fixes the geometry for a 400x300 area, where the numbers are easy to follow. The third
    // centre lies 37.5 below the bottom edge, so of its radius of 234 at most 196.5 reaches up
    // into the area.
    void auroraGlows()
    {
        const QList<QRadialGradient> glows = AuroraBackground::glows(QSizeF(400, 300));
        QCOMPARE(glows.size(), 3);
        QCOMPARE(glows[0].radius(), 207.0);
        QCOMPARE(glows[1].radius(), 189.0);
        QCOMPARE(glows[2].radius(), 234.0);
        QCOMPARE(glows[0].center(), QPointF(30, 0));
        QCOMPARE(glows[1].center(), QPointF(400, 30));
        QCOMPARE(glows[2].center(), QPointF(240, 337.5));
        QVERIFY(std::abs(glows[0].stops().first().second.alphaF() - 0.28) < 0.005); // light scheme
        // The last stop is fully transparent, so a glow fades out at its radius and leaves no
        // visible rim.
        QCOMPARE(glows[0].stops().last().second.alpha(), 0);
    }

    // Samples the middle of the area; with the "opaque" preset the base under the glows must have
    // full alpha.
    void auroraBaseIsSolidWithoutGlass()
    {
        GlassLook::shared().setPreset(QStringLiteral("opaque"));
        AuroraBackground aurora;
        aurora.resize(400, 300);
        const QImage image = aurora.grab().toImage();
        QCOMPARE(image.pixelColor(200, 150).alpha(), 255);
    }

    void accentButtonGlowsOnlyWhenEnabled()
    {
        QPushButton button(QStringLiteral("Send"));
        button.setStyle(AccentButtonStyle::accent());
        // A widget is normally polished when first shown. Forcing it here lets the effect and font
        // be checked on a button that never appears.
        button.ensurePolished();
        auto *glow = qobject_cast<QGraphicsDropShadowEffect *>(button.graphicsEffect());
        QVERIFY(glow);
        QVERIFY(glow->isEnabled());
        QVERIFY(std::abs(glow->color().alphaF() - 0.38) < 0.005);
        QCOMPARE(glow->color().rgb(), GlassLook::shared().accent().rgb());
        QCOMPARE(button.font().weight(), QFont::DemiBold);
        // The same effect object is kept and switched off, which is why the pointer taken earlier
        // can still be read.
        button.setEnabled(false);
        QVERIFY(!glow->isEnabled());
        QCOMPARE(glow->color().alpha(), 0);

        // The gradient's first colour is the second accent and its third is the accent itself; the
        // colour between them is used for the pressed check.
        const QList<QColor> normal = AccentButtonStyle::fillColors();
        QCOMPARE(normal[0].rgb(), GlassPalette::accent2().rgb());
        QCOMPARE(normal[2].rgb(), GlassLook::shared().accent().rgb());
        const QColor pressed = AccentButtonStyle::stateColor(normal[1], true, true);
        // Pressing subtracts a fixed 0.08 from the channel instead of scaling it, so a red of 0.50
        // would become 0.42.
        QVERIFY(std::abs(pressed.redF() - (normal[1].redF() - 0.08)) < 0.01);
        const QColor disabled = AccentButtonStyle::stateColor(normal[2], false, false);
        // Disabling must remove more than 60 % of the saturation: a colour at 0.80 has to end
        // below 0.32.
        QVERIFY(disabled.hsvSaturationF() < normal[2].hsvSaturationF() * 0.4);
    }

    // Pressing darkens the whole button, its white label too, not only the gradient beneath.
    void accentButtonPressedDarkensTheLabel()
    {
        QPushButton button(QStringLiteral("IIIIIIII"));
        button.setStyle(AccentButtonStyle::accent());
        // Large bold strokes are wide enough to hold fully covered pixels. Thin text would be
        // antialiased throughout and might not reach pure white even at rest.
        QFont big = button.font();
        big.setPixelSize(30);
        big.setBold(true);
        button.setFont(big);
        button.resize(button.sizeHint());
        button.ensurePolished();
        button.setGraphicsEffect(nullptr); // the label alone, without the glow around it
        // Draws the button in the given state on a transparent image and returns its brightest
        // grey value. Untouched pixels count as 0, so they cannot win.
        const auto brightest = [&button](bool down) {
            button.setDown(down);
            QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            button.render(&image, {}, {}, QWidget::DrawChildren);
            int best = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    best = std::max(best, qGray(image.pixel(x, y)));
            return best;
        };
        const int normal = brightest(false);
        const int pressed = brightest(true);
        QCOMPARE(normal, 255); // the white label
        // A darkening of 0.08 takes white to 255 - 20.4, about 235. The limit of 237 leaves a
        // little for rounding yet fails if the label stays white.
        QVERIFY2(pressed <= 255 - 18, qPrintable(QString::number(pressed)));
    }

    // Only the rounded rectangle takes clicks: the very corner of the button's box does not.
    void accentButtonHitAreaIsTheRoundedRectangle()
    {
        QPushButton button(QStringLiteral("Send"));
        button.setStyle(AccentButtonStyle::accent());
        button.resize(120, 40);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QSignalSpy clicks(&button, &QPushButton::clicked);
        // The point lies inside the widget's 120x40 box but outside its rounded corner, so the
        // button gets the event and must turn it down itself. The second click, at the exact
        // centre, shows that the spy does count.
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));
        QCOMPARE(clicks.count(), 0);
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(60, 20));
        QCOMPARE(clicks.count(), 1);
    }

    // Saves one light and one dark picture. It fails only if a window is not exposed or a file
    // cannot be written; the images themselves are not judged.
    void shots()
    {
        saveAuroraShot(QStringLiteral("glass-card-aurora-light"));
        GlassLook::shared().setDesign(2);
        GlassLook::shared().setTheme(QStringLiteral("dark"));
        GlassLook::shared().setPreset(QStringLiteral("warm"));
        saveAuroraShot(QStringLiteral("glass-card-aurora-dark-warm"));
        GlassLook::shared().setTheme(QStringLiteral("system"));
    }
};

// Supplies main() with an application object. The .moc include below is needed because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestGlassViews)
#include "tst_glassviews.moc"
