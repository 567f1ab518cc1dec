/*
 * Checks how Look stores, compares, applies and restores a set of look values, using a settings
 * store and a look file that belong to the test. PresetFixture points VLEnvironmentLook at its own
 * file and hands out a Look whose apply callback counts its runs. The tests then change the look
 * through setters, choices, presets, reset or undo, and compare snapshots, stored keys and that
 * count. A bulk change is expected to run the callback once, so tests that need an exact count set
 * it back to zero after their setup. The last three tests cover the list of named looks, which
 * Look keeps as its own copy of what VLLookMine stores.
 */
#include "Velmora/core/Strings.h"
#include "Velmora/look/EnvironmentLook.h"
#include "Velmora/look/Look.h"
#include "platform/UserDefaults.h"
#include "support/TestHome.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Member order matters. The initialiser of file calls home, so home must come first, and look is
// declared after defaults so that it is destroyed before the store it was given. The constructor
// body runs after these initialisers, so the look file's path is set before make() can create a
// Look.
struct PresetFixture {
    TestHome home;
    QString file = home.file(QStringLiteral(".config/orlin/look.json"));
    UserDefaults defaults { QStringLiteral("test.look") };
    std::unique_ptr<Look> look;
    int applies = 0;

    PresetFixture() { VLEnvironmentLook::setPath(file); }
    // The callback is installed after construction, so nothing the constructor does is counted. It
    // captures this, so the fixture must stay where it is while the Look lives. A second call
    // would destroy the first Look and leave earlier references dangling.
    Look &make()
    {
        look = std::make_unique<Look>(defaults, QStringLiteral("look."));
        look->setOnApply([this] { ++applies; });
        return *look;
    }
};

// Image, font, text scale, working and veil keep the defaults of VLPreset. Tests that need them
// set them on the returned value.
static VLPreset preset(const QString &style, double hue, double glass, double tint, const QString &theme)
{
    VLPreset p;
    p.name = QStringLiteral("test");
    p.style = style;
    p.hue = hue;
    p.glass = glass;
    p.tint = tint;
    p.theme = theme;
    return p;
}

class TestLookPresets : public QObject
{
    Q_OBJECT
private slots:
    void snapshotLeavesOutWhatIsDefault();
    void useChoiceIsOneBatch();
    void useChoiceWithAnEmptyImageClearsIt();
    void aPresetWithAStyleClearsOwnColours();
    void aPresetWithOnlyAThemeChangesOnlyTheTheme();
    void everyBuiltInPresetIsOnRightAfterUse();
    void isOnComparesHueOnlyForCustom_data();
    void isOnComparesHueOnlyForCustom();
    void isOnOfPictureAndFont();
    void setsStartWithTheAppsOwn();
    void resetGoesBackToTheAppDefaults();
    void defaultsTests_data();
    void defaultsTests();
    void undoGoesBackAndPublishes();
    void undoRightAfterMarkAppliesOnceAndChangesNothing();
    void choiceKeyNoticesEveryValue();
    void saveMineReplacesAndMovesToTheHead();
    void removeMineUsesTheExactName();
    void reloadMineReadsTheStoredList();
};

void TestLookPresets::snapshotLeavesOutWhatIsDefault()
{
    PresetFixture f;
    Look &look = f.make();
    VLLookChoice c = look.snapshotChoice();
    // These fields are optional and stay unset while the look has its default there. Style and
    // text scale are filled in even at their defaults.
    QVERIFY(!c.font && !c.working && !c.blur && !c.veil && !c.image && !c.accent);
    QCOMPARE(c.style, QStringLiteral("violet"));
    QCOMPARE(c.text, 1.0);

    look.setImage(QStringLiteral("dune"));
    look.setImageBlur(3);
    look.setFontID(QStringLiteral("mono"));
    look.setWorking(QStringLiteral("arc"));
    look.setTextScale(1.2);
    c = look.snapshotChoice();
    QCOMPARE(c.image, QStringLiteral("dune"));
    QCOMPARE(c.blur, 3.0);
    // The veil was not set above, yet the snapshot now holds its default of 0.5, where the first
    // snapshot, taken without an image, left it out.
    QCOMPARE(c.veil, 0.5);
    QCOMPARE(c.font, QStringLiteral("mono"));
    QCOMPARE(c.working, QStringLiteral("arc"));
    QCOMPARE(c.text, 1.2);
}

