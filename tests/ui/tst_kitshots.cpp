/*
 * Lays out the kit's widgets in windows, grabs them and saves the results as PNG pictures, adding
 * a few pixel and layer checks that a picture alone would not settle. window() puts any content
 * over a background in a chosen scheme, and save() writes a grab to the folder that initTestCase()
 * prepared. Windows are shown and their pending events handled before a grab, while the snapshot
 * desktop is grabbed without being shown. cleanup() takes back changes to the shared look after
 * every row.
 */
#include "Velmora/core/Strings.h"
#include "Velmora/look/Look.h"
#include "Velmora/look/Tokens.h"
#include "Velmora/ui/AboutView.h"
#include "Velmora/ui/Background.h"
#include "Velmora/ui/Buttons.h"
#include "Velmora/ui/Card.h"
#include "Velmora/ui/Chip.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Icons.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/Panel.h"
#include "Velmora/ui/Row.h"
#include "Velmora/ui/Section.h"
#include "Velmora/ui/Signal.h"
#include "Velmora/ui/SignalBars.h"
#include "Velmora/ui/StatusDot.h"
#include "Velmora/ui/SymbolIcons.h"
#include "Velmora/ui/ToggleRow.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QTest>
#include <QVBoxLayout>

// Pictures of every kit piece and of the about panel, light and dark, for people to look at:
// written under the build folder's "shots". Each picture is also checked for being drawn at all.
class TestKitShots : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void pieces_data();
    void pieces();
    void about_data();
    void about();
    void backgrounds_data();
    void backgrounds();
    void desktop_data();
    void desktop();

private:
    // An empty area stands for the whole widget.
    QString save(QWidget *w, const QString &name, const QRect &area = {});
    // Set once in initTestCase() and read by save(), so nothing can be saved before that has run.
    QString m_folder;
};

namespace {

// A window: the look's background under the content, both filling it.
QWidget *window(QWidget *content, bool dark, const QSize &size)
{
    // Has no parent, so the caller owns it and keeps it in a unique_ptr. The layout makes the
    // background and the content its children, so the caller must not delete the content
    // separately.
    auto *host = new QWidget;
    VLEnvironment::setColorScheme(host, dark ? Look::ColorScheme::Dark : Look::ColorScheme::Light);
    auto *stack = new QStackedLayout(host);
    // By default a stacked layout shows one widget at a time; here both have to be visible at
    // once.
    stack->setStackingMode(QStackedLayout::StackAll);
    auto *background = new VLBackground;
    stack->addWidget(background);
    stack->addWidget(content);
    // The current widget is the one raised to the top. The first one added becomes current by
    // itself, and that is the background, which would cover the content.
    stack->setCurrentWidget(content);
    host->resize(size);
    return host;
}

// Builds a column with samples of the pieces. The object names matter: pieces() finds the parts by
// them to cut its pictures, so a renamed part makes that test fail. The page is returned without a
// parent and is handed to window().
QWidget *piecesPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto *rows = new QWidget;
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->addWidget(new VLRow(QStringLiteral("Visibility"), QStringLiteral("Contacts Only")));
    rowsLayout->addWidget(new VLRow(QStringLiteral("Address"), QStringLiteral("3c:22:fb:91:0a:7e"), true));
    auto *panel = new VLPanel(12, new VLSection(QStringLiteral("Network"), rows));
    panel->setObjectName(QStringLiteral("panel"));
    column->addWidget(panel);

    auto *toggles = new QWidget;
    auto *togglesLayout = new QVBoxLayout(toggles);
    togglesLayout->setContentsMargins(0, 0, 0, 0);
    togglesLayout->setSpacing(10);
    togglesLayout->addWidget(new VLToggleRow(QStringLiteral("Open at login"), std::nullopt, true));
    togglesLayout->addWidget(
        new VLToggleRow(QStringLiteral("Show in menu bar"), QStringLiteral("The icon takes drops of files"), false));
    auto *card = new VLCard(12, toggles);
    card->setObjectName(QStringLiteral("card"));
    column->addWidget(card);

