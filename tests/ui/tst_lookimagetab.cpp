/*
 * Runs the image tab inside a VLLookSettings screen opened on "image", against a temporary home
 * that init() makes anew for each case. The look file lies in that home, and pictures and the
 * generator script are put there as a case needs them. Adding a file and generating both answer
 * through the tab's finished signal, which may come before the starting call returns. Results are
 * read from the tab's problem text, its tiles, Look::shared() and the look file. The last case
 * destroys the screen mid-way and so can watch only the shared look.
 */
#include "Velmora/core/Strings.h"
#include "Velmora/look/EnvironmentLook.h"
#include "Velmora/look/Look.h"
#include "Velmora/look/LookImages.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/LookSettings.h"
#include "Velmora/ui/LookSettingsImage.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// The image tab: choosing pictures (and the veil rule), adding a file, generating a picture with
// the generator's own error texts, and a generation that ends after the screen has closed.
class TestLookImageTab : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void onlyNoPictureTileWithoutPictures();
    void choosingSetsVeil_data();
    void choosingSetsVeil();
    void settingsFollowThePicture();
    void labels();
    void generateNeedsAPrompt();
    void badFile();
    void goodFile();
    void generateWithoutTool();
    void generateOutlivesTheScreen();

private:
    // Searches on each call, and gives null if the screen holds no image tab, so the screen must
    // have been opened on "image".
    VLLookImageTab *tab(VLLookSettings &screen) { return screen.findChild<VLLookImageTab *>(); }
    QString savePicture(const QString &name);
    void writeScript(const QString &body);

    // Made in init() and dropped in cleanup(), so files of one case cannot reach the next.
    std::unique_ptr<TestHome> m_home;
};