void TestLookPresets::useChoiceIsOneBatch()
{
    PresetFixture f;
    Look &look = f.make();
    QSignalSpy spy(&look, &Look::changed);
    // Gives a value for each of the 17 parts of a choice, so the snapshot taken after use() can be
    // compared with it as a whole.
    const VLLookChoice choice(QStringLiteral("mint"), 0.4, 0.2, 0.1, QStringLiteral("light"), 1.3, 0.5, 0.8, 1.1,
        QStringLiteral("#AA0000"), QStringLiteral("#FAFAFA"), QStringLiteral("#111111"), QStringLiteral("sea"),
        QStringLiteral("serif"), QStringLiteral("wave"), 5.0, 0.7);
    look.use(choice);
    QCOMPARE(f.applies, 1);
    // Batching joins the applies, not the signals: 17 values give 17 changed signals but one run
    // of the callback.
    QCOMPARE(spy.count(), 17);
    QVERIFY(look.snapshotChoice() == choice);
    // Stored keys are the prefix given to Look in make() followed by the value's name.
    QCOMPARE(f.defaults.string("look.ownInk"), QStringLiteral("#111111"));
    QCOMPARE(f.defaults.number("look.imageVeil"), 0.7);

    // Absent blur, veil, font and working give their defaults.
    look.use(VLLookChoice(QStringLiteral("mint"), 0.4, 0.2, 0.1, QStringLiteral("light"), 1, 0, 1, 1));
    QCOMPARE(look.imageBlur(), 0.0);
    QCOMPARE(look.imageVeil(), 0.5);
    QCOMPARE(look.fontID(), QStringLiteral("system"));
    QCOMPARE(look.working(), QStringLiteral("dots"));
    QVERIFY(!look.ownAccent());
    // The counter was not reset in between, so 2 means one apply for each use().
    QCOMPARE(f.applies, 2);
}

void TestLookPresets::useChoiceWithAnEmptyImageClearsIt()
{
    PresetFixture f;
    Look &look = f.make();
    look.setImage(QStringLiteral("sea"));
    VLLookChoice c = look.snapshotChoice();
    // An empty string is not the same as an unset image: the optional holds a value, and that
    // value asks for no picture.
    c.image = QString();
    look.use(c);
    QVERIFY(!look.hasPicture());
    // Clearing removes the key, so no empty string stays behind in the store.
    QVERIFY(!f.defaults.contains("look.image"));
}

void TestLookPresets::aPresetWithAStyleClearsOwnColours()
{
    PresetFixture f;
    Look &look = f.make();
    look.setOwnAccent(QStringLiteral("#123456"));
    look.setOwnBg(QStringLiteral("#000000"));
    // Drops what the setters above may have counted, so that the next check sees use() alone.
    f.applies = 0;
    const VLPreset p = preset(QStringLiteral("ocean"), 0.5, 0.3, 0.05, QStringLiteral("dark"));
    QVERIFY(!look.isOn(p));
    look.use(p);
    QCOMPARE(f.applies, 1);
    // Own colours go together with the old style. Both the value in memory and the stored key must
    // disappear, or the accent would come back with the next Look on the same store.
    QVERIFY(!look.ownAccent());
    QVERIFY(!look.ownBg());
    QVERIFY(!f.defaults.contains("look.ownAccent"));
    QCOMPARE(look.style(), QStringLiteral("ocean"));
    QCOMPARE(look.glass(), 0.3);
    QVERIFY(look.isOn(p));
}

void TestLookPresets::aPresetWithOnlyAThemeChangesOnlyTheTheme()
{
    PresetFixture f;
    Look &look = f.make();
    look.setStyle(QStringLiteral("mint"));
    look.setOwnAccent(QStringLiteral("#123456"));
    const VLLookChoice before = look.snapshotChoice();
    f.applies = 0;
    // The empty style makes use() pass over hue, glass and tint, although the preset has numbers
    // for them. The expected choice therefore differs from the earlier one in its theme alone, and
    // the own accent survives.
    const VLPreset p = preset(QString(), 0.1, 0.9, 0.9, QStringLiteral("dark"));
    look.use(p);
    QCOMPARE(f.applies, 1);
    VLLookChoice expected = before;
    expected.theme = QStringLiteral("dark");
    QVERIFY(look.snapshotChoice() == expected);
    QVERIFY(look.isOn(p));
    // A preset without a style does not care which style is set, so it stays on here and goes off
    // when the theme changes.
    look.setStyle(QStringLiteral("sunset"));
    QVERIFY(look.isOn(p));
    look.setTheme(QStringLiteral("light"));
    QVERIFY(!look.isOn(p));

    // Nothing carried: nothing changes, but the look still applies once.
    f.applies = 0;
    const VLLookChoice now = look.snapshotChoice();
    look.use(preset(QString(), 0, 0, 0, QString()));
    QCOMPARE(f.applies, 1);
    QVERIFY(look.snapshotChoice() == now);
}