    auto *buttons = new QWidget;
    buttons->setObjectName(QStringLiteral("buttons"));
    auto *buttonRow = new QHBoxLayout(buttons);
    // The bottom margin is 4 larger than the top one, which gives the shadow below the buttons
    // some room.
    buttonRow->setContentsMargins(10, 10, 10, 14);
    auto *primary = new QPushButton(QStringLiteral("Send files…"));
    VLPrimaryButtonStyle::apply(primary);
    auto *secondary = new QPushButton(QStringLiteral("Open Finder"));
    VLSecondaryButtonStyle::apply(secondary);
    auto *pressed = new QPushButton(QStringLiteral("Pressed"));
    VLPrimaryButtonStyle::apply(pressed);
    // Holds the button in its pressed state without a mouse, so both states appear in one picture.
    pressed->setDown(true);
    buttonRow->addWidget(primary);
    buttonRow->addWidget(secondary);
    buttonRow->addWidget(pressed);
    buttonRow->addStretch(1);
    column->addWidget(buttons);

    auto *marks = new QWidget;
    marks->setObjectName(QStringLiteral("marks"));
    auto *markRow = new QHBoxLayout(marks);
    markRow->setContentsMargins(10, 10, 10, 10);
    markRow->setSpacing(10);
    const VLStatusColors &status = VLTokens::status();
    for (const VLLiveColor &c : { status.good, status.warn, status.bad, status.idle, status.info })
        markRow->addWidget(new VLStatusDot(c, 10));
    markRow->addSpacing(10);
    // One reading for each level from 4 down to 0. The colours run through good twice, warn once
    // and bad twice, as the colour follows limits of its own.
    for (int rssi : { -50, -60, -70, -80, -90 })
        markRow->addWidget(new VLSignalBars(VLSignal::level(rssi), VLSignal::color(rssi)));
    // Bars made without a colour, to show them beside the coloured ones.
    markRow->addWidget(new VLSignalBars(2));
    markRow->addSpacing(10);
    markRow->addWidget(new VLChip(QStringLiteral("beta")));
    markRow->addWidget(new VLChip(QStringLiteral("ready"), QColor(52, 199, 89)));
    markRow->addWidget(new VLChip(QStringLiteral("slow"), QColor(255, 204, 0)));
    markRow->addSpacing(10);
    markRow->addWidget(new VLIconView(QStringLiteral("dot.radiowaves.left.and.right"), 16));
    markRow->addWidget(new VLIconView(QStringLiteral("checkmark"), 16));
    QImage picture(40, 40, QImage::Format_ARGB32);
    {
        // The block ends the painter before the picture is handed to the icon view.
        QPainter p(&picture);
        QLinearGradient g(0, 0, 40, 40);
        g.setColorAt(0, Qt::yellow);
        g.setColorAt(1, Qt::darkBlue);
        p.fillRect(picture.rect(), g);
    }
    markRow->addWidget(new VLIconView(picture, QSize(20, 20)));
    markRow->addStretch(1);
    column->addWidget(marks);

    auto *fill = new VLPanelFill(14);
    fill->setObjectName(QStringLiteral("fill"));
    // The fill has no content to give it a height, so it gets a fixed one.
    fill->setFixedHeight(40);
    column->addWidget(fill);
    // Takes up the height left over, so that the pieces aren't pulled apart to fill the window.
    column->addStretch(1);
    return page;
}

} // namespace

// Runs once. Pictures go under VL_BUILD_DIR, or under the current folder if that is unset or
// empty. Should the folder not be made, the check fails here and Qt Test skips the tests instead
// of failing each of them.
void TestKitShots::initTestCase()
{
    VLSymbolIcons::setThemeIconsEnabled(false);
    VL::setLanguage(QStringLiteral("en"));
    const QByteArray build = qgetenv("VL_BUILD_DIR");
    m_folder = (build.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(build)) + QStringLiteral("/shots");
    QVERIFY(QDir().mkpath(m_folder));
}

// Runs after every row, also a failed one, so the glass, tint and picture set by backgrounds()
// don't colour the next pictures. The picture is cleared by a call of its own after the reset.
void TestKitShots::cleanup()
{
    Look::shared().reset();
    Look::shared().setImage(std::nullopt);
}

// Gives the path written, or an empty string when saving failed, which callers must check. A
// picture of the same name is replaced.
QString TestKitShots::save(QWidget *w, const QString &name, const QRect &area)
{
    const QString path = m_folder + u'/' + name + QStringLiteral(".png");
    // A size of -1 by -1 is QWidget::grab()'s way of asking for the whole widget.
    const QImage image = w->grab(area.isNull() ? QRect(QPoint(0, 0), QSize(-1, -1)) : area).toImage();
    if (!image.save(path))
        return {};
    return path;
}

