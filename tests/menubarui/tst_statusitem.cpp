/*
 * Checks the status item from outside: the pixels of its icon, its saved position, the record it
 * leaves on disk, its tooltip and its menu. Each case builds its own item on the stack and reads
 * results back through the item, the user defaults or the JSON record. Process-wide services are
 * replaced by fakes in init and put back in cleanup, so cases do not depend on each other. Records
 * are written in the background, so a case has to call waitForRecords before it reads a file or
 * counts notices. Menu cases either emit aboutToShow to imitate an opening or pop the menu up for
 * real.
 */
#include "Velmora/menubar/StatusItem.h"

#include "Velmora/core/VelmoraHub.h"
#include "Velmora/core/hub/MenuBarHub.h"
#include "Velmora/menubar/IconController.h"
#include "Velmora/ui/SymbolIcons.h"
#include "platform/Appearance.h"
#include "platform/Bundle.h"
#include "platform/PreferredLanguages.h"
#include "platform/UserDefaults.h"
#include "support/FakeBarColors.h"
#include "support/FakeGlobalHotKeys.h"
#include "support/FakeNotifications.h"
#include "support/TestHome.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Serves as main bundle identifier and defaults domain. The position key and the record's file
// name are spelled out with it below, so those literals have to change together with it.
const QString bundle = QStringLiteral("app.orlin.parcelo");

QColor at(const QImage &image, qreal x, qreal y)
{
    // Coordinates are in points, so they are scaled to pixels and cut down to whole ones. At a
    // ratio of 2, the point (17.25, 11.75) becomes pixel (34, 23).
    const qreal r = image.devicePixelRatio();
    return image.pixelColor(int(x * r), int(y * r));
}

// Adds up the alpha of a region given in points. Zero therefore means every pixel in it is fully
// transparent, whatever its colour. The region must lie inside the image.
qint64 inkIn(const QImage &image, QRectF points)
{
    const qreal r = image.devicePixelRatio();
    qint64 sum = 0;
    // bottom() and right() of a QRect are the last row and column inside it, hence the <= in the
    // loops. At a ratio of 2, the region (17, 8, 4, 8) covers columns 34 to 41 and rows 16 to 31,
    // the last ones of a 42 by 32 image.
    const QRect px = QRectF(points.topLeft() * r, points.size() * r).toRect();
    for (int y = px.top(); y <= px.bottom(); ++y) {
        for (int x = px.left(); x <= px.right(); ++x)
            sum += image.pixelColor(x, y).alpha();
    }
    return sum;
}

// The lightness of the glyph's strongest pixels: 0 for black, 255 for white; -1 for no glyph.
int glyphLightness(const QImage &image)
{
    const qreal r = image.devicePixelRatio();
    int best = -1;
    int alpha = 0;
    // The glyph lies left of the dot's column.
    for (int y = 0; y < int(16 * r); ++y) {
        // The dot starts at 14.5 points. At a ratio of 2 the scan ends at column 27, while the dot
        // begins at column 29, so its colour cannot be taken for the glyph's.
        for (int x = 0; x < int(14 * r); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Strictly greater keeps the first of equally strong pixels, and a fully transparent
            // image never gets in here.
            if (c.alpha() > alpha) {
                alpha = c.alpha();
                best = c.lightness();
            }
        }
    }
    // Pixels at most half opaque are edges or shadow and say little about the glyph's colour, so
    // they count as no glyph.
    return alpha > 128 ? best : -1;
}

} // namespace

// Qt Test runs the private slots as cases and calls init and cleanup around each one, and around
// each row where a slot of the same name ending in _data supplies rows.
class TestStatusItem : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dotWords();
    void iconHasItsOwnMeasures_data();
    void iconHasItsOwnMeasures();
    void noneIsATemplateWithoutDot();
    void firstPictureAsksNoIconTheme();
    void unknownSymbolDrawsOnlyTheDot();
    void firstLaunchSeedsThePosition();
    void userPositionIsKept();
    void creationRegistersTheIcon();
    void grayCreationAnnouncesOnce();
    void updateWithOnlyADot();
    void tooltipNamesTheStateAndText_data();
    void tooltipNamesTheStateAndText();
    void tooltipSetByOthersSurvives();
    void menuIsRebuiltAtEachOpening();
    void menuIsRebuiltOnUpdate();
    void menuItemsRunTheirActions();
    void noTrayMeansHidden();
    void glyphTakesTheBarsColourNotTheAppsLook_data();
    void glyphTakesTheBarsColourNotTheAppsLook();
    void openMenuIsNotRebuiltUnderThePointer();
    void keyEquivalentKeepsItsCase_data();
    void keyEquivalentKeepsItsCase();
    void keyEquivalentsWorkWhileTheMenuIsOpen_data();
    void keyEquivalentsWorkWhileTheMenuIsOpen();

