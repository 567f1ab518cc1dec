#include "Velmora/core/Strings.h"
#include "Velmora/look/Look.h"
#include "Velmora/ui/Background.h"
#include "Velmora/ui/Chip.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/Segmented.h"
#include "Velmora/ui/Skins.h"
#include "Velmora/ui/SystemColors.h"

#include <QLayout>
#include <QSignalSpy>
#include <QTest>

// The look preview, the look modifier and the kit's segmented control.
class TestSkins : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void segmentedReportsOnlyClicks();
    void segmentedUnknownTagSelectsNothing();

    void previewTexts();
    void previewFollowsDensityAndRadius_data();
    void previewFollowsDensityAndRadius();
    void previewScheme();
    void previewSwitchOnlyFlips();

    void controlSize_data();
    void controlSize();
    void modifierBackgroundAndScheme();
};

void TestSkins::init()
{
    Look::shared().reset();
    VL::setLanguage(QStringLiteral("en"));
}

void TestSkins::cleanup()
{
    Look::shared().reset();
}

void TestSkins::segmentedReportsOnlyClicks()
{
    VLSegmented picker;
    picker.addSegment(QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("segA"));
    QAbstractButton *b = picker.addSegment(QStringLiteral("B"), QStringLiteral("b"), QStringLiteral("segB"));
    picker.resize(200, 30);
    picker.show();
    QSignalSpy picked(&picker, &VLSegmented::picked);
    picker.select(QStringLiteral("a"));
    QCOMPARE(picked.count(), 0);
    QCOMPARE(picker.selected(), QVariant(QStringLiteral("a")));
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(picked.count(), 1);
    QCOMPARE(picked.at(0).at(0), QVariant(QStringLiteral("b")));
    QCOMPARE(picker.selected(), QVariant(QStringLiteral("b")));
}

void TestSkins::segmentedUnknownTagSelectsNothing()
{
    VLSegmented picker;
    picker.addSegment(QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("segA"));
    picker.addSegment(QStringLiteral("B"), QStringLiteral("b"), QStringLiteral("segB"));
    picker.select(QStringLiteral("b"));
    picker.select(QStringLiteral("zzz"));
    QVERIFY(!picker.selected().isValid());
    QVERIFY(!picker.segment(0)->isChecked());
    QVERIFY(!picker.segment(1)->isChecked());
}

void TestSkins::previewTexts()
{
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
    Look::shared().setDensity(density);
    Look::shared().setRadiusScale(radius);
    QCOMPARE(preview.outerSpacing(), spacing);
    const QLayout *outer = preview.findChild<QWidget *>(QStringLiteral("lookPreviewContent"))->layout();
    QCOMPARE(outer->spacing(), preview.outerSpacing());
    QCOMPARE(outer->contentsMargins().left(), padding);
    QCOMPARE(preview.cardSpacing(), card);
    QCOMPARE(preview.buttonSpacing(), buttons);
    QCOMPARE(preview.cornerRadius(), corner);
    // The background is cut to the corners: square corners keep the top-left pixel, round ones not.
    auto *background = preview.findChild<VLBackground *>(QStringLiteral("lookPreviewBackground"));
    QCOMPARE(background->mask().contains(QPoint(0, 0)), radius == 0);
}

void TestSkins::previewScheme()
{
    QWidget host;
    VLEnvironment::setColorScheme(&host, Look::ColorScheme::Light);
    auto *preview = new VLLookPreview(&host);
    Look::shared().setTheme(QStringLiteral("dark"));
    QVERIFY(preview->isDark());
    Look::shared().setTheme(QStringLiteral("system"));
    QVERIFY(!preview->isDark());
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
    QCOMPARE(Look::shared().choiceKey(), before);
}

void TestSkins::controlSize_data()
{
    QTest::addColumn<double>("density");
    QTest::addColumn<QString>("size");
    QTest::newRow("0.87") << 0.87 << QStringLiteral("small");
    QTest::newRow("0.88") << 0.88 << QStringLiteral("regular");
    QTest::newRow("1.15") << 1.15 << QStringLiteral("regular");
    QTest::newRow("1.16") << 1.16 << QStringLiteral("large");
}

void TestSkins::controlSize()
{
    QFETCH(double, density);
    QFETCH(QString, size);
    QWidget view;
    vlLook(&view, false);
    Look::shared().setDensity(density);
    QCOMPARE(view.property("vlControlSize").toString(), size);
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
    backed->resize(200, 100);
    auto *background = backed->findChild<VLBackground *>(QStringLiteral("vlLookBackground"));
    QVERIFY(background);
    QCOMPARE(background->geometry(), backed->rect());

    Look::shared().setTheme(QStringLiteral("dark"));
    QVERIFY(VLEnvironment::isDark(backed));
    Look::shared().setTheme(QStringLiteral("system"));
    QVERIFY(!VLEnvironment::isDark(backed));
    Look::shared().setTextScale(1.4);
    QCOMPARE(backed->font().pixelSize(), Look::shared().font(13).pixelSize());
}

QTEST_MAIN(TestSkins)
#include "tst_skins.moc"