void TestKitShots::pieces_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestKitShots::pieces()
{
    QFETCH(bool, dark);
    const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
    QWidget *page = piecesPage();
    // The host owns the page from here on, so the plain pointer is good for as long as the host
    // is.
    std::unique_ptr<QWidget> host(window(page, dark, QSize(560, 520)));
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    // Lets layout and paint events still waiting take effect, as the positions of the pieces are
    // read below.
    QCoreApplication::processEvents();

    QVERIFY(!save(host.get(), QStringLiteral("kit-%1").arg(scheme)).isEmpty());

    for (const QString &piece : { QStringLiteral("panel"), QStringLiteral("card"), QStringLiteral("buttons"),
             QStringLiteral("marks"), QStringLiteral("fill") }) {
        auto *w = page->findChild<QWidget *>(piece);
        QVERIFY(w);
        // Cut from the whole window, so that the piece shows over the window's background.
        const QRect area = QRect(w->mapTo(host.get(), QPoint(0, 0)), w->size()).adjusted(-8, -8, 8, 8);
        QVERIFY(!save(host.get(), QStringLiteral("kit-%1-%2").arg(piece, scheme), area).isEmpty());
    }

    // The page's background is the palette's own: the scheme's palette, not the other one.
    const QImage shot = host->grab().toImage();
    // This pixel lies inside the page's margin of 20, where no piece is drawn and just the
    // background shows.
    const QColor corner = shot.pixelColor(2, 2);
    QCOMPARE(corner.rgb(), VLPaletteBox::shared().palette(dark).bg.color().rgb());
}

void TestKitShots::about_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("notes");
    QTest::newRow("light") << false << true;
    QTest::newRow("dark") << true << true;
    QTest::newRow("light, no notes") << false << false;
    QTest::newRow("dark, no notes") << true << false;
}

// The icon is drawn in code, so the test needs no picture file. With an empty list of lines the
// about panel is shown in its short form, in a lower window and under a name ending in "-plain".
void TestKitShots::about()
{
    QFETCH(bool, dark);
    QFETCH(bool, notes);
    QImage icon(128, 128, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    {
        QPainter p(&icon);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 8));
        // Qt counts arc angles in sixteenths of a degree: each arc starts at 30° and spans 120°,
        // centred on the top. The widest has radius 52 and half a pen of 4, so it reaches 56 of
        // the 64 available.
        for (int r : { 20, 36, 52 })
            p.drawArc(QRectF(64 - r, 64 - r, 2 * r, 2 * r), 30 * 16, 120 * 16);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(64, 64), 8, 8);
    }
    const QStringList lines = notes ? QStringList { QStringLiteral("Drop files on the menu-bar icon to send them"),
        QStringLiteral("Switch who can see this Mac"), QStringLiteral("Find out why a phone cannot see it") }
                                    : QStringList {};
    auto *about = new VLAboutView(QStringLiteral("Tossline"), QStringLiteral("1.0 (12)"), icon,
        QStringLiteral("Sends files to nearby devices with AirDrop, and tells you why a phone cannot see this Mac."),
        lines);
    std::unique_ptr<QWidget> host(window(about, dark, QSize(540, notes ? 520 : 420)));
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    QCoreApplication::processEvents();
    const QString name = QStringLiteral("about-%1%2").arg(dark ? u"dark" : u"light", notes ? u"" : u"-plain");
    QVERIFY(!save(host.get(), name).isEmpty());
    // The tile's gradient starts in the fill colour of the scheme.
    const QImage shot = host->grab().toImage();
    // A point near the tile's top edge, close to where the gradient starts, mapped to the window
    // that was grabbed.
    const QPoint tile = about->tile()->mapTo(host.get(), QPoint(30, 6));
    const QColor fill = Look::fillColor().resolve(dark);
    const QColor seen = shot.pixelColor(tile);
    // A tolerance of 40 allows for the gradient having moved on a little at that point.
    QVERIFY(qAbs(seen.red() - fill.red()) < 40 && qAbs(seen.blue() - fill.blue()) < 40);
}

void TestKitShots::backgrounds_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("wall");
    QTest::addColumn<bool>("picture");
    QTest::newRow("snapshot light") << false << QString() << false;
    QTest::newRow("snapshot dark") << true << QString() << false;
    QTest::newRow("snapshot white") << false << QStringLiteral("white") << false;
    QTest::newRow("snapshot black") << true << QStringLiteral("black") << false;
    QTest::newRow("picture light") << false << QString() << true;
    QTest::newRow("picture dark") << true << QString() << true;
}