void TestLookPresets::everyBuiltInPresetIsOnRightAfterUse()
{
    PresetFixture f;
    Look &look = f.make();
    look.configure(QStringLiteral("airdrop"));
    // use() and isOn() have to agree on which parts of a preset count. If use() skipped a value
    // that isOn() compares, a preset could be off right after being chosen. The failure message
    // gives the set's id and the preset's name.
    for (const auto &set : look.sets()) {
        for (const auto &p : set.presets) {
            f.applies = 0;
            look.use(p);
            QCOMPARE(f.applies, 1);
            QVERIFY2(look.isOn(p), qPrintable(set.id + QLatin1Char('/') + p.name));
        }
    }
}

void TestLookPresets::isOnComparesHueOnlyForCustom_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<double>("hue");
    QTest::addColumn<bool>("on");
    // The preset's hue is 0.5. For custom, 0.52 is 0.02 away and too far, while 0.505 and 0.495
    // are 0.005 away and still match. For ocean even 0.9 matches, because hue is not compared
    // there.
    QTest::newRow("custom 0.52") << "custom" << 0.52 << false;
    QTest::newRow("custom 0.505") << "custom" << 0.505 << true;
    QTest::newRow("custom 0.495") << "custom" << 0.495 << true;
    QTest::newRow("ocean 0.9") << "ocean" << 0.9 << true;
}

void TestLookPresets::isOnComparesHueOnlyForCustom()
{
    QFETCH(QString, style);
    QFETCH(double, hue);
    QFETCH(bool, on);
    PresetFixture f;
    Look &look = f.make();
    const VLPreset p = preset(style, 0.5, 0.2, 0.1, QStringLiteral("dark"));
    look.use(p);
    // Moving the hue after use() leaves the other values as the preset set them, so the result
    // depends on the hue comparison.
    look.setHue(hue);
    QCOMPARE(look.isOn(p), on);
}

void TestLookPresets::isOnOfPictureAndFont()
{
    PresetFixture f;
    Look &look = f.make();
    VLPreset p = preset(QString(), 0, 0, 0, QString());
    // An empty image in a preset means no picture, so the preset is on until a picture is set.
    p.image = QString();
    QVERIFY(look.isOn(p));
    look.setImage(QStringLiteral("sea"));
    QVERIFY(!look.isOn(p));
    p.image = QStringLiteral("sea");
    p.font = QStringLiteral("serif");
    p.working = QStringLiteral("wave"); // not compared
    p.veil = 0.1; // not compared
    QVERIFY(!look.isOn(p));
    look.setFontID(QStringLiteral("serif"));
    QVERIFY(look.isOn(p));
    p.text = 1.2;
    QVERIFY(!look.isOn(p));
    // The preset asks for 1.2. A scale of 1.205 is within the tolerance, while the scale of 1 that
    // was in force before was not.
    look.setTextScale(1.205);
    QVERIFY(look.isOn(p));
}

void TestLookPresets::setsStartWithTheAppsOwn()
{
    PresetFixture f;
    Look &look = f.make();
    // Without configure() the app's own set has the general id, a translated name and the presets
    // from the tokens.
    QList<VLSkinSet> sets = look.sets();
    QCOMPARE(sets.size(), 1 + VLTokens::skins().size());
    QCOMPARE(sets.first().id, QStringLiteral("app"));
    QCOMPARE(sets.first().name, VL::t(QStringLiteral("look.main")));
    QCOMPARE(sets.first().presets, VLTokens::presets());
    QCOMPARE(sets.at(1).id, VLTokens::skins().front().id);

    const VLSkinSet extra { QStringLiteral("mine"), QStringLiteral("Мои"), { preset("mint", 0, 0, 0, "light") } };
    look.setExtraSets({ extra });
    look.configure(QStringLiteral("airdrop"));
    sets = look.sets();
    // The order is the app's own set, then the extra sets, then the built-in skins. One extra set
    // makes the count 2 plus the number of skins.
    QCOMPARE(sets.size(), 2 + VLTokens::skins().size());
    QCOMPARE(sets.first().name, QStringLiteral("Тосслайн"));
    QCOMPARE(sets.at(1).id, QStringLiteral("mine"));
    QCOMPARE(sets.last().id, VLTokens::skins().back().id);
}

