#include "Velmora/core/Strings.h"
#include "Velmora/look/EnvironmentLook.h"
#include "Velmora/look/Look.h"
#include "Velmora/look/LookImages.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/LookSettings.h"
#include "Velmora/ui/SymbolIcons.h"
#include "support/LookScreenHost.h"
#include "support/FakeSystemLook.h"

#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

// Pictures of the text, shape and image tabs for people to look at, under the build folder's
// "shots": compact (the quick look panel's width) and wide (the appearance window at its smallest
// width), light and dark, English and Russian. Each is also checked for fitting its width.
class TestLookTabsShots : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void tab_data();
    void tab();

private:
    QString m_folder;
    FakeSystemLook m_system;
    QTemporaryDir m_home;
};

void TestLookTabsShots::initTestCase()
{
    // Still indicators, so that the pictures are the same from run to run.
    m_system.setReduceMotion(true);
    SystemLookSource::setForTesting(&m_system);
    VLSymbolIcons::setThemeIconsEnabled(false);
    const QByteArray build = qgetenv("VL_BUILD_DIR");
    m_folder = (build.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(build)) + QStringLiteral("/shots");
    QVERIFY(QDir().mkpath(m_folder));

    // Two stored pictures for the image tab.
    VLEnvironmentLook::setPath(m_home.filePath(QStringLiteral("look.json")));
    VLLookImages::setBuiltIn(m_home.filePath(QStringLiteral("built-in")));
    const QList<std::pair<QColor, QColor>> pictures { { QColor(40, 90, 200), QColor(250, 170, 90) },
        { QColor(20, 120, 90), QColor(200, 230, 120) } };
    for (int i = 0; i < pictures.size(); ++i) {
        QImage image(480, 270, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, 480, 270);
        g.setColorAt(0, pictures[i].first);
        g.setColorAt(1, pictures[i].second);
        p.fillRect(image.rect(), g);
        p.end();
        const QString file = m_home.filePath(QStringLiteral("p%1.png").arg(i));
        QVERIFY(image.save(file));
        QVERIFY(VLLookImages::add(file, QStringLiteral("picture-%1").arg(i)));
    }
}

void TestLookTabsShots::cleanup()
{
    Look::shared().reset();
}

void TestLookTabsShots::tab_data()
{
    QTest::addColumn<bool>("compact");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("tab");
    QTest::addColumn<bool>("large");
    for (const bool compact : { true, false }) {
        for (const bool dark : { false, true }) {
            for (const char *language : { "en", "ru" }) {
                for (const char *tab : { "text", "shape", "image" }) {
                    const QString name = QStringLiteral("%1-%2-%3-%4")
                                             .arg(compact ? QStringLiteral("compact") : QStringLiteral("wide"),
                                                 dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                 QLatin1String(language), QLatin1String(tab));
                    QTest::newRow(qPrintable(name))
                        << compact << dark << QString::fromLatin1(language) << QString::fromLatin1(tab) << false;
                }
            }
        }
    }
    // The largest text and the roomiest spacing the look allows.
    QTest::newRow("wide-light-ru-shape-large")
        << false << false << QStringLiteral("ru") << QStringLiteral("shape") << true;
    QTest::newRow("compact-dark-ru-text-large")
        << true << true << QStringLiteral("ru") << QStringLiteral("text") << true;
    QTest::newRow("wide-dark-ru-image-large")
        << false << true << QStringLiteral("ru") << QStringLiteral("image") << true;
}

void TestLookTabsShots::tab()
{
    QFETCH(bool, compact);
    QFETCH(bool, dark);
    QFETCH(QString, language);
    QFETCH(QString, tab);
    QFETCH(bool, large);
    VL::setLanguage(language);
    if (large) {
        Look::shared().setTextScale(1.4);
        Look::shared().setDensity(1.3);
        Look::shared().setRadiusScale(1.8);
    }
    Look::shared().setWorking(QStringLiteral("orbit"));
    // The picture's own settings show only while one is chosen: on the wide pictures.
    if (!compact)
        Look::shared().setImage(QStringLiteral("picture-1"));
    // The quick look panel is 400 wide; the appearance window at its smallest is 400 wide with
    // 20 points of padding.
    LookScreenHost shot(compact, dark, tab);
    QVERIFY2(shot.host.minimumSizeHint().width() <= LookScreenHost::width,
        qPrintable(QStringLiteral("needs %1").arg(shot.host.minimumSizeHint().width())));
    shot.show();
    const QString path = m_folder + QStringLiteral("/looktab-") + QString::fromLatin1(QTest::currentDataTag())
        + QStringLiteral(".png");
    QVERIFY(shot.save(path));
}

QTEST_MAIN(TestLookTabsShots)
#include "tst_looktabsshots.moc"