// A row shows either a picture or a snapshot wall behind the card, never both. The background's
// own list of painted layers tells which one was used, so the check doesn't depend on colours.
void TestKitShots::backgrounds()
{
    QFETCH(bool, dark);
    QFETCH(QString, wall);
    QFETCH(bool, picture);
    Look &look = Look::shared();
    look.setGlass(0.6);
    look.setTint(0.25);
    if (picture) {
        // The picture is written to this folder in the home directory first; then the look is
        // asked for it by its name without the ending.
        const QString folder = QDir::homePath() + QStringLiteral("/.config/orlin/backgrounds");
        QVERIFY(QDir().mkpath(folder));
        QImage image(640, 400, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, 640, 400);
        g.setColorAt(0, QColor(20, 90, 60));
        g.setColorAt(1, QColor(220, 180, 60));
        p.fillRect(image.rect(), g);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(420, 140), 60, 60);
        // The painter must let go of the image before it is saved.
        p.end();
        QVERIFY(image.save(folder + QStringLiteral("/shot.png")));
        look.setImage(QStringLiteral("shot"));
        look.setImageBlur(6);
        // The backdrop may not be there as soon as the picture is set, so this polls for it. A
        // window grabbed earlier could lack the picture.
        QTRY_VERIFY(!look.backdrop().isNull());
    }
    auto *card = new VLCard(14, new VLLabel(QStringLiteral("A card over the window background")));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(30, 30, 30, 30);
    column->addWidget(card);
    column->addStretch(1);
    std::unique_ptr<QWidget> host(window(content, dark, QSize(420, 260)));
    // Set before the window is shown, so the first painting already uses the right source.
    VLEnvironment::setSnapshot(host.get(), !picture);
    VLEnvironment::setSnapshotWall(host.get(), wall);
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    QCoreApplication::processEvents();
    auto *background = host->findChild<VLBackground *>();
    // The image is thrown away: the grab is there to make the background paint, so that the layers
    // read next belong to the present settings.
    host->grab();
    QCOMPARE(background->lastLayers().contains(QStringLiteral("picture")), picture);
    QCOMPARE(background->lastLayers().contains(QStringLiteral("snapshot")), !picture);
    // The parts of the name keep rows from overwriting each other, as in
    // "background-snapshot-light-white" or "background-picture-dark".
    const QString name = picture ? QStringLiteral("background-picture-%1").arg(dark ? u"dark" : u"light")
                                 : QStringLiteral("background-snapshot-%1%2")
                                       .arg(dark ? u"dark" : u"light", wall.isEmpty() ? QString() : u'-' + wall);
    QVERIFY(!save(host.get(), name).isEmpty());
}

// The expected reds are those of the veil over pure white and pure black, the same values that
// TestKitMaths::veil() uses. Rows without a wall have no single known colour and pass -1.
void TestKitShots::desktop_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("wall");
    QTest::addColumn<int>("red"); // of the veiled wall at a corner, -1 when not checked
    QTest::newRow("light") << false << QString() << -1;
    QTest::newRow("dark") << true << QString() << -1;
    QTest::newRow("light over white") << false << QStringLiteral("white") << 0xF3;
    QTest::newRow("light over black") << false << QStringLiteral("black") << 0x89;
    QTest::newRow("dark over white") << true << QStringLiteral("white") << 0xB5;
    QTest::newRow("dark over black") << true << QStringLiteral("black") << 0x22;
}

// The desktop is never shown: grab() paints a hidden widget too, at the size given before. Each
// row does one of two things: with a wall named it checks the colour, without one it saves a
// picture.
void TestKitShots::desktop()
{
    QFETCH(bool, dark);
    QFETCH(QString, wall);
    QFETCH(int, red);
    VLSnapshotDesktop desktop;
    VLEnvironment::setColorScheme(&desktop, dark ? Look::ColorScheme::Dark : Look::ColorScheme::Light);
    VLEnvironment::setSnapshotWall(&desktop, wall);
    desktop.resize(420, 260);
    const QImage image = desktop.grab().toImage();
    // One step either way is allowed for rounding: 0x89 is 137, so 136 to 138 pass.
    if (red >= 0)
        QVERIFY(qAbs(image.pixelColor(5, 5).red() - red) <= 1);
    if (wall.isEmpty())
        QVERIFY(!save(&desktop, QStringLiteral("snapshot-desktop-%1").arg(dark ? u"dark" : u"light")).isEmpty());
}

QTEST_MAIN(TestKitShots)
#include "tst_kitshots.moc"