// Writes a real picture of one colour into the temporary home and returns its full path. The
// suffix of the name decides the file format.
QString TestLookImageTab::savePicture(const QString &name)
{
    QImage image(64, 40, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    const QString path = m_home->file(name);
    image.save(path);
    return path;
}

void TestLookImageTab::writeScript(const QString &body)
{
    const QString path = VLLookImages::scriptPath();
    // A fresh home need not have the script's folder, and opening the file for writing would not
    // create it.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The imports stand ahead of every body, so a body can use these modules at once. The text is
    // fully on disk when the file object goes out of scope at the end.
    file.write("import shutil, sys, time\n");
    file.write(body.toUtf8());
}

void TestLookImageTab::init()
{
    // Comes first, since the two paths below are built from it.
    m_home = std::make_unique<TestHome>();
    VLEnvironmentLook::setPath(m_home->file(QStringLiteral(".config/orlin/look.json")));
    // No case puts a picture in this folder, so the tiles a case counts are the "no picture" tile
    // and what it added itself.
    VLLookImages::setBuiltIn(m_home->file(QStringLiteral("built-in")));
    VL::setLanguage(QStringLiteral("en"));
    Look::shared().setTogether(true);
    Look::shared().reset();
}

void TestLookImageTab::cleanup()
{
    // The look is reset while the home still exists and the look file path still points into it;
    // the path is released last.
    Look::shared().reset();
    m_home.reset();
    VLEnvironmentLook::resetPathForTesting();
}

void TestLookImageTab::onlyNoPictureTileWithoutPictures()
{
    VLLookSettings screen(false, false, QStringLiteral("image"));
    const auto tiles = tab(screen)->tiles();
    QCOMPARE(tiles.size(), 1);
    // The "no picture" tile has no name, and it is the selected one while the look has no picture.
    QVERIFY(!tiles.first()->name());
    QVERIFY(tiles.first()->isSelected());
    QVERIFY(!tiles.first()->hasThumbnail());
}

void TestLookImageTab::choosingSetsVeil_data()
{
    QTest::addColumn<double>("veil");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<double>("after");
    // A veil of 0.99 or more would all but hide a newly chosen picture, so it drops to 0.5. 0.98
    // is kept as it is, and choosing no picture leaves even 1.0 alone.
    QTest::newRow("1.0 picture") << 1.0 << true << 0.5;
    QTest::newRow("0.99 picture") << 0.99 << true << 0.5;
    QTest::newRow("0.98 picture") << 0.98 << true << 0.98;
    QTest::newRow("1.0 none") << 1.0 << false << 1.0;
}

void TestLookImageTab::choosingSetsVeil()
{
    QFETCH(double, veil);
    QFETCH(bool, picture);
    QFETCH(double, after);
    // Added before the screen is built, so that the tile is there from the start: index 0 is "no
    // picture", index 1 is "sea".
    QVERIFY(VLLookImages::add(savePicture(QStringLiteral("a.png")), QStringLiteral("sea")));
    Look::shared().setImageVeil(veil);
    VLLookSettings screen(false, false, QStringLiteral("image"));
    screen.resize(400, 700);
    screen.show();
    const auto tiles = tab(screen)->tiles();
    QCOMPARE(tiles.size(), 2);
    QVERIFY(tiles.at(1)->hasThumbnail());
    QTest::mouseClick(tiles.at(picture ? 1 : 0), Qt::LeftButton);
    QCOMPARE(Look::shared().image(), picture ? std::optional<QString>(QStringLiteral("sea")) : std::nullopt);
    QCOMPARE(Look::shared().imageVeil(), after);
    // One tile is selected at a time.
    QCOMPARE(tiles.at(0)->isSelected(), !picture);
    QCOMPARE(tiles.at(1)->isSelected(), picture);
}

void TestLookImageTab::settingsFollowThePicture()
{
    VLLookSettings screen(false, false, QStringLiteral("image"));
    auto *settings = screen.findChild<QWidget *>(QStringLiteral("lookImageSettings"));
    QVERIFY(!settings->isVisibleTo(&screen));
    // No picture of this name exists, yet the settings appear: they go by the name chosen in the
    // look and not by whether a file is found.
    Look::shared().setImage(QStringLiteral("gone"));
    QVERIFY(settings->isVisibleTo(&screen));
    Look::shared().setImage(std::nullopt);
    QVERIFY(!settings->isVisibleTo(&screen));
}

void TestLookImageTab::labels()
{
    VLLookSettings screen(false, false, QStringLiteral("image"));
    Look::shared().setImage(QStringLiteral("gone"));
    // Numbers are cut and not rounded: 12.9 gives 12 and 0.555 gives 55. 0.29 times 100 is just
    // below 29 in floating point, so it shows as 28.
    Look::shared().setImageBlur(12.9);
    Look::shared().setImageVeil(0.555);
    Look::shared().setGlass(0.29);
    QCOMPARE(screen.findChild<VLLabel *>(QStringLiteral("lookImageBlurLabel"))->text(), QStringLiteral("Blur 12"));
    QCOMPARE(screen.findChild<VLLabel *>(QStringLiteral("lookImageVeilLabel"))->text(),
        QStringLiteral("Dim under text 55 %"));
    QCOMPARE(screen.findChild<VLLabel *>(QStringLiteral("lookImageGlassLabel"))->text(),
        QStringLiteral("Background transparency 28 %"));
    // Only the beginning is compared, as the figure after it depends on the current palette.
    QVERIFY(screen.findChild<VLLabel *>(QStringLiteral("lookImageContrast"))->text().startsWith(u"Text contrast "));
}

void TestLookImageTab::generateNeedsAPrompt()
{
    VLLookSettings screen(false, false, QStringLiteral("image"));
    auto *button = screen.findChild<QPushButton *>(QStringLiteral("lookImageGenerate"));
    auto *prompt = screen.findChild<QLineEdit *>(QStringLiteral("lookImagePrompt"));
    QCOMPARE(button->text(), QStringLiteral("Generate"));
    QVERIFY(!button->isEnabled());
    // A single space is enough: the button asks whether the field is empty and does not trim it
    // first.
    prompt->setText(QStringLiteral(" "));
    QVERIFY(button->isEnabled());
    prompt->clear();
    QVERIFY(!button->isEnabled());
}

void TestLookImageTab::badFile()
{
    // The name ends in .png but the content is plain text, so the refusal has to come from reading
    // the file and not from its suffix.
    QFile text(m_home->file(QStringLiteral("notes.png")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    // Closed so that the text is on disk before the tab opens the file.
    text.close();
    VLLookSettings screen(false, false, QStringLiteral("image"));
    QSignalSpy done(tab(screen), &VLLookImageTab::finished);
    tab(screen)->addFile(text.fileName());
    // A quick answer can arrive before addFile returns: wait only when it has not.
    QVERIFY(done.count() == 1 || done.wait());
    QCOMPARE(tab(screen)->problem(), VL::t(QStringLiteral("look.image.badfile")));
    auto *line = screen.findChild<VLLabel *>(QStringLiteral("lookImageProblem"));
    QVERIFY(line->isVisibleTo(&screen));
    QCOMPARE(line->text(), QStringLiteral("This file does not open as a picture."));
    QVERIFY(!Look::shared().image());
    QCOMPARE(tab(screen)->tiles().size(), 1);
}

void TestLookImageTab::goodFile()
{
    VLLookSettings screen(false, false, QStringLiteral("image"));
    QSignalSpy done(tab(screen), &VLLookImageTab::finished);
    tab(screen)->addFile(savePicture(QStringLiteral("mine.png")));
    QVERIFY(done.count() == 1 || done.wait());
    QVERIFY(!tab(screen)->problem());
    QVERIFY(Look::shared().image());
    // The look refers to the picture by a new name beginning with "my-", not by the "mine" of the
    // chosen file.
    QVERIFY(Look::shared().image()->startsWith(u"my-"));
    QCOMPARE(screen.names(), QStringList { *Look::shared().image() });
    QCOMPARE(tab(screen)->tiles().size(), 2);
    QVERIFY(tab(screen)->tiles().at(1)->isSelected());
    // Published at once to the shared look file.
    QCOMPARE(VLEnvironmentLook::read()->image, Look::shared().image());
}

void TestLookImageTab::generateWithoutTool()
{
    VLLookSettings screen(false, false, QStringLiteral("image"));
    QSignalSpy done(tab(screen), &VLLookImageTab::finished);
    // No script was written into this home, so the generator cannot start and the tab must answer
    // with its "no tool" text.
    screen.findChild<QLineEdit *>(QStringLiteral("lookImagePrompt"))->setText(QStringLiteral("sea at dawn"));
    auto *button = screen.findChild<QPushButton *>(QStringLiteral("lookImageGenerate"));
    button->click();
    // Without a tool the answer may come back before the click returns: wait for it either way.
    // The busy state itself is watched where the tool is held back (below).
    QVERIFY(done.count() == 1 || done.wait());
    QCOMPARE(done.count(), 1);
    QVERIFY(!tab(screen)->isBusy());
    QCOMPARE(tab(screen)->problem(), VL::t(QStringLiteral("look.image.notool")));
    QCOMPARE(button->text(), QStringLiteral("Generate"));
    QVERIFY(button->isEnabled());
    // The prompt stays after a failure, so it can be tried again without typing.
    QCOMPARE(screen.findChild<QLineEdit *>(QStringLiteral("lookImagePrompt"))->text(), QStringLiteral("sea at dawn"));
}

void TestLookImageTab::generateOutlivesTheScreen()
{
    const QString made = savePicture(QStringLiteral("made.png"));
    // The tool draws only once the test lets it: until then the tab is busy for certain.
    const QString go = m_home->file(QStringLiteral("go"));
    // The script looks for the "go" file up to 600 times, 0.05 seconds apart, about 30 seconds in
    // all. It then copies the ready picture to the output path it gets as its second argument.
    writeScript(QStringLiteral("import os\nfor _ in range(600):\n    if os.path.exists('%1'):\n        break\n"
                               "    time.sleep(0.05)\nshutil.copy('%2', sys.argv[2])\n")
                    .arg(go, made));
    auto screen = std::make_unique<VLLookSettings>(false, false, QStringLiteral("image"));
    screen->findChild<QLineEdit *>(QStringLiteral("lookImagePrompt"))->setText(QStringLiteral("dunes"));
    auto *button = screen->findChild<QPushButton *>(QStringLiteral("lookImageGenerate"));
    button->click();
    QVERIFY(tab(*screen)->isBusy());
    QCOMPARE(button->text(), QStringLiteral("Drawing…"));
    QVERIFY(!button->isEnabled());
    // The screen goes while the script is still waiting. The "go" file is made only after this, so
    // the generation is sure to end without a screen.
    screen.reset();
    QFile gate(go);
    QVERIFY(gate.open(QIODevice::WriteOnly));
    gate.close();
    // The tab's signal went with the screen, so the shared look is polled, for up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(Look::shared().image().has_value(), 20000);
    // Generated pictures get names beginning with "gen-", where added files get "my-".
    QVERIFY(Look::shared().image()->startsWith(u"gen-"));
    QCOMPARE(VLEnvironmentLook::read()->image, Look::shared().image());
}

QTEST_MAIN(TestLookImageTab)
#include "tst_lookimagetab.moc"