private:
    // Rebuilt for each case. The hot key and bar colour services get plain pointers to the fakes,
    // so these members keep the ownership and must outlive that registration.
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakeNotifications> m_notices;
    std::unique_ptr<FakeGlobalHotKeys> m_keys;
    std::unique_ptr<FakeBarColors> m_bar;
};

void TestStatusItem::initTestCase()
{
    // Without this the glyph's pixels could depend on the icon theme of the machine. The one case
    // that needs a theme switches it on and back off by itself.
    VLSymbolIcons::setThemeIconsEnabled(false);
}

void TestStatusItem::init()
{
    m_home = std::make_unique<TestHome>();
    m_notices = std::make_unique<FakeNotifications>();
    m_keys = std::make_unique<FakeGlobalHotKeys>();
    GlobalHotKeys::setForTesting(m_keys.get());
    m_bar = std::make_unique<FakeBarColors>();
    BarColors::setForTesting(m_bar.get());
    // Reset here once the new home exists, and again in cleanup once it is gone, so no state of
    // one case's hub is carried into the next.
    VLHub::resetForTesting();
    VLMenuBar::resetRootForTesting();
    Bundle main;
    main.identifier = bundle;
    main.path = QStringLiteral("/opt/Tossline.app");
    // Display name, path and identifier have nothing in common, so an assertion shows which of
    // them a value was taken from.
    main.info.insert(QStringLiteral("CFBundleDisplayName"), QStringLiteral("Тосслайн"));
    Bundle::setMain(main);
    UserDefaults::setStandardDomain(bundle);
    // Fixes the language of the tooltips, which would otherwise follow the machine's settings.
    PreferredLanguages::setForTesting(QStringList { QStringLiteral("en-GB") });
}

void TestStatusItem::cleanup()
{
    VLMenuBarIcon::waitForRecords(); // no record of this case lands in the next one's home
    PreferredLanguages::setForTesting(std::nullopt);
    // The fake is unregistered before it is destroyed; the other way round the service would hold
    // a dangling pointer for a moment. The same goes for the bar colours below.
    GlobalHotKeys::setForTesting(nullptr);
    m_keys.reset();
    BarColors::setForTesting(nullptr);
    m_bar.reset();
    m_notices.reset();
    m_home.reset();
    VLHub::resetForTesting();
    VLMenuBar::resetRootForTesting();
}

void TestStatusItem::dotWords()
{
    using Dot = VLStatusItem::Dot;
    const QStringList words { QStringLiteral("green"), QStringLiteral("yellow"), QStringLiteral("red"),
        QStringLiteral("gray"), QStringLiteral("blue"), QStringLiteral("purple"), QStringLiteral("none") };
    // Each word has to survive the way to a Dot and back. The optional is dereferenced unchecked,
    // so the list may hold only words that dotFromName knows.
    for (const QString &word : words)
        QCOMPARE(VLStatusItem::name(*VLStatusItem::dotFromName(word)), word);
    // Names are matched with their case, and an unknown word gives an empty optional instead of a
    // default dot.
    QVERIFY(!VLStatusItem::dotFromName(QStringLiteral("Green")));
    QVERIFY(!VLStatusItem::dotFromName(QStringLiteral("orange")));
    // Blue and purple stay separate values with their own names, but share green's colour.
    QCOMPARE(VLStatusItem::color(Dot::blue), VLStatusItem::color(Dot::green));
    QCOMPARE(VLStatusItem::color(Dot::purple), VLStatusItem::color(Dot::green));
    QCOMPARE(VLStatusItem::color(Dot::none).alpha(), 0);
}

void TestStatusItem::iconHasItsOwnMeasures_data()
{
    QTest::addColumn<QString>("dot");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("gray") << QStringLiteral("gray") << VLStatusItem::color(VLStatusItem::Dot::gray);
    QTest::newRow("red") << QStringLiteral("red") << VLStatusItem::color(VLStatusItem::Dot::red);
    // The row passes the word blue but expects green's colour, so the mapping is checked in the
    // drawn pixels and not only in color().
    QTest::newRow("blue is drawn green") << QStringLiteral("blue") << VLStatusItem::color(VLStatusItem::Dot::green);
}

