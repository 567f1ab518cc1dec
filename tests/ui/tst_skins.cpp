/*
 * Checks small look widgets by changing process-wide state on Look::shared() and reading back what
 * the live widgets report or paint: layout lengths, fonts, colour scheme, pixels. Because that
 * object and the language are shared by the whole process, a case starts from a reset look and
 * English texts. Inner widgets are reached by object name through findChild, so those names are
 * part of what the tests depend on. A function ending in _data fills a table, and its namesake
 * then runs once per row. Most cases only assert, while previewShots also writes PNG files.
 */
#include "Velmora/core/Strings.h"
#include "Velmora/look/Look.h"
#include "Velmora/ui/Background.h"
#include "Velmora/ui/Chip.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/LookSettings.h"
#include "Velmora/ui/Segmented.h"
#include "Velmora/ui/Skins.h"
#include "Velmora/ui/SystemColors.h"

#include <QDir>
#include <QLayout>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

// The look preview, the look modifier and the kit's segmented control.
class TestSkins : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test gives these two names a special role: they run around every test function and around
    // every data row, so a row cannot inherit look settings from the one before.
    void init();
    void cleanup();

    void segmentedReportsOnlyClicks();
    void segmentedUnknownTagSelectsNothing();

    void previewTexts();
    void previewFollowsDensityAndRadius_data();
    void previewFollowsDensityAndRadius();
    void previewCornersAreSmooth();
    void previewFitsTheSample_data();
    void previewFitsTheSample();
    void previewShots_data();
    void previewShots();
    void previewTextSizeEasesIn();
    void previewScheme();
    void previewSwitchOnlyFlips();

    void modifierBackgroundAndScheme();
};