void TestLookPresets::resetGoesBackToTheAppDefaults()
{
    PresetFixture f;
    Look &look = f.make();
    look.configure(QStringLiteral("airdrop"));
    look.use(VLLookChoice(QStringLiteral("mint"), 0.4, 0.2, 0.1, QStringLiteral("light"), 1.3, 0.5, 0.8, 1.1,
        QStringLiteral("#AA0000"), {}, {}, QStringLiteral("sea"), QStringLiteral("serif"), {}, 5.0));
    // Switched off and marked before the reset, to show that reset() leaves both this setting and
    // the undo point alone.
    look.setTogether(false);
    look.markUndo();
    const auto undoPoint = look.undoChoice();
    f.applies = 0;
    look.reset();
    QCOMPARE(f.applies, 1);
    QVERIFY(look.isDefault());
    // The defaults come from the configured app: ocean with hue 0.58, not the violet that an
    // unconfigured look starts with.
    QCOMPARE(look.style(), QStringLiteral("ocean"));
    QCOMPARE(look.hue(), 0.58);
    QCOMPARE(look.imageBlur(), 0.0);
    QVERIFY(!look.together());
    QVERIFY(look.undoChoice() == undoPoint);
    // Writes may still be pending, so they are waited for before the file is checked. Otherwise
    // the result would depend on timing.
    VLEnvironmentLook::waitForWrites();
    QVERIFY(!QFile::exists(f.file));
}

void TestLookPresets::defaultsTests_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("tune");
    QTest::addColumn<bool>("plus");
    QTest::addColumn<bool>("all");
    // Each row sets one property on a new look, so even the untouched row has to write something.
    // Text scale and density count for tune, accent and working for plus, and glass and theme for
    // the whole look alone. A text scale of 1.009 still passes as 1, but 1.02 does not.
    QTest::newRow("untouched") << QByteArray("hue") << QVariant(0.72) << true << true << true;
    QTest::newRow("hue is not compared") << QByteArray("hue") << QVariant(0.1) << true << true << true;
    QTest::newRow("text near") << QByteArray("textScale") << QVariant(1.009) << true << true << true;
    QTest::newRow("text off") << QByteArray("textScale") << QVariant(1.02) << false << true << false;
    QTest::newRow("density") << QByteArray("density") << QVariant(0.9) << false << true << false;
    QTest::newRow("accent") << QByteArray("ownAccent") << QVariant(QStringLiteral("#FF0000")) << true << false << false;
    QTest::newRow("working") << QByteArray("working") << QVariant(QStringLiteral("arc")) << true << false << false;
    QTest::newRow("veil is not looked at") << QByteArray("imageVeil") << QVariant(0.9) << true << true << true;
    QTest::newRow("glass") << QByteArray("glass") << QVariant(0.2) << true << true << false;
    QTest::newRow("theme") << QByteArray("theme") << QVariant(QStringLiteral("dark")) << true << true << false;
}

void TestLookPresets::defaultsTests()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    QFETCH(bool, tune);
    QFETCH(bool, plus);
    QFETCH(bool, all);
    PresetFixture f;
    Look &look = f.make();
    // setProperty() returns false for a name that is not a declared property, so a mistyped row
    // fails here and does not pass as an untouched look.
    QVERIFY(look.setProperty(property.constData(), value));
    QCOMPARE(look.isTuneDefault(), tune);
    QCOMPARE(look.isPlusDefault(), plus);
    QCOMPARE(look.isDefault(), all);
}

void TestLookPresets::undoGoesBackAndPublishes()
{
    PresetFixture f;
    Look &look = f.make();
    QVERIFY(!look.canUndo());
    // Without a mark, undo() does nothing at all and does not even apply.
    look.undo(); // nothing to go back to
    QCOMPARE(f.applies, 0);

    look.markUndo();
    const VLLookChoice before = look.snapshotChoice();
    look.setStyle(QStringLiteral("sunset"));
    look.setImage(QStringLiteral("dune"));
    QVERIFY(look.canUndo());
    f.applies = 0;
    look.undo();
    QCOMPARE(f.applies, 1);
    QVERIFY(look.snapshotChoice() == before);
    QVERIFY(!look.canUndo());
    // undo() also publishes the restored look, so reading the environment's look gives the same
    // choice.
    QVERIFY(VLEnvironmentLook::read() == before);
    // lastSeen catches up later, through the event loop, so the comparison is retried until it
    // holds or times out.
    QTRY_COMPARE(look.lastSeen(), VLEnvironmentLook::modified());
    // The undo point outlives the undo. canUndo() is false because the look equals it, not because
    // it is gone.
    QVERIFY(look.undoChoice() == before);
}

