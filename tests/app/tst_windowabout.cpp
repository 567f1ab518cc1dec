/*
 * Checks how the app's version and icon are derived from the main bundle, and where they end up:
 * on the About page, in the window icon and in the desktop files. Each test sets up a Bundle,
 * often inside a temporary home, makes it the main one and then asks AppInfo, which falls back to
 * built-in values when the bundle has nothing usable. The last test follows the icon through
 * installation, repair and the entries that name it.
 */
#include "Parcelo/main/RootView.h"
#include "Parcelo/main/engine/AppInfo.h"
#include "Parcelo/main/engine/DesktopService.h"
#include "Parcelo/main/engine/Lang.h"
#include "Velmora/ui/AboutView.h"
#include "platform/Bundle.h"
#include "platform/LoginItem.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTest>

// What the About tab shows of the app itself: its version and its icon.
class TestWindowAbout : public QObject
{
    Q_OBJECT
private slots:
    // The main bundle is process-wide, and most tests point it into a temporary home that is gone
    // once they return.
    void cleanup() { Bundle::setMain({}); }

    void version_data();
    void version();
    void builtInIconWithoutABundleIcon();
    void unreadableIconGivesNone();
    void readsTheIcon();
    void aboutShowsTheIcon();
    void windowIcon();
    void desktopEntriesNameTheInstalledIcon();

private:
    // Creates an empty Resources folder, makes its app folder the main bundle and returns the
    // folder's path. No icon is written, so a caller that wants one adds AppIcon.icns itself.
    static QString resources(const TestHome &home)
    {
        const QString dir = home.file(QStringLiteral("Tossline.app/Contents/Resources"));
        QDir().mkpath(dir);
        Bundle bundle;
        bundle.path = home.file(QStringLiteral("Tossline.app"));
        Bundle::setMain(bundle);
        return dir;
    }
};

void TestWindowAbout::version_data()
{
    QTest::addColumn<QVariant>("shortVersion");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no short version") << QVariant() << "1.0";
    // A number is rejected, although QVariant could convert it to the text "3".
    QTest::newRow("not a text") << QVariant(qint64(3)) << "1.0";
    QTest::newRow("plain") << QVariant(QStringLiteral("2.4.1")) << "2.4.1";
    // The version ends before the build number in brackets.
    QTest::newRow("build suffix dropped") << QVariant(QStringLiteral("2.4.1 (87)")) << "2.4.1";
}

void TestWindowAbout::version()
{
    QFETCH(QVariant, shortVersion);
    QFETCH(QString, shown);
    Bundle bundle;
    // For the invalid variant the key is left out altogether, which is the "no short version"
    // case.
    if (shortVersion.isValid())
        bundle.info.insert(QStringLiteral("CFBundleShortVersionString"), shortVersion);
    Bundle::setMain(bundle);
    QCOMPARE(AppInfo::version(), shown);
}

void TestWindowAbout::builtInIconWithoutABundleIcon()
{
    // No bundle path at all, or a bundle without an icon file: the app's own drawing, rendered
    // sharp for high-density screens.
    for (const bool withBundle : { false, true }) {
        TestHome home;
        if (withBundle)
            resources(home);
        QVERIFY(AppInfo::iconPath().isEmpty());
        const std::optional<QImage> icon = AppInfo::icon();
        QVERIFY(icon);
        // 168 pixels at a ratio of 2 make a drawing of 84 by 84 logical units. pixelColor() counts
        // real pixels, so (84, 84) is the middle.
        QCOMPARE(icon->size(), QSize(168, 168));
        QCOMPARE(icon->devicePixelRatio(), 2.0);
        // A white dot in the middle of the tile, clear corners outside the rounded square.
        QCOMPARE(icon->pixelColor(84, 84), QColor(Qt::white));
        QCOMPARE(icon->pixelColor(1, 1).alpha(), 0);
        // Left of the dot but still inside the tile, so the background has to be fully opaque
        // there.
        QVERIFY(icon->pixelColor(30, 84).alpha() == 255);
    }
}

