#include "Velmora/core/Strings.h"
#include "Velmora/look/Look.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/LookSettings.h"
#include "Velmora/ui/SymbolIcons.h"
#include "support/LookScreenHost.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// Pictures of the look settings screen for people to look at, under the build folder's "shots":
// compact (the quick look panel's width) and wide (the appearance window at its smallest width),
// light and dark, English and Russian, on the themes and the colour tab. Each is also checked for
// fitting its width.
class TestLookSettingsShots : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void screen_data();
    void screen();

private:
    QString m_folder;
};

void TestLookSettingsShots::initTestCase()
{
    VLSymbolIcons::setThemeIconsEnabled(false);
    const QByteArray build = qgetenv("VL_BUILD_DIR");
    m_folder = (build.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(build)) + QStringLiteral("/shots");
    QVERIFY(QDir().mkpath(m_folder));
}

void TestLookSettingsShots::cleanup()
{
    Look::shared().reset();
    for (const VLMyLook &mine : Look::shared().mine())
        Look::shared().removeMine(mine.name);
}

void TestLookSettingsShots::screen_data()
{
    QTest::addColumn<bool>("compact");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("tab");
    QTest::addColumn<bool>("large");
    QTest::addColumn<bool>("naming");
    for (const bool compact : { true, false }) {
        for (const bool dark : { false, true }) {
            for (const char *language : { "en", "ru" }) {
                for (const char *tab : { "themes", "color" }) {
                    const QString name = QStringLiteral("%1-%2-%3-%4")
                                             .arg(compact ? QStringLiteral("compact") : QStringLiteral("wide"),
                                                 dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                 QLatin1String(language), QLatin1String(tab));
                    QTest::newRow(qPrintable(name)) << compact << dark << QString::fromLatin1(language)
                                                    << QString::fromLatin1(tab) << false << false;
                }
            }
        }
    }
    // The naming row open, with a name typed.
    QTest::newRow("compact-light-ru-naming")
        << true << false << QStringLiteral("ru") << QStringLiteral("themes") << false << true;
    QTest::newRow("wide-dark-en-naming") << false << true << QStringLiteral("en") << QStringLiteral("themes") << false
                                         << true;
    // The largest text and the roomiest spacing the look allows, in the narrowest layout.
    QTest::newRow("wide-light-ru-color-large")
        << false << false << QStringLiteral("ru") << QStringLiteral("color") << true << false;
    QTest::newRow("compact-dark-ru-themes-large")
        << true << true << QStringLiteral("ru") << QStringLiteral("themes") << true << false;
}

void TestLookSettingsShots::screen()
{
    QFETCH(bool, compact);
    QFETCH(bool, dark);
    QFETCH(QString, language);
    QFETCH(QString, tab);
    QFETCH(bool, large);
    QFETCH(bool, naming);
    VL::setLanguage(language);
    if (large) {
        Look::shared().setTextScale(1.4);
        Look::shared().setDensity(1.3);
        Look::shared().setRadiusScale(1.8);
    }
    if (tab == QLatin1String("color")) {
        Look::shared().setStyle(QStringLiteral("custom"));
        Look::shared().setOwnInk(QStringLiteral("#F0F0F0"));
        Look::shared().setGlass(0.3);
        Look::shared().saveMine(QStringLiteral("Вечер"));
    }
    // The quick look panel is 400 wide; the appearance window at its smallest is 400 wide with
    // 20 points of padding.
    LookScreenHost shot(compact, dark, tab);
    VLLookSettings *screen = shot.screen;
    QVERIFY2(shot.host.minimumSizeHint().width() <= LookScreenHost::width,
        qPrintable(QStringLiteral("needs %1").arg(shot.host.minimumSizeHint().width())));
    shot.show();
    if (naming) {
        QTest::mouseClick(screen->findChild<QPushButton *>(QStringLiteral("lookMineAdd")), Qt::LeftButton);
        screen->findChild<QLineEdit *>(QStringLiteral("lookMineName"))->setText(QStringLiteral("Вечер"));
    }
    const QString path = m_folder + QStringLiteral("/looksettings-") + QString::fromLatin1(QTest::currentDataTag())
        + QStringLiteral(".png");
    QVERIFY(shot.save(path));
}

QTEST_MAIN(TestLookSettingsShots)
#include "tst_looksettingsshots.moc"