void TestStatusItem::iconHasItsOwnMeasures()
{
    QFETCH(QString, dot);
    QFETCH(QColor, colour);
    // The scale is fixed at 2, so the half points used below fall on whole pixels.
    const auto icon = VLStatusItem::icon(
        QStringLiteral("dot.radiowaves.left.and.right"), *VLStatusItem::dotFromName(dot), std::nullopt, 2);
    QVERIFY(!icon.isTemplate);
    QCOMPARE(icon.image.deviceIndependentSize(), QSizeF(21, 16));
    // The dot: 5.5 wide, 1 from the right edge, 1.5 above the bottom: x 14.5…20, y 9…14.5.
    QCOMPARE(at(icon.image, 17.25, 11.75), colour);
    // Same column, above the dot: this would fail if the dot sat in the top corner or filled the
    // column.
    QCOMPARE(at(icon.image, 17.25, 3.0).alpha(), 0);
    // Its shadow ring reaches 1 further; nothing below it.
    QVERIFY(at(icon.image, 17.25, 8.25).alpha() > 0);
    // The dot ends at 14.5 and its ring at 15.5. The sample at 15.75 reads pixel row 31, which
    // covers 15.5 to 16 and so must be clear.
    QCOMPARE(at(icon.image, 17.25, 15.75).alpha(), 0);
    // The glyph is drawn left of the dot, centred in the remaining 16 points.
    QVERIFY(inkIn(icon.image, QRectF(0, 0, 8, 16)) > 0);
    QVERIFY(inkIn(icon.image, QRectF(8, 0, 8, 16)) > 0);
    // The picture is kept for a look by eye. Nothing is asserted about the file, so a failed save
    // does not fail the case.
    const QString dir = qEnvironmentVariable("VL_BUILD_DIR") + QStringLiteral("/shots");
    QDir().mkpath(dir);
    icon.image.save(dir + QStringLiteral("/status-item-") + dot + QStringLiteral(".png"));
}

void TestStatusItem::noneIsATemplateWithoutDot()
{
    const auto icon = VLStatusItem::icon(QStringLiteral("dot.radiowaves.left.and.right"), VLStatusItem::Dot::none);
    QVERIFY(icon.isTemplate);
    // The size stays the same without a dot, so the item keeps its width in the bar when the dot
    // comes or goes.
    QCOMPARE(icon.image.deviceIndependentSize(), QSizeF(21, 16));
    // The region starts at 17, right of the 16 points where the glyph is drawn, and takes in the
    // right part of the dot's place, 14.5 to 20.
    QCOMPARE(inkIn(icon.image, QRectF(17, 8, 4, 8)), 0);
}

void TestStatusItem::unknownSymbolDrawsOnlyTheDot()
{
    const auto icon = VLStatusItem::icon(QStringLiteral("no.such.symbol"), VLStatusItem::Dot::red, 0.5);
    // Stops at 13 because the dot's shadow ring already begins at 13.5, one point before the dot
    // itself.
    QCOMPARE(inkIn(icon.image, QRectF(0, 0, 13, 16)), 0);
    QCOMPARE(at(icon.image, 17.25, 11.75), VLStatusItem::color(VLStatusItem::Dot::red));
    // With neither glyph nor dot the result is still an image that can be measured, only fully
    // transparent.
    const auto empty = VLStatusItem::icon(QStringLiteral("no.such.symbol"), VLStatusItem::Dot::none);
    QVERIFY(empty.isTemplate);
    QCOMPARE(inkIn(empty.image, QRectF(0, 0, 21, 16)), 0);
}