namespace {

// What the widget itself draws, over nothing.
QImage ownPicture(QWidget *widget)
{
    // The image has the widget's logical size, so pixel(x, y) matches widget coordinates.
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory. Without this fill the alpha checks in the corner
    // cases would read garbage.
    image.fill(Qt::transparent);
    // Passing only DrawChildren leaves out DrawWindowBackground, which would otherwise fill the
    // corners with the palette colour and hide any transparency.
    widget->render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

} // namespace

void TestSkins::init()
{
    Look::shared().reset();
    VL::setLanguage(QStringLiteral("en"));
}

void TestSkins::cleanup()
{
    // Runs even when a check has failed, since QVERIFY and QCOMPARE leave only the test function
    // itself.
    Look::shared().reset();
}

void TestSkins::segmentedReportsOnlyClicks()
{
    VLSegmented picker;
    picker.addSegment(QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("segA"));
    QAbstractButton *b = picker.addSegment(QStringLiteral("B"), QStringLiteral("b"), QStringLiteral("segB"));
    // The click below goes to the centre of the button, so the picker needs a size and has to be
    // shown for its segments to be laid out.
    picker.resize(200, 30);
    picker.show();
    // The spy is attached before select(), so a signal sent by a selection made in code would be
    // counted and fail the next check.
    QSignalSpy picked(&picker, &VLSegmented::picked);
    picker.select(QStringLiteral("a"));
    QCOMPARE(picked.count(), 0);
    QCOMPARE(picker.selected(), QVariant(QStringLiteral("a")));
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(picked.count(), 1);
    // The signal carries the segment's tag "b", not its title "B".
    QCOMPARE(picked.at(0).at(0), QVariant(QStringLiteral("b")));
    QCOMPARE(picker.selected(), QVariant(QStringLiteral("b")));
}

void TestSkins::segmentedUnknownTagSelectsNothing()
{
    VLSegmented picker;
    picker.addSegment(QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("segA"));
    picker.addSegment(QStringLiteral("B"), QStringLiteral("b"), QStringLiteral("segB"));
    // A known tag is selected first, so the case proves that an unknown one clears the selection
    // instead of leaving the old one.
    picker.select(QStringLiteral("b"));
    picker.select(QStringLiteral("zzz"));
    QVERIFY(!picker.selected().isValid());
    QVERIFY(!picker.segment(0)->isChecked());
    QVERIFY(!picker.segment(1)->isChecked());
}

void TestSkins::previewTexts()
{
    // Set before the preview is built, so the case covers the texts that a new preview starts
    // with.
    VL::setLanguage(QStringLiteral("ru"));
    VLLookPreview preview;
    QCOMPARE(preview.findChild<VLLabel *>(QStringLiteral("lookPreviewTitle"))->text(), QStringLiteral("Пример окна"));
    QCOMPARE(preview.findChild<VLLabel *>(QStringLiteral("lookPreviewBody"))->text(),
        QStringLiteral("Обычный текст в программе"));
    QCOMPARE(
        preview.findChild<VLLabel *>(QStringLiteral("lookPreviewDim"))->text(), QStringLiteral("подпись · 5,9 ГБ"));
    QCOMPARE(
        preview.findChild<QAbstractButton *>(QStringLiteral("lookPreviewButton"))->text(), QStringLiteral("Кнопка"));
    QCOMPARE(preview.findChild<QAbstractButton *>(QStringLiteral("lookPreviewSecond"))->text(), QStringLiteral("Ещё"));
    QCOMPARE(preview.findChild<VLChip *>(QStringLiteral("lookPreviewChip"))->text(), QStringLiteral("5 ГГц"));
}

void TestSkins::previewFollowsDensityAndRadius_data()
{
    QTest::addColumn<double>("density");
    QTest::addColumn<double>("radius");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<int>("padding");
    QTest::addColumn<int>("card");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<qreal>("corner");
    QTest::newRow("1, square") << 1.0 << 0.0 << 8 << 12 << 4 << 8 << 0.0;
    // The four lengths are those of the first row times 1.5: 8 becomes 12, 12 becomes 18, 4
    // becomes 6 and 8 becomes 12.
    QTest::newRow("1.5, round") << 1.5 << 2.0 << 12 << 18 << 6 << 12 << 36.0;
}

void TestSkins::previewFollowsDensityAndRadius()
{
    QFETCH(double, density);
    QFETCH(double, radius);
    QFETCH(int, spacing);
    QFETCH(int, padding);
    QFETCH(int, card);
    QFETCH(int, buttons);
    QFETCH(qreal, corner);
    VLLookPreview preview;
    preview.resize(360, 128);
    preview.show();
    // Changed after show(), so a preview that read density and radius only in its constructor
    // would fail.
    Look::shared().setDensity(density);
    Look::shared().setRadiusScale(radius);
    QCOMPARE(preview.outerSpacing(), spacing);
    const QLayout *outer = preview.findChild<QWidget *>(QStringLiteral("lookPreviewContent"))->layout();
    // Compares the real layout with the getter, so a correct getter over a stale layout is caught
    // too.
    QCOMPARE(outer->spacing(), preview.outerSpacing());
    QCOMPARE(outer->contentsMargins().left(), padding);
    QCOMPARE(preview.cardSpacing(), card);
    QCOMPARE(preview.buttonSpacing(), buttons);
    QCOMPARE(preview.cornerRadius(), corner);
    // The background is rounded with the preview: square corners keep the top-left pixel, round
    // ones leave it clear.
    auto *background = preview.findChild<VLBackground *>(QStringLiteral("lookPreviewBackground"));
    QCOMPARE(background->cornerRadius(), corner);
    // Compares two booleans: the corner pixel must be fully opaque exactly when the radius is 0,
    // and not opaque in the other row.
    QCOMPARE(qAlpha(ownPicture(background).pixel(0, 0)) == 255, radius == 0);
}

void TestSkins::previewCornersAreSmooth()
{
    VLLookPreview preview;
    preview.resize(360, 128);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    auto *background = preview.findChild<VLBackground *>(QStringLiteral("lookPreviewBackground"));
    const QImage image = ownPicture(background);
    // Along a smooth curve the edge pixels are partly covered; a pixel-cut edge has none.
    const int corner = int(preview.cornerRadius());
    int partial = 0;
    // Scans only the top-left square that holds the corner's arc, with the arc's centre at its
    // lower right.
    for (int y = 0; y < corner; ++y) {
        for (int x = 0; x < corner; ++x) {
            const int alpha = qAlpha(image.pixel(x, y));
            // The limits drop pixels that are almost clear or almost solid, so only clear evidence
            // of blending counts.
            partial += alpha > 25 && alpha < 230 ? 1 : 0;
        }
    }
    // Asks for an average of at least one blended pixel per row of the square; the count is
    // printed on failure.
    QVERIFY2(partial >= corner, qPrintable(QString::number(partial)));
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    // This point is the centre of the arc and so well inside the shape, which shows that the
    // background is painted at all.
    QCOMPARE(qAlpha(image.pixel(corner, corner)), 255);
}

void TestSkins::previewFitsTheSample_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<double>("scale");
    for (const char *language : { "en", "ru" }) {
        // The scale is part of the tag, giving names such as "ru 1.4" that can be picked on the
        // command line.
        for (const double scale : { 1.0, 1.4 })
            QTest::addRow("%s %.1f", language, scale) << QString::fromLatin1(language) << scale;
    }
}

