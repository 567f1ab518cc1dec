/*
 * Pins the built-in look tables by exact counts, ids and order, and checks that the tables agree
 * with each other. Presets refer to styles, fonts, backgrounds and working marks by plain string
 * ids, so the tests gather the ids of each table into sets and look the references up. Status
 * colours and the default accent pair are compared with the shared palette box; no test here
 * stores into it, so it is expected to hold its default pair. Adding, removing or reordering a
 * table row means changing the matching numbers here.
 */
#include "Velmora/look/PaletteBox.h"
#include "Velmora/look/Tokens.h"

#include <QSet>
#include <QTest>

namespace {

// A set drops repeats, so callers detect duplicate ids by comparing its size with the size of the
// list.
QSet<QString> ids(const QList<VLStyle> &styles)
{
    QSet<QString> out;
    for (const VLStyle &s : styles)
        out.insert(s.id);
    return out;
}

QSet<QString> ids(const QList<VLTokens::Named> &rows)
{
    QSet<QString> out;
    for (const VLTokens::Named &n : rows)
        out.insert(n.id);
    return out;
}

// Tests presence, not value: an optional that holds 0 or an empty string still counts. A preset
// with radius 0, for instance, makes this true.
bool hasOptionalField(const VLPreset &p)
{
    return p.text || p.contrast || p.radius || p.density || p.accent || p.bg || p.ink || p.image || p.font || p.working
        || p.blur || p.veil;
}

// Parses and prints the colour again, so the text must already be in the form hex() writes: a hash
// and six upper-case digits. "#221E1C" passes; "#221e1c" comes back in upper case and fails.
bool isHexColour(const QString &s)
{
    return s.size() == 7 && VLRGB::fromHex(s).hex() == s;
}

} // namespace

class TestTokens : public QObject
{
    Q_OBJECT

private slots:
    void tuningDefaultsLieInTheirRanges();
    void paletteRulesAreTheBuildersRules();
    void stylesAndExtras();
    void violetIsTheDefaultAccentPair();
    void choiceTables();
    void defaultPresets();
    void statusColoursFollowThePalette();
    void appRows();
    void airdropRow();
    void unknownSlugs_data();
    void unknownSlugs();
    void skinSets();
    void skinSetPresetsAreWellFormed();
    void presetNamesRepeatAcrossSets();
};

void TestTokens::tuningDefaultsLieInTheirRanges()
{
    using namespace VLTokens;
    QVERIFY(tune::textMin <= tune::text && tune::text <= tune::textMax);
    QVERIFY(tune::radius <= tune::radiusMax);
    QVERIFY(tune::densityMin <= tune::density && tune::density <= tune::densityMax);
    QVERIFY(defaults().glass <= glass::max && defaults().tint <= glass::tintMax);
    // Strict, so the light span of the automatic theme can never be empty.
    QVERIFY(autoLightFrom < autoLightTo);
    QCOMPARE(version, 2);
}

void TestTokens::paletteRulesAreTheBuildersRules()
{
    const VLPaletteRules &r = VLTokens::palette();
    // The token table has to equal default-made rules, so changing a value on one side alone fails
    // here.
    QCOMPARE(r, VLPaletteRules());
    QCOMPARE(r.dark.lo, QStringLiteral("#221E1C"));
    // The low end of the dark range must count as fully dark and that of the light range as not
    // dark at all. QCOMPARE on doubles is relative, so against 0.0 only an exact zero passes.
    QCOMPARE(VLPaletteCore::own_dark(VLRGB::fromHex(r.dark.lo).triple()), 1.0);
    QCOMPARE(VLPaletteCore::own_dark(VLRGB::fromHex(r.light.lo).triple()), 0.0);
    for (const QString &hex : { r.light.lo, r.light.hi, r.dark.lo, r.dark.hi })
        QVERIFY(isHexColour(hex));
}