void TestWindowAbout::unreadableIconGivesNone()
{
    TestHome home;
    QFile file(resources(home) + QStringLiteral("/AppIcon.icns"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not an icon");
    file.close();
    // The path is found because the file exists, but its content cannot be decoded. The result is
    // then no icon at all, not the built-in drawing, which is only used when there is no icon
    // file.
    QVERIFY(!AppInfo::iconPath().isEmpty());
    QVERIFY(!AppInfo::icon());
}

void TestWindowAbout::readsTheIcon()
{
    TestHome home;
    const QString path = resources(home) + QStringLiteral("/AppIcon.icns");
    QImage picture(128, 128, QImage::Format_ARGB32);
    picture.fill(Qt::darkCyan);
    // Writing icns depends on an image plugin that not every Qt installation has, so the test is
    // skipped without it.
    QImageWriter writer(path, "icns");
    if (!writer.canWrite())
        QSKIP("no icns image writer here");
    QVERIFY(writer.write(picture));
    const std::optional<QImage> icon = AppInfo::icon();
    QVERIFY(icon);
    // 128 shows that the picture came from the file; the built-in drawing would be 168 wide.
    QCOMPARE(icon->size(), QSize(128, 128));
}

void TestWindowAbout::aboutShowsTheIcon()
{
    L::setForTesting(false);
    RootView root;
    root.resize(540, 640);
    root.setTab(2);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    auto *tile = root.findChild<VLAboutTile *>();
    QVERIFY(tile);
    QVERIFY(tile->isVisible());
    // The drawing's white dot sits in the middle of the tile, where an empty tile shows its gradient.
    const QImage picture = tile->grab().toImage();
    const QColor middle = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    // The white dot has to exceed the threshold that the empty tile below stays under. That second
    // check proves that brightness really tells the two apart.
    QVERIFY2(middle.lightness() > 245, qPrintable(middle.name()));
    VLAboutTile empty(std::nullopt);
    empty.resize(VLAboutTile::side, VLAboutTile::side);
    const QImage bare = empty.grab().toImage();
    QVERIFY(bare.pixelColor(bare.width() / 2, bare.height() / 2).lightness() < 245);
}

void TestWindowAbout::windowIcon()
{
    const QIcon icon = AppInfo::windowIcon();
    QVERIFY(!icon.isNull());
    for (const int side : { 16, 32, 48, 256 })
        QVERIFY(icon.availableSizes().contains(QSize(side, side)));
}

void TestWindowAbout::desktopEntriesNameTheInstalledIcon()
{
    TestHome home;
    const QString data = home.file(QStringLiteral("share"));
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    // Sends the installed icon into the temporary home instead of the user's data folder. At the
    // end the old value is put back; a variable that was unset returns as empty, which the XDG
    // rules treat the same way.
    qputenv("XDG_DATA_HOME", data.toUtf8());
    Bundle bundle;
    bundle.identifier = QStringLiteral("app.orlin.parcelo");
    Bundle::setMain(bundle);

    QVERIFY(DesktopService::install());
    QFile installed(data + QStringLiteral("/icons/hicolor/scalable/apps/app.orlin.parcelo.svg"));
    QVERIFY(installed.open(QIODevice::ReadOnly));
    QFile builtIn(AppInfo::builtInIconPath());
    QVERIFY(builtIn.open(QIODevice::ReadOnly));
    // The installed file is a byte-for-byte copy of the built-in icon.
    QCOMPARE(installed.readAll(), builtIn.readAll());
    installed.close();

    // A changed or damaged icon file is put right at the next start.
    QVERIFY(installed.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // These six bytes replace the whole icon, so a size above 100 further down means that
    // installIcon() wrote it again.
    installed.write("<svg/>");
    installed.close();
    QVERIFY(AppInfo::installIcon());
    QVERIFY(installed.open(QIODevice::ReadOnly));
    QVERIFY(installed.size() > 100);
    installed.close();

    QFile service(DesktopService::entryPath());
    QVERIFY(service.open(QIODevice::ReadOnly));
    // The surrounding line breaks make this match a complete line. The value is the identifier,
    // which is also the installed file's name without ".svg", as an icon theme lookup expects.
    QVERIFY(service.readAll().contains("\nIcon=app.orlin.parcelo\n"));

    // The login entry is written separately from the service entry, so its icon name is checked as
    // well.
    QVERIFY(LoginItem::registerApp());
    QFile autostart(home.file(QStringLiteral(".config/autostart/app.orlin.parcelo.desktop")));
    QVERIFY(autostart.open(QIODevice::ReadOnly));
    QVERIFY(autostart.readAll().contains("\nIcon=app.orlin.parcelo\n"));
    QVERIFY(LoginItem::unregisterApp());
    qputenv("XDG_DATA_HOME", oldData);
}

QTEST_MAIN(TestWindowAbout)
#include "tst_windowabout.moc"