void TestSkins::previewFitsTheSample()
{
    QFETCH(QString, language);
    QFETCH(double, scale);
    VL::setLanguage(language);
    Look::shared().setTextScale(scale);
    // The look screen at the panel's width, the preview at its top.
    VLLookSettings screen(true, true, QStringLiteral("themes"));
    // QWidget::heightForWidth() returns -1 when the height does not depend on the width; 900 is
    // the height used then.
    screen.resize(372, screen.heightForWidth(372) > 0 ? screen.heightForWidth(372) : 900);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    auto *preview = screen.findChild<VLLookPreview *>();
    QVERIFY(preview);
    QVERIFY(preview->height() >= 128);
    const QRect shown = preview->rect();
    // Maps a nested widget into the preview's coordinates, so widgets at different depths can be
    // compared. mapTo() requires the preview to be an ancestor of the widget.
    const auto inPreview = [preview](const QWidget *w) { return QRect(w->mapTo(preview, QPoint(0, 0)), w->size()); };
    // The card with its 12-point padding below it lies inside the preview.
    const QRect card = inPreview(preview->findChild<QWidget *>(QStringLiteral("lookPreviewCard")));
    // QRect::bottom() is the last row inside the rectangle, on both sides of the comparison. For a
    // preview 128 high it is 127, so with a padding of 12 the card may end at row 115 at the
    // latest.
    QVERIFY2(card.bottom() + preview->outerPadding() <= shown.bottom(),
        qPrintable(QStringLiteral("card ends at %1, preview at %2").arg(card.bottom()).arg(shown.bottom())));
    // Every sample control shows whole.
    for (const char *name : { "lookPreviewDots", "lookPreviewTitle", "lookPreviewBody", "lookPreviewChip",
             "lookPreviewDim", "lookPreviewButton", "lookPreviewSecond", "lookPreviewSwitch" }) {
        const QWidget *w = preview->findChild<QWidget *>(QLatin1String(name));
        // The null test comes first, so a missing or renamed control fails under its name instead
        // of crashing.
        QVERIFY2(w && w->isVisible(), name);
        QVERIFY2(shown.contains(inPreview(w)), name);
    }
}

void TestSkins::previewShots_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<double>("scale");
    for (const char *language : { "en", "ru" }) {
        for (const bool dark : { false, true }) {
            for (const double scale : { 1.0, 1.4 })
                QTest::addRow("%s %s %.1f", language, dark ? "dark" : "light", scale)
                    << QString::fromLatin1(language) << dark << scale;
        }
    }
}