void TestStatusItem::firstPictureAsksNoIconTheme()
{
    // An icon theme of the test's own with the symbol's icon, a plain square.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString theme = folder.path() + QStringLiteral("/vltest");
    QVERIFY(QDir().mkpath(theme + QStringLiteral("/16x16/apps")));
    QFile index(theme + QStringLiteral("/index.theme"));
    QVERIFY(index.open(QIODevice::WriteOnly));
    // The smallest index the theme needs here: one folder of 16-pixel icons. The file is closed
    // before Qt is pointed at the theme, so the text is on disk by then.
    index.write("[Icon Theme]\nName=vltest\nDirectories=16x16/apps\n\n[16x16/apps]\nSize=16\nType=Threshold\n");
    index.close();
    QImage square(16, 16, QImage::Format_ARGB32);
    square.fill(Qt::black);
    QVERIFY(square.save(theme + QStringLiteral("/16x16/apps/utilities-terminal-symbolic.png")));
    const QStringList paths = QIcon::themeSearchPaths();
    const QString name = QIcon::themeName();
    // The theme settings belong to the whole process, and a failed QCOMPARE returns early, so a
    // guard restores them. It is declared after the folder and before the item: the item goes
    // first, then the settings are restored, then the folder is removed.
    const auto restore = qScopeGuard([&paths, &name] {
        QIcon::setThemeSearchPaths(paths);
        QIcon::setThemeName(name);
        VLSymbolIcons::setThemeIconsEnabled(false);
    });
    // Taken while theme icons are still off, this is the reference for the drawn glyph.
    const QImage drawn = VLStatusItem::icon(QStringLiteral("terminal"), VLStatusItem::Dot::none).image;
    QIcon::setThemeSearchPaths({ folder.path() });
    QIcon::setThemeName(QStringLiteral("vltest"));
    VLSymbolIcons::setThemeIconsEnabled(true);

    // The tray gets the drawn glyph at once; the theme is read once the event loop runs, and its
    // icon then takes the glyph's place.
    VLStatusItem item(QStringLiteral("terminal"), VLStatusItem::Dot::none);
    QCOMPARE(item.item()->image(), drawn);
    // QTRY_VERIFY runs the event loop while it waits, which is what lets the theme be read. The
    // loop must not run between the item's construction and the comparison above.
    QTRY_VERIFY(item.item()->image() != drawn);
    QCOMPARE(item.item()->image(), VLStatusItem::icon(QStringLiteral("terminal"), VLStatusItem::Dot::none).image);
}

void TestStatusItem::firstLaunchSeedsThePosition()
{
    const QString key = VLStatusItem::positionKey(bundle);
    // The key is written out in full because it names a stored value: under another key, positions
    // already saved would no longer be found.
    QCOMPARE(key, QStringLiteral("NSStatusItem Preferred Position app.orlin.parcelo"));
    VLStatusItem item(QStringLiteral("dot.radiowaves.left.and.right"), VLStatusItem::Dot::gray);
    QCOMPARE(UserDefaults::standard().object(key), QVariant(300.0));
    QCOMPARE(item.item()->autosaveName(), bundle);
}

void TestStatusItem::userPositionIsKept()
{
    const QString key = VLStatusItem::positionKey(bundle);
    // Stored before the item exists and different from the seed of 300, so an item that seeded
    // without looking would be caught.
    UserDefaults::standard().set(key, qint64(1234));
    VLStatusItem item(QStringLiteral("dot.radiowaves.left.and.right"), VLStatusItem::Dot::gray);
    QCOMPARE(UserDefaults::standard().object(key), QVariant(qint64(1234)));
}