void TestTokens::stylesAndExtras()
{
    const QList<VLStyle> &styles = VLTokens::styles();
    const QList<VLStyle> &extra = VLTokens::extra();
    QCOMPARE(styles.size(), 7);
    QCOMPARE(extra.size(), 10);
    QCOMPARE(ids(styles).size(), 7);
    QCOMPARE(ids(extra).size(), 10);
    // Presets name a style by id alone, without saying which list it is in, so the two lists may
    // not share an id.
    QVERIFY(!ids(styles).intersects(ids(extra)));
    // "custom" is a style value that skin presets may use without a table row, so no row may take
    // that id.
    QVERIFY(!ids(styles).contains(u"custom"_qs) && !ids(extra).contains(u"custom"_qs));
    QCOMPARE(styles.first().id, QStringLiteral("violet"));
    QCOMPARE(extra.last().id, QStringLiteral("ember"));

    QList<VLStyle> all = styles;
    all += extra;
    for (const VLStyle &s : all) {
        QVERIFY2(isHexColour(s.hexA) && isHexColour(s.hexB), qPrintable(s.id));
        QVERIFY(!s.name.isEmpty());
        // The colours are the texts to four decimals per channel.
        const VLRGB a = VLRGB::fromHex(s.hexA);
        // The tolerance has to cover two roundings: four decimals can be off by 0.00005, and
        // QColor's 16-bit channels add less than 0.00001 more.
        QVERIFY(
            qAbs(s.a.redF() - a.r) < 0.0001 && qAbs(s.a.greenF() - a.g) < 0.0001 && qAbs(s.a.blueF() - a.b) < 0.0001);
        // QColor::name() writes lower-case digits while the table uses upper case, hence the
        // conversion.
        QCOMPARE(s.b.name().toUpper(), s.hexB);
        QCOMPARE(s.a.alphaF(), 1.0f);
    }
}

void TestTokens::violetIsTheDefaultAccentPair()
{
    const VLStyle &violet = VLTokens::styles().first();
    QCOMPARE(violet.id, VLTokens::defaults().style);
    const VLPalette l = VLPalette::make(VLRGB::fromHex(violet.hexA), VLRGB::fromHex(violet.hexB), false, 0, 0, 0, false,
        std::nullopt, std::nullopt, false);
    // Ties three places together: the first style, the default style id and the light palette the
    // box starts with. Changing the accent pair in only one of them fails here.
    QCOMPARE(VLPaletteBox::shared().l(), l);
}

void TestTokens::choiceTables()
{
    const QList<VLTokens::FontChoice> &fonts = VLTokens::fonts();
    QCOMPARE(fonts.size(), 4);
    const QStringList designs { "default", "rounded", "serif", "monospaced" };
    // Compares by position, so the order of the fonts is fixed along with their design names.
    for (int i = 0; i < fonts.size(); ++i)
        QCOMPARE(fonts[i].design, designs[i]);
    QCOMPARE(fonts.last().id, QStringLiteral("mono"));
    QCOMPARE(fonts[2].name, QStringLiteral("С засечками"));

    QCOMPARE(VLTokens::working().size(), 6);
    QCOMPARE(VLTokens::working().first().id, QStringLiteral("dots"));
    QCOMPARE(VLTokens::backgrounds().size(), 8);
    // Backgrounds and styles are separate name spaces that happen to share three words.
    QList<VLStyle> all = VLTokens::styles();
    all += VLTokens::extra();
    // The & operator on sets is an intersection, leaving only the ids found in both tables.
    const QSet<QString> shared = ids(VLTokens::backgrounds()) & ids(all);
    // The outer parentheses keep the commas of the braced list from being read as extra macro
    // arguments.
    QCOMPARE(shared, (QSet<QString> { "aurora", "neon", "sakura" }));
}

void TestTokens::defaultPresets()
{
    const QList<VLPreset> &presets = VLTokens::presets();
    QCOMPARE(presets.size(), 6);
    // The built-in presets set only the basic fields, so applying one carries no value for tuning,
    // colours, font or picture.
    for (const VLPreset &p : presets)
        QVERIFY2(!hasOptionalField(p), qPrintable(p.name));
    const VLLookDefaults &d = VLTokens::defaults();
    QCOMPARE(presets.first().name, QStringLiteral("Классика"));
    QCOMPARE(presets.first().style, d.style);
    QCOMPARE(presets.first().hue, d.hue);
    QCOMPARE(presets.first().theme, d.theme);
    QCOMPARE(presets.last().theme, QStringLiteral("light"));
}

