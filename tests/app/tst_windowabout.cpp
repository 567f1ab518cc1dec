#include "Parcelo/main/AppInfo.h"
#include "platform/Bundle.h"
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
    void cleanup() { Bundle::setMain({}); }

    void version_data();
    void version();
    void iconNeedsTheResource();
    void unreadableIconGivesNone();
    void readsTheIcon();

private:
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
    QTest::newRow("not a text") << QVariant(qint64(3)) << "1.0";
    QTest::newRow("plain") << QVariant(QStringLiteral("2.4.1")) << "2.4.1";
    QTest::newRow("build suffix dropped") << QVariant(QStringLiteral("2.4.1 (87)")) << "2.4.1";
}

void TestWindowAbout::version()
{
    QFETCH(QVariant, shortVersion);
    QFETCH(QString, shown);
    Bundle bundle;
    if (shortVersion.isValid())
        bundle.info.insert(QStringLiteral("CFBundleShortVersionString"), shortVersion);
    Bundle::setMain(bundle);
    QCOMPARE(AppInfo::version(), shown);
}

void TestWindowAbout::iconNeedsTheResource()
{
    QVERIFY(!AppInfo::icon()); // no bundle path at all
    TestHome home;
    resources(home);
    QVERIFY(AppInfo::iconPath().isEmpty());
    QVERIFY(!AppInfo::icon());
}

void TestWindowAbout::unreadableIconGivesNone()
{
    TestHome home;
    QFile file(resources(home) + QStringLiteral("/AppIcon.icns"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not an icon");
    file.close();
    QVERIFY(!AppInfo::iconPath().isEmpty());
    QVERIFY(!AppInfo::icon());
}

void TestWindowAbout::readsTheIcon()
{
    TestHome home;
    const QString path = resources(home) + QStringLiteral("/AppIcon.icns");
    QImage picture(128, 128, QImage::Format_ARGB32);
    picture.fill(Qt::darkCyan);
    QImageWriter writer(path, "icns");
    if (!writer.canWrite())
        QSKIP("no icns image writer here");
    QVERIFY(writer.write(picture));
    const std::optional<QImage> icon = AppInfo::icon();
    QVERIFY(icon);
    QCOMPARE(icon->size(), QSize(128, 128));
}

QTEST_GUILESS_MAIN(TestWindowAbout)
#include "tst_windowabout.moc"