void TestStatusItem::creationRegistersTheIcon()
{
    VLStatusItem item(QStringLiteral("dot.radiowaves.left.and.right"), VLStatusItem::Dot::blue);
    // The record is written in the background; without the wait the file might not exist yet or
    // hold the earlier gray state.
    VLMenuBarIcon::waitForRecords();
    QFile file(m_home->file(QStringLiteral("Library/Application Support/Velmora/hub/icons/app.orlin.parcelo.json")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
    // The item was made with a blue dot, yet the record says green, so readers of the record see
    // the drawn state and not the word the app used.
    QCOMPARE(record.value(QStringLiteral("dot")).toString(), QStringLiteral("green"));
    QCOMPARE(record.value(QStringLiteral("name")).toString(), QStringLiteral("Тосслайн"));
    QCOMPARE(record.value(QStringLiteral("app")).toString(), QStringLiteral("/opt/Tossline.app"));
    QCOMPARE(record.value(QStringLiteral("symbol")).toString(), QStringLiteral("dot.radiowaves.left.and.right"));
    QCOMPARE(item.bar()->bundle(), bundle);
    // The controller's first record says gray; the item's first update makes it green.
    QCOMPARE(m_notices->postedNames().count(VLMenuBar::registeredNotice()), 2);
}

void TestStatusItem::grayCreationAnnouncesOnce()
{
    VLStatusItem item(QStringLiteral("dot.radiowaves.left.and.right"), VLStatusItem::Dot::gray);
    VLMenuBarIcon::waitForRecords();
    QCOMPARE(m_notices->postedNames().count(VLMenuBar::registeredNotice()), 1);
    // The same dot with an empty reason changes nothing in the record, so no further notice may go
    // out.
    item.update({ .dot = VLStatusItem::Dot::gray, .why = QString() });
    VLMenuBarIcon::waitForRecords();
    QCOMPARE(m_notices->postedNames().count(VLMenuBar::registeredNotice()), 1);
}

void TestStatusItem::updateWithOnlyADot()
{
    VLStatusItem item(QStringLiteral("wave.3.right"), VLStatusItem::Dot::green, 0.5, QStringLiteral("2 files"));
    QCOMPARE(item.item()->title(), QStringLiteral("2 files"));
    // The tooltip is the app's display name, the word for the dot's state and, if there is a text,
    // the text after a middle dot.
    QCOMPARE(item.item()->toolTip(), QStringLiteral("Тосслайн: working · 2 files"));
    const QImage before = item.item()->image();

    // Fields left out are not all treated alike: symbol and variable level are kept, while the
    // text is cleared from both title and tooltip.
    item.update({ .dot = VLStatusItem::Dot::red });
    QCOMPARE(item.symbol(), QStringLiteral("wave.3.right"));
    QCOMPARE(item.dot(), VLStatusItem::Dot::red);
    QCOMPARE(item.item()->title(), QString());
    QCOMPARE(item.item()->toolTip(), QStringLiteral("Тосслайн: broken"));
    // Same glyph with the same variable level, another dot.
    QCOMPARE(
        item.item()->image(), VLStatusItem::icon(QStringLiteral("wave.3.right"), VLStatusItem::Dot::red, 0.5).image);
    QVERIFY(item.item()->image() != before);

    // This time the dot is left out. It stays red from the update before, as the record shows at
    // the end.
    item.update({ .symbol = QStringLiteral("clock"), .text = QStringLiteral("x"), .why = QStringLiteral("because") });
    QCOMPARE(item.bar()->symbol(), QStringLiteral("clock"));
    VLMenuBarIcon::waitForRecords();
    QFile file(VLMenuBar::iconsDir(VLHub::root()) + QStringLiteral("/app.orlin.parcelo.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(record.value(QStringLiteral("symbol")).toString(), QStringLiteral("clock"));
    QCOMPARE(record.value(QStringLiteral("text")).toString(), QStringLiteral("x"));
    QCOMPARE(record.value(QStringLiteral("why")).toString(), QStringLiteral("because"));
    QCOMPARE(record.value(QStringLiteral("dot")).toString(), QStringLiteral("red"));
}

void TestStatusItem::tooltipNamesTheStateAndText_data()
{
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QString>("dot");
    QTest::addColumn<QString>("tip");
    QTest::newRow("English, green") << QStringList { QStringLiteral("en-US") } << QStringLiteral("green")
                                    << QStringLiteral("Тосслайн: working");
    QTest::newRow("Russian, yellow") << QStringList { QStringLiteral("ru-RU") } << QStringLiteral("yellow")
                                     << QStringLiteral("Тосслайн: ждёт вас");
    QTest::newRow("Indonesian, purple") << QStringList { QStringLiteral("id") } << QStringLiteral("purple")
                                        << QStringLiteral("Тосслайн: berjalan");
    // An empty list is a case of its own: the words then come from Russian and not from English.
    QTest::newRow("no language: Russian")
        << QStringList {} << QStringLiteral("none") << QStringLiteral("Тосслайн: выключено");
}

void TestStatusItem::tooltipNamesTheStateAndText()
{
    QFETCH(QStringList, languages);
    QFETCH(QString, dot);
    QFETCH(QString, tip);
    // Replaces the en-GB of init and has to come before the item, whose tooltip is read right
    // after construction.
    PreferredLanguages::setForTesting(languages);
    VLStatusItem item(QStringLiteral("clock"), *VLStatusItem::dotFromName(dot));
    QCOMPARE(item.item()->toolTip(), tip);
}

void TestStatusItem::tooltipSetByOthersSurvives()
{
    VLStatusItem item(QStringLiteral("clock"), VLStatusItem::Dot::gray);
    item.item()->setToolTip(QStringLiteral("Drop files here"));
    // The new dot and text would normally change the tooltip. Since the app has set its own, the
    // update has to leave it alone.
    item.update({ .dot = VLStatusItem::Dot::green, .text = QStringLiteral("1") });
    QCOMPARE(item.item()->toolTip(), QStringLiteral("Drop files here"));
    // Once the app clears its own tooltip, the item takes over again.
    item.item()->setToolTip(QString());
    item.update({ .dot = VLStatusItem::Dot::red });
    QCOMPARE(item.item()->toolTip(), QStringLiteral("Тосслайн: broken"));
}

void TestStatusItem::menuIsRebuiltAtEachOpening()
{
    VLStatusItem item(QStringLiteral("clock"), VLStatusItem::Dot::gray);
    // The menu object stays the same for all openings and only its actions are exchanged, so this
    // pointer can be used throughout the case.
    QMenu *menu = item.attachedMenu();
    QCOMPARE(item.item()->menu(), menu);
    QCOMPARE(item.item()->tray()->contextMenu(), menu);
    QVERIFY(menu->actions().isEmpty());

    QString state = QStringLiteral("AirDrop is off");
    int builds = 0;
    // The builder returns a new menu without a parent. It captures state by reference, so each
    // build sees the value of that moment.
    item.setMenu([&] {
        ++builds;
        auto *built = new QMenu;
        built->addAction(VLStatusItem::header(state));
        built->addSeparator();
        built->addAction(VLStatusItem::item(QStringLiteral("Quit"), QStringLiteral("q"), std::nullopt, true, [] {}));
        return built;
    });
    // setMenu may call the builder itself, so openings are counted from here and not from zero.
    const int afterSet = builds;

    emit menu->aboutToShow();
    QCOMPARE(builds, afterSet + 1);
    QCOMPARE(menu->actions().size(), 3);
    QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("AirDrop is off"));
    QVERIFY(menu->actions().at(1)->isSeparator());

    state = QStringLiteral("AirDrop: Everyone");
    // The size is still 3 after a second opening: old actions are replaced, not added to.
    emit menu->aboutToShow();
    QCOMPARE(menu->actions().size(), 3);
    QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("AirDrop: Everyone"));
    QCOMPARE(menu->actions().at(2)->text(), QStringLiteral("Quit"));

    // The old items go once control returns to the loop.
    QPointer<QAction> old = menu->actions().at(0);
    emit menu->aboutToShow();
    // The rebuilt menu no longer shows the old action, but the object is still alive, so code
    // running inside that action can finish.
    QVERIFY(old);
    // No event loop runs here, so the pending deletions are carried out by hand; the QPointer then
    // turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!old);

    // Without a builder the menu stays empty.
    item.setMenu({});
    emit menu->aboutToShow();
    QVERIFY(menu->actions().isEmpty());
}

void TestStatusItem::menuIsRebuiltOnUpdate()
{
    VLStatusItem item(QStringLiteral("clock"), VLStatusItem::Dot::gray);
    QString state = QStringLiteral("Checking…");
    item.setMenu([&] {
        auto *built = new QMenu;
        built->addAction(VLStatusItem::header(state));
        return built;
    });
    // The menu was never opened, so setMenu itself must have filled it.
    QCOMPARE(item.attachedMenu()->actions().at(0)->text(), QStringLiteral("Checking…"));
    state = QStringLiteral("Contacts Only");
    // Nobody asks for a rebuild here: the update alone runs the builder again on a closed menu.
    item.update({ .dot = VLStatusItem::Dot::green });
    QCOMPARE(item.attachedMenu()->actions().size(), 1);
    QCOMPARE(item.attachedMenu()->actions().at(0)->text(), QStringLiteral("Contacts Only"));
}

void TestStatusItem::menuItemsRunTheirActions()
{
    QAction *header = VLStatusItem::header(QStringLiteral("State"));
    QVERIFY(!header->isEnabled());
    QVERIFY(header->shortcut().isEmpty());
    // The action comes without a parent, so whoever asked for it has to delete it, unless a menu
    // takes it over.
    delete header;

    int fired = 0;
    QAction *send = VLStatusItem::item(
        QStringLiteral("Send Files…"), QStringLiteral("o"), QStringLiteral("paperplane"), true, [&] { ++fired; });
    QCOMPARE(send->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    QVERIFY(!send->icon().isNull());
    QVERIFY(send->isEnabled());
    send->trigger();
    QCOMPARE(fired, 1);

    // An empty key gives no shortcut and a missing symbol gives no icon, so neither needs a
    // special call.
    QAction *off = VLStatusItem::item(QStringLiteral("Off"), QString(), std::nullopt, false, [&] { ++fired; });
    QVERIFY(off->shortcut().isEmpty());
    QVERIFY(off->icon().isNull());
    QVERIFY(!off->isEnabled());

    // An item chosen from the menu can rebuild that same menu without pulling the rug from under itself.
    VLStatusItem item(QStringLiteral("clock"), VLStatusItem::Dot::gray);
    item.setMenu([&] {
        auto *built = new QMenu;
        built->addAction(
            VLStatusItem::item(QStringLiteral("Check Now"), QString(), QStringLiteral("stethoscope"), true, [&] {
                ++fired;
                item.update({ .dot = VLStatusItem::Dot::green });
            }));
        return built;
    });
    // The handler updates the item, which rebuilds the menu holding the very action that is still
    // running. This works only because old actions are deleted later and not on the spot.
    item.attachedMenu()->actions().at(0)->trigger();
    // One run from Send Files above and one from Check Now; the disabled action was never
    // triggered.
    QCOMPARE(fired, 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(item.attachedMenu()->actions().size(), 1);
    delete send;
    delete off;
}

void TestStatusItem::noTrayMeansHidden()
{
    // The offscreen desktop has no tray: the app must show its window instead.
    VLStatusItem item(QStringLiteral("clock"), VLStatusItem::Dot::gray);
    // A precondition rather than a result: where a tray exists, the next line would prove nothing.
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    QVERIFY(item.isHidden());
}

void TestStatusItem::glyphTakesTheBarsColourNotTheAppsLook_data()
{
    QTest::addColumn<Appearance::Mode>("look");
    QTest::addColumn<bool>("darkBar");
    // Look and bar are opposites in both rows, so a glyph that followed the app's look would come
    // out with the wrong lightness.
    QTest::newRow("light look, dark bar") << Appearance::Light << true;
    QTest::newRow("dark look, light bar") << Appearance::Dark << false;
}

void TestStatusItem::glyphTakesTheBarsColourNotTheAppsLook()
{
    QFETCH(Appearance::Mode, look);
    QFETCH(bool, darkBar);
    // The appearance is shared by the whole process, so it is set back to System at the end of the
    // case.
    Appearance::shared().set(look);
    m_bar->setDarkBar(darkBar);

    VLStatusItem item(QStringLiteral("dot.radiowaves.left.and.right"), VLStatusItem::Dot::green);
    const int lightness = glyphLightness(item.item()->image());
    QVERIFY2(lightness >= 0, "no glyph drawn");
    // A dark bar needs a light glyph and a light bar a dark one. The limits of 200 and 60 leave
    // room for shades that are not pure white or black.
    if (darkBar)
        QVERIFY2(lightness > 200, qPrintable(QString::number(lightness)));
    else
        QVERIFY2(lightness < 60, qPrintable(QString::number(lightness)));

    // The bar changes its colours: the glyph follows without any update of the item.
    m_bar->setDarkBar(!darkBar);
    // Read straight after the change, without running the event loop, so the repaint has to happen
    // at once.
    const int after = glyphLightness(item.item()->image());
    if (darkBar)
        QVERIFY2(after < 60, qPrintable(QString::number(after)));
    else
        QVERIFY2(after > 200, qPrintable(QString::number(after)));

    // A colour the tray publishes itself is taken as it is.
    m_bar->setLabel(QColor(0xFF, 0x80, 0x00));
    // The left icon gets its colour from the bar, the right one is told it outright. Equal images
    // mean the published colour was not turned into black or white.
    QCOMPARE(VLStatusItem::icon(QStringLiteral("clock"), VLStatusItem::Dot::gray).image,
        item.icon(QStringLiteral("clock"), VLStatusItem::Dot::gray, std::nullopt, 2, QColor(0xFF, 0x80, 0x00)).image);

    const QString dir = qEnvironmentVariable("VL_BUILD_DIR") + QStringLiteral("/shots");
    QDir().mkpath(dir);
    m_bar->setDarkBar(darkBar);
    item.item()->image().save(dir + QStringLiteral("/status-item-on-")
        + (darkBar ? QStringLiteral("dark") : QStringLiteral("light")) + QStringLiteral("-bar.png"));
    Appearance::shared().set(Appearance::System);
}

void TestStatusItem::openMenuIsNotRebuiltUnderThePointer()
{
    VLStatusItem item(QStringLiteral("clock"), VLStatusItem::Dot::gray);
    QString state = QStringLiteral("Checking…");
    int builds = 0;
    item.setMenu([&] {
        ++builds;
        auto *built = new QMenu;
        built->addAction(VLStatusItem::header(state));
        return built;
    });
    QMenu *menu = item.attachedMenu();
    menu->popup(QPoint(10, 10));
    QTRY_VERIFY(menu->isVisible());
    QPointer<QAction> shown = menu->actions().at(0);
    // Opening builds the menu as well, so the count is taken only once it is visible.
    const int whenOpened = builds;

    // Updates while the menu is open leave the items under the pointer alone.
    state = QStringLiteral("Contacts Only");
    item.update({ .dot = VLStatusItem::Dot::green });
    // An explicit request is held back just like the one that comes with an update.
    item.setMenuNeedsUpdate();
    QCOMPARE(builds, whenOpened);
    QCOMPARE(menu->actions().at(0), shown.data());
    QCOMPARE(shown->text(), QStringLiteral("Checking…"));

    // Once it closes, it catches up.
    menu->hide();
    // Two requests came in while the menu was open, yet closing it leads to a single build. The
    // check waits because that build may need the event loop.
    QTRY_COMPARE(builds, whenOpened + 1);
    QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Contacts Only"));

    // Closed, a change is built at once.
    state = QStringLiteral("Everyone");
    item.setMenuNeedsUpdate();
    // Compared without waiting: on a closed menu the build is done before setMenuNeedsUpdate
    // returns.
    QCOMPARE(builds, whenOpened + 2);
    QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Everyone"));
}

void TestStatusItem::keyEquivalentKeepsItsCase_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::newRow("o") << QStringLiteral("o") << QKeySequence(Qt::CTRL | Qt::Key_O);
    // A capital letter stands for Shift, so o and O are two different shortcuts; Ctrl is added to
    // both.
    QTest::newRow("O adds Shift") << QStringLiteral("O") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O);
    QTest::newRow("q") << QStringLiteral("q") << QKeySequence(Qt::CTRL | Qt::Key_Q);
    QTest::newRow("comma") << QStringLiteral(",") << QKeySequence(Qt::CTRL | Qt::Key_Comma);
    QTest::newRow("none") << QString() << QKeySequence();
}

void TestStatusItem::keyEquivalentKeepsItsCase()
{
    QFETCH(QString, key);
    QFETCH(QKeySequence, shortcut);
    // The action has no parent; the unique_ptr deletes it even when the comparison fails and
    // returns early.
    std::unique_ptr<QAction> action(VLStatusItem::item(QStringLiteral("x"), key, std::nullopt, true, [] {}));
    QCOMPARE(action->shortcut(), shortcut);
}

void TestStatusItem::keyEquivalentsWorkWhileTheMenuIsOpen_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("fired");
    QTest::newRow("Ctrl+O") << int(Qt::Key_O) << int(Qt::ControlModifier) << QStringLiteral("send");
    QTest::newRow("Ctrl+Q") << int(Qt::Key_Q) << int(Qt::ControlModifier) << QStringLiteral("quit");
    // The menu has an item for Ctrl+O only. Nothing may fire, so Shift must not be ignored when
    // keys are matched.
    QTest::newRow("Ctrl+Shift+O is another key")
        << int(Qt::Key_O) << int(Qt::ControlModifier | Qt::ShiftModifier) << QString();
    // Ctrl+D does belong to an item, but a disabled one, so its action must not run.
    QTest::newRow("disabled item") << int(Qt::Key_D) << int(Qt::ControlModifier) << QString();
}

void TestStatusItem::keyEquivalentsWorkWhileTheMenuIsOpen()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, fired);
    VLStatusItem item(QStringLiteral("clock"), VLStatusItem::Dot::gray);
    QStringList ran;
    item.setMenu([&] {
        auto *built = new QMenu;
        built->addAction(VLStatusItem::header(QStringLiteral("State")));
        built->addAction(VLStatusItem::item(QStringLiteral("Send Files…"), QStringLiteral("o"), std::nullopt, true,
            [&] { ran << QStringLiteral("send"); }));
        built->addAction(VLStatusItem::item(
            QStringLiteral("Off"), QStringLiteral("d"), std::nullopt, false, [&] { ran << QStringLiteral("off"); }));
        built->addAction(VLStatusItem::item(
            QStringLiteral("Quit"), QStringLiteral("q"), std::nullopt, true, [&] { ran << QStringLiteral("quit"); }));
        return built;
    });
    QMenu *menu = item.attachedMenu();
    menu->popup(QPoint(10, 10));
    QTRY_VERIFY(menu->isVisible());
    // The key goes straight to the open menu, because that is where a pop-up receives keys while
    // it is shown.
    QTest::keyClick(menu, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(ran, fired.isEmpty() ? QStringList {} : QStringList { fired });
    // A key that runs an item also closes the menu; one that runs nothing leaves it open.
    QCOMPARE(menu->isVisible(), fired.isEmpty());
    // Closes the menu for the rows in which nothing fired, so no pop-up is left open when the row
    // ends.
    menu->hide();
}

// The class is declared in a .cpp with Q_OBJECT, so the .moc file has to be included after it for
// the slots to be found.
QTEST_MAIN(TestStatusItem)
#include "tst_statusitem.moc"