void TestTokens::statusColoursFollowThePalette()
{
    const VLStatusColors &status = VLTokens::status();
    const VLPalette d = VLPaletteBox::shared().d();
    const VLPalette l = VLPaletteBox::shared().l();
    // On dark the base green is shown unchanged, while on light it must come out darker and still
    // have green as its strongest channel.
    QCOMPARE(status.good.rgb(true).hex(), QString(VLTokens::statusBase::good.toString()));
    const VLRGB lightGood = status.good.rgb(false);
    QVERIFY(lightGood.luminance() < VLRGB::fromHex(VLTokens::statusBase::good).luminance());
    QVERIFY(lightGood.g > lightGood.r && lightGood.g > lightGood.b);
    // The other five colours are plain palette roles. The checks alternate between the light and
    // dark halves.
    QCOMPARE(status.warn.rgb(false), l.warn);
    QCOMPARE(status.bad.rgb(true), d.bad);
    QCOMPARE(status.idle.rgb(false), l.idle);
    QCOMPARE(status.info.rgb(true), d.info);
    QCOMPARE(status.busy.rgb(false), l.busy);
    // The table is one shared object, so a reference to it stays usable between calls.
    QCOMPARE(&VLTokens::status(), &status);
}

void TestTokens::appRows()
{
    const QHash<QString, VLAppTokens> &apps = VLTokens::apps();
    QCOMPARE(apps.size(), 9);
    QList<VLStyle> all = VLTokens::styles();
    all += VLTokens::extra();
    const QSet<QString> styleIds = ids(all);
    const QSet<QString> themes { "system", "light", "dark", "auto" };
    // Counts the apps whose first preset has the common name checked below. Six of the nine have
    // it; the other three are named one by one after the loop, so 6 + 3 accounts for every row.
    int keptNames = 0;
    for (auto it = apps.begin(); it != apps.end(); ++it) {
        const VLAppTokens &app = it.value();
        const QString key = it.key();
        // Also guards first() below, which may not be called on an empty list.
        QCOMPARE(app.presets.size(), 6);
        // The first preset repeats the app's first look.
        const VLPreset &first = app.presets.first();
        QCOMPARE(first.style, app.defaults.style);
        QCOMPARE(first.hue, app.defaults.hue);
        QCOMPARE(first.glass, app.defaults.glass);
        QCOMPARE(first.tint, app.defaults.tint);
        QCOMPARE(first.theme, app.defaults.theme);
        if (first.name == u"Как было")
            ++keptNames;
        for (const VLPreset &p : app.presets) {
            // Key and preset name are joined in the failure message, because the loop covers nine
            // apps and a bare failure would not tell which row is wrong.
            QVERIFY2(!hasOptionalField(p), qPrintable(key + p.name));
            QVERIFY2(styleIds.contains(p.style), qPrintable(key + p.style));
            QVERIFY2(themes.contains(p.theme), qPrintable(key + p.theme));
        }
    }
    QCOMPARE(keptNames, 6);
    QCOMPARE(apps.value("pevra").presets.first().name, QStringLiteral("Чёрная"));
    QCOMPARE(apps.value("hestor").presets.first().name, QStringLiteral("Ночь"));
    QCOMPARE(apps.value("brakka").presets.first().name, QStringLiteral("Системная"));
}

void TestTokens::airdropRow()
{
    const auto it = VLTokens::apps().find(QStringLiteral("airdrop"));
    // The iterator may be dereferenced only when it is not end(), so this check has to come first.
    QVERIFY(it != VLTokens::apps().end());
    QCOMPARE(it->name, QStringLiteral("Тосслайн"));
    QCOMPARE(it->defaults, (VLLookDefaults { "ocean", 0.58, 0, 0, "system" }));
    QCOMPARE(it->presets.size(), 6);
    QCOMPARE(it->presets.first().name, QStringLiteral("Как было"));
    QCOMPARE(it->presets[1].style, QStringLiteral("aurora"));
    QCOMPARE(it->presets[1].tint, 0.18);
}

void TestTokens::unknownSlugs_data()
{
    QTest::addColumn<QString>("slug");
    QTest::newRow("empty") << "";
    // Keys are matched exactly. The row is stored as "airdrop", so a caller has to pass the slug
    // in that very case.
    QTest::newRow("case differs") << "AirDrop";
    QTest::newRow("other app") << "tossline";
}

void TestTokens::unknownSlugs()
{
    QFETCH(QString, slug);
    QVERIFY(!VLTokens::apps().contains(slug));
}

void TestTokens::skinSets()
{
    const QList<VLSkinSet> &skins = VLTokens::skins();
    QStringList order;
    QList<int> sizes;
    int total = 0;
    for (const VLSkinSet &s : skins) {
        order << s.id;
        sizes << int(s.presets.size());
        total += int(s.presets.size());
    }
    QCOMPARE(
        order, (QStringList { "wow", "themes", "glass", "sheer", "mood", "classic", "color", "comfort", "shape" }));
    // The sum is 5 + 8 + 7 × 6 = 55. The order matters too: other checks here reach sets by
    // position, such as skins()[1] for "themes".
    QCOMPARE(sizes, (QList<int> { 5, 8, 6, 6, 6, 6, 6, 6, 6 }));
    QCOMPARE(total, 55);
    QCOMPARE(skins[1].name, QStringLiteral("Темы"));
    QCOMPARE(skins[3].presets.first().name, QStringLiteral("Как Дрален"));
}