// The preview at the top of the look screen at the panel's width, for a person to look at.
void TestSkins::previewShots()
{
    QFETCH(QString, language);
    QFETCH(bool, dark);
    QFETCH(double, scale);
    VL::setLanguage(language);
    Look::shared().setTheme(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    Look::shared().setTextScale(scale);
    QWidget host;
    auto *column = new QVBoxLayout(&host);
    // Margins of 14 on both sides of a 400 wide host leave 372 for the preview, the width used in
    // previewFitsTheSample.
    column->setContentsMargins(14, 14, 14, 14);
    auto *preview = new VLLookPreview;
    preview->setMinimumHeight(128);
    column->addWidget(preview);
    column->addStretch(1);
    vlLook(&host, true);
    host.resize(400, 260);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    const QByteArray build = qgetenv("VL_BUILD_DIR");
    // Without VL_BUILD_DIR the pictures go below the current directory.
    const QString folder = (build.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(build)) + u"/shots";
    QVERIFY(QDir().mkpath(folder));
    // The 28 is the top and bottom margin of 14 each, so the picture ends one margin below the
    // preview. Language, theme and size go into the name, as in "lookpreview-ru-dark-large.png",
    // so no row overwrites another.
    QVERIFY(host.grab(QRect(0, 0, 400, preview->height() + 28))
                .save(folder
                    + QStringLiteral("/lookpreview-%1-%2-%3.png")
                          .arg(language, dark ? u"dark" : u"light", scale > 1 ? u"large" : u"default")));
}

void TestSkins::previewTextSizeEasesIn()
{
    VLLookPreview preview;
    preview.resize(360, 160);
    auto *body = preview.findChild<VLLabel *>(QStringLiteral("lookPreviewBody"));
    // QFont::pixelSize() is -1 for a font set in points, hence the fallback to the point size. The
    // lambda below repeats the rule so that later readings use the same unit.
    const double small = body->font().pixelSize() > 0 ? body->font().pixelSize() : body->font().pointSizeF();
    const auto size
        = [body] { return body->font().pixelSize() > 0 ? body->font().pixelSize() : body->font().pointSizeF(); };

    // Hidden: the new size at once.
    Look::shared().setTextScale(1.5);
    const double large = size();
    QVERIFY(large > small);
    Look::shared().setTextScale(1.0);
    QCOMPARE(size(), small);

    // Shown: it starts from the size shown and reaches the new one within the 0.15 s.
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    Look::shared().setTextScale(1.5);
    // No events are processed between the change and this reading, so a size that is already large
    // means the easing was skipped.
    QVERIFY(size() < large);
    QTRY_COMPARE_WITH_TIMEOUT(size(), large, 1000);
    // The wait above ends at the first match. This pause shows that the size stays there and does
    // not run past it.
    QTest::qWait(50);
    QCOMPARE(size(), large);
}

void TestSkins::previewScheme()
{
    QWidget host;
    // Pinning the host's scheme keeps the "system" result independent of the desktop the test runs
    // on.
    VLEnvironment::setColorScheme(&host, Look::ColorScheme::Light);
    auto *preview = new VLLookPreview(&host);
    Look::shared().setTheme(QStringLiteral("dark"));
    QVERIFY(preview->isDark());
    Look::shared().setTheme(QStringLiteral("system"));
    QVERIFY(!preview->isDark());
    // Still under "system", the preview must follow a change of its host's scheme after it was
    // built.
    VLEnvironment::setColorScheme(&host, Look::ColorScheme::Dark);
    QVERIFY(preview->isDark());
}

void TestSkins::previewSwitchOnlyFlips()
{
    VLLookPreview preview;
    preview.resize(360, 128);
    preview.show();
    const QString before = Look::shared().choiceKey();
    QVERIFY(preview.isOn());
    QTest::mouseClick(preview.findChild<QAbstractButton *>(QStringLiteral("lookPreviewSwitch")), Qt::LeftButton);
    QVERIFY(!preview.isOn());
    QTest::mouseClick(preview.findChild<QAbstractButton *>(QStringLiteral("lookPreviewButton")), Qt::LeftButton);
    // Neither the switch nor the sample button may alter the user's look; both clicks are covered
    // by this one comparison.
    QCOMPARE(Look::shared().choiceKey(), before);
}

void TestSkins::modifierBackgroundAndScheme()
{
    QWidget host;
    VLEnvironment::setColorScheme(&host, Look::ColorScheme::Light);
    auto *plain = new QWidget(&host);
    vlLook(plain, false);
    QVERIFY(!plain->findChild<VLBackground *>());
    auto *backed = new QWidget(&host);
    vlLook(backed, true);
    host.resize(300, 200);
    host.show();
    // Resized after vlLook(), so the background has to follow its widget and not keep the size it
    // was created with.
    backed->resize(200, 100);
    auto *background = backed->findChild<VLBackground *>(QStringLiteral("vlLookBackground"));
    QVERIFY(background);
    QCOMPARE(background->geometry(), backed->rect());

    Look::shared().setTheme(QStringLiteral("dark"));
    QVERIFY(VLEnvironment::isDark(backed));
    Look::shared().setTheme(QStringLiteral("system"));
    QVERIFY(!VLEnvironment::isDark(backed));
    Look::shared().setTextScale(1.4);
    // Compares with the look's own 13-point font at scale 1.4, so the check holds no pixel size of
    // its own.
    QCOMPARE(backed->font().pixelSize(), Look::shared().font(13).pixelSize());
}

// Supplies main() with the application object that widgets need. The moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestSkins)
#include "tst_skins.moc"