void TestLookPresets::undoRightAfterMarkAppliesOnceAndChangesNothing()
{
    PresetFixture f;
    Look &look = f.make();
    look.setStyle(QStringLiteral("mint"));
    look.publishEnvironment();
    const auto date = VLEnvironmentLook::modified();
    look.markUndo();
    QVERIFY(!look.canUndo());
    f.applies = 0;
    // Lets the clock move on, so that a second write of the file would show as a different date.
    QTest::qWait(20);
    look.undo();
    // Unlike an undo with no mark, this one applies once, even though canUndo() is false and no
    // value changes.
    QCOMPARE(f.applies, 1);
    QCOMPARE(look.style(), QStringLiteral("mint"));
    QCOMPARE(VLEnvironmentLook::modified(), date); // an equal look is not written again
}

void TestLookPresets::choiceKeyNoticesEveryValue()
{
    PresetFixture f;
    Look &look = f.make();
    const QString start = look.choiceKey();
    // The key holds 17 values separated by single spaces, hence 16.
    QCOMPARE(start.count(QLatin1Char(' ')), 16);
    const QList<std::pair<const char *, QVariant>> changes {
        { "style", QStringLiteral("mint") },
        { "hue", 0.1 },
        { "glass", 0.1 },
        { "tint", 0.1 },
        { "theme", "dark" },
        { "textScale", 1.1 },
        { "contrast", 0.1 },
        { "radiusScale", 1.1 },
        { "density", 1.1 },
        { "ownAccent", QStringLiteral("#1") },
        { "ownBg", "#2" },
        { "ownInk", "#3" },
        { "image", QStringLiteral("x") },
        { "imageBlur", 2.0 },
        { "imageVeil", 0.2 },
        { "fontID", QStringLiteral("serif") },
        { "working", "wave" },
    };
    QString previous = start;
    for (const auto &[name, value] : changes) {
        // Changes pile up and each key is compared with the one just before it, so each property
        // has to alter the key by itself. The values need only differ from the current ones, which
        // is why "#1" and "x" will do.
        look.setProperty(name, value);
        QVERIFY2(look.choiceKey() != previous, name);
        previous = look.choiceKey();
    }
}

void TestLookPresets::saveMineReplacesAndMovesToTheHead()
{
    PresetFixture f;
    Look &look = f.make();
    look.saveMine(QStringLiteral("Утро"));
    look.setStyle(QStringLiteral("mint"));
    look.saveMine(QStringLiteral("Вечер"));
    look.setStyle(QStringLiteral("sunset"));
    // The name is trimmed before it is looked up, so this replaces the first entry. Two entries
    // remain: Утро first, now with sunset, then Вечер.
    look.saveMine(QStringLiteral("  Утро\n"));
    // Nothing is left of this name after trimming, so nothing is saved.
    look.saveMine(QStringLiteral(" \n\t"));

    QCOMPARE(look.mine().size(), 2);
    QCOMPARE(look.mine().at(0).name, QStringLiteral("Утро"));
    QCOMPARE(look.mine().at(0).choice.style, QStringLiteral("sunset"));
    QCOMPARE(look.mine().at(1).name, QStringLiteral("Вечер"));
    QCOMPARE(VLLookMine::list(), look.mine());
}

void TestLookPresets::removeMineUsesTheExactName()
{
    PresetFixture f;
    Look &look = f.make();
    look.saveMine(QStringLiteral("Утро"));
    // Names are not trimmed here, unlike in saveMine(), so the leading space matches no entry.
    look.removeMine(QStringLiteral(" Утро"));
    QCOMPARE(look.mine().size(), 1);
    look.removeMine(QStringLiteral("Утро"));
    QVERIFY(look.mine().isEmpty());
    QVERIFY(VLLookMine::list().isEmpty());
}

void TestLookPresets::reloadMineReadsTheStoredList()
{
    PresetFixture f;
    Look &look = f.make();
    QVERIFY(look.mine().isEmpty());
    // Writes the stored list directly, past the Look, whose own copy stays empty until
    // reloadMine() reads the store and sends one changed signal.
    VLLookMine::save({ VLMyLook { QStringLiteral("Чужой"), look.snapshotChoice() } });
    QVERIFY(look.mine().isEmpty());
    QSignalSpy spy(&look, &Look::changed);
    look.reloadMine();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(look.mine().size(), 1);
    QCOMPARE(look.mine().first().name, QStringLiteral("Чужой"));
    // A new look starts with the stored list.
    Look other(f.defaults, QStringLiteral("look."));
    QCOMPARE(other.mine(), look.mine());
}

// Runs with a QCoreApplication and no GUI. Its event loop is enough for the waits and retries
// above. The moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestLookPresets)
#include "tst_lookpresets.moc"