void TestTokens::skinSetPresetsAreWellFormed()
{
    QList<VLStyle> all = VLTokens::styles();
    all += VLTokens::extra();
    const QSet<QString> styleIds = ids(all);
    const QSet<QString> backgrounds = ids(VLTokens::backgrounds());
    QSet<QString> fonts;
    for (const VLTokens::FontChoice &f : VLTokens::fonts())
        fonts.insert(f.id);
    const QSet<QString> working = ids(VLTokens::working());
    // The empty text is allowed here, unlike in the app presets: a skin preset may leave the theme
    // as it is.
    const QSet<QString> themes { "system", "light", "dark", "auto", "" };

    for (const VLSkinSet &set : VLTokens::skins()) {
        for (const VLPreset &p : set.presets) {
            // Built before the checks so that each failure message can name the set and the
            // preset.
            const QByteArray where = (set.id + u'/' + p.name).toUtf8();
            QVERIFY2(p.style.isEmpty() || p.style == u"custom" || styleIds.contains(p.style), where);
            QVERIFY2(themes.contains(p.theme), where);
            // An absent colour is fine; one that is present must be in the exact table form.
            for (const std::optional<QString> &hex : { p.accent, p.bg, p.ink })
                QVERIFY2(!hex || isHexColour(*hex), where);
            if (p.font)
                QVERIFY2(fonts.contains(*p.font), where);
            if (p.working)
                QVERIFY2(working.contains(*p.working), where);

            if (set.id == u"wow") {
                // A preset of this set must name a real background, since it also sets veil and
                // blur. An absent or empty image fails.
                QVERIFY2(p.image && backgrounds.contains(*p.image), where);
                QCOMPARE(p.veil, std::optional<double>(0.4));
                QVERIFY(p.accent && p.font && p.working && p.blur && p.radius);
            } else if (set.id == u"themes") {
                // Present and empty: no background picture.
                QVERIFY2(p.image && p.image->isEmpty(), where);
                QVERIFY(!p.veil && !p.blur);
            } else if (p.style.isEmpty()) {
                // Only tuning values, the rest of the look untouched.
                QVERIFY2(set.id == u"comfort" || set.id == u"shape", where);
                QVERIFY2(p.theme.isEmpty(), where);
                QVERIFY2(!p.accent && !p.bg && !p.ink && !p.image && !p.font && !p.working, where);
                QVERIFY2(p.text || p.contrast || p.radius || p.density, where);
            }
        }
    }
    // Picked by position: the fifth preset of the second set. Inserting a row before it breaks
    // this check.
    const VLPreset &paper = VLTokens::skins()[1].presets[4];
    QCOMPARE(paper.font, std::optional<QString>(QStringLiteral("serif")));
    const VLPreset &daylight = VLTokens::skins()[1].presets.last();
    QCOMPARE(daylight.theme, QStringLiteral("auto"));
    // With the automatic theme the look changes between light and dark, and this preset fixes
    // neither accent nor background.
    QVERIFY(!daylight.accent && !daylight.bg);
    const VLPreset &sharp = VLTokens::skins().last().presets.last();
    // Zero is a real value here, distinct from an absent radius, which would leave the current one
    // alone.
    QCOMPARE(sharp.radius, std::optional<double>(0));
    QVERIFY(!sharp.text && !sharp.density);
}

void TestTokens::presetNamesRepeatAcrossSets()
{
    // Maps each preset name to the ids of the sets that use it. A repeat inside one set adds
    // nothing, so a size of 2 means two different sets. A name alone therefore does not identify a
    // preset; its set is needed too.
    QHash<QString, QSet<QString>> setsByName;
    for (const VLSkinSet &set : VLTokens::skins())
        for (const VLPreset &p : set.presets)
            setsByName[p.name].insert(set.id);
    for (const char *name : { "Хвоя", "Глубина", "Сакура", "Неон", "Графит", "Бумага", "Полночь" })
        QCOMPARE(setsByName.value(QString::fromUtf8(name)).size(), 2);
}

QTEST_GUILESS_MAIN(TestTokens)
#include "tst_tokens.moc"
