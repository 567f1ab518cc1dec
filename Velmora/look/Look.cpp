/*
 * Loads the look's fields from the defaults store, takes changes to them one at a time, and keeps
 * the store, the palettes and the listening views in step. A setter passes through `setField` into
 * `afterSet`, which saves the key, reloads the picture if that is what changed, applies and then
 * notifies. Loading bypasses this path, so it writes and announces nothing. `Batch` and `apply`
 * share the `m_holding` flag, which turns a run of setter calls into one application. Day or night
 * is kept as a separate state, moved only by `tickDaylight` after construction.
 */
#include "Velmora/look/Look.h"

#include "Velmora/core/FolderWatch.h"
#include "platform/UserDefaults.h"

#include <QTimer>

#include <algorithm>

namespace {

// One slot for the whole process, so a replaced clock affects every `Look`. Being a function-local
// static, it is ready even when first used during static initialisation.
std::function<QDateTime()> &testClock()
{
    static std::function<QDateTime()> c;
    return c;
}

} // namespace

// These words are part of the stored keys, so changing one orphans the values users have already
// saved. They don't always match the enumerator: with the prefix "look.", `TextScale` is stored
// under "look.text" and `FontID` under "look.font".
QString Look::keySuffix(Field field)
{
    switch (field) {
    case Field::Style:
        return QStringLiteral("style");
    case Field::Hue:
        return QStringLiteral("hue");
    case Field::Glass:
        return QStringLiteral("glass");
    case Field::Tint:
        return QStringLiteral("tint");
    case Field::Theme:
        return QStringLiteral("theme");
    case Field::TextScale:
        return QStringLiteral("text");
    case Field::Contrast:
        return QStringLiteral("contrast");
    case Field::RadiusScale:
        return QStringLiteral("radius");
    case Field::Density:
        return QStringLiteral("density");
    case Field::Together:
        return QStringLiteral("together");
    case Field::OwnAccent:
        return QStringLiteral("ownAccent");
    case Field::OwnBg:
        return QStringLiteral("ownBg");
    case Field::OwnInk:
        return QStringLiteral("ownInk");
    case Field::Image:
        return QStringLiteral("image");
    case Field::ImageBlur:
        return QStringLiteral("imageBlur");
    case Field::ImageVeil:
        return QStringLiteral("imageVeil");
    case Field::FontID:
        return QStringLiteral("font");
    case Field::Working:
        return QStringLiteral("working");
    }
    return {};
}

Look::Look(UserDefaults &defaults, const QString &keyPrefix, QObject *parent)
    : QObject(parent)
    , m_d(defaults)
    , m_prefix(keyPrefix)
    , m_presets(VLTokens::presets())
    , m_defaults(VLTokens::defaults())
    , m_mine(VLLookMine::list())
{
    // Taken at construction so that the first `tickDaylight` reports only a real crossing between
    // day and night.
    m_daylight = isDaylightHour(now().time().hour());
    readAll();
    // Construction stores the fields without their after-set steps and does not apply: the
    // application's appearance is first set by the first `apply`.
    rebuild();
    loadBackdrop();
}

Look::~Look() = default;

Look &Look::shared()
{
    // Held by pointer and never deleted, so no `QObject` destructor runs during static teardown,
    // after the application object may have gone. Joining the shared file happens here and not in
    // the constructor; a `Look` built directly starts unjoined.
    static Look *look = [] {
        auto *l = new Look(UserDefaults::standard(), QStringLiteral("look."));
        l->joinEnvironment();
        return l;
    }();
    return *look;
}

void Look::readAll()
{
    const auto text = [this](Field f, const QString &fallback) { return m_d.string(key(f)).value_or(fallback); };
    const auto number = [this](Field f, double fallback) { return m_d.number(key(f)).value_or(fallback); };
    const auto optionalText = [this](Field f) { return m_d.string(key(f)); };
    // The stored file is outside input: a level out of its range would make every palette
    // build search far beyond anything the screens can set.
    const auto level = [&number](Field f) { return std::clamp(number(f, 0), 0.0, 1.0); };

    m_style = text(Field::Style, QStringLiteral("violet"));
    m_hue = number(Field::Hue, 0.72);
    // A stored 3.5 loads as 1 and a stored -0.2 as 0.
    m_glass = level(Field::Glass);
    m_tint = level(Field::Tint);
    m_theme = text(Field::Theme, QStringLiteral("system"));
    m_textScale = number(Field::TextScale, 1);
    m_contrast = level(Field::Contrast);
    m_radiusScale = number(Field::RadiusScale, 1);
    m_density = number(Field::Density, 1);
    // A flag converts from a stored bool, or from a number that is exactly 0 or 1.
    if (const auto flag = m_d.boolean(key(Field::Together))) {
        m_together = *flag;
    } else if (const auto n = m_d.number(key(Field::Together)); n && (*n == 0 || *n == 1)) {
        m_together = *n == 1;
    } else {
        // Reached when the key is missing or holds something that is no flag, such as the number
        // 2.
        m_together = true;
    }
    // These have no fallback: a missing key stays absent, which is different from a stored empty
    // text.
    m_ownAccent = optionalText(Field::OwnAccent);
    m_ownBg = optionalText(Field::OwnBg);
    m_ownInk = optionalText(Field::OwnInk);
    m_image = optionalText(Field::Image);
    m_imageBlur = number(Field::ImageBlur, 0);
    m_imageVeil = number(Field::ImageVeil, 0.5);
    m_fontID = text(Field::FontID, QStringLiteral("system"));
    m_working = text(Field::Working, QStringLiteral("dots"));
}

// Saves what the member holds now, so the member must be assigned before this is called.
void Look::writeKey(Field field)
{
    const QString k = key(field);
    // Absent is stored as no key at all. Writing an empty text instead would load as a present
    // value, and `hasPicture()` would then be true.
    const auto optional = [&](const OptionalText &v) {
        if (v)
            m_d.set(k, *v);
        else
            m_d.remove(k);
    };
    switch (field) {
    case Field::Style:
        m_d.set(k, m_style);
        break;
    case Field::Hue:
        m_d.set(k, m_hue);
        break;
    case Field::Glass:
        m_d.set(k, m_glass);
        break;
    case Field::Tint:
        m_d.set(k, m_tint);
        break;
    case Field::Theme:
        m_d.set(k, m_theme);
        break;
    case Field::TextScale:
        m_d.set(k, m_textScale);
        break;
    case Field::Contrast:
        m_d.set(k, m_contrast);
        break;
    case Field::RadiusScale:
        m_d.set(k, m_radiusScale);
        break;
    case Field::Density:
        m_d.set(k, m_density);
        break;
    case Field::Together:
        m_d.set(k, m_together);
        break;
    case Field::OwnAccent:
        optional(m_ownAccent);
        break;
    case Field::OwnBg:
        optional(m_ownBg);
        break;
    case Field::OwnInk:
        optional(m_ownInk);
        break;
    case Field::Image:
        optional(m_image);
        break;
    case Field::ImageBlur:
        m_d.set(k, m_imageBlur);
        break;
    case Field::ImageVeil:
        m_d.set(k, m_imageVeil);
        break;
    case Field::FontID:
        m_d.set(k, m_fontID);
        break;
    case Field::Working:
        m_d.set(k, m_working);
        break;
    }
}

// Runs for every write of a field, equal value or not. The notice goes out once the step is
// done, so a view that reads the look at once sees the new value and the palettes built from it.
void Look::afterSet(Field field)
{
    writeKey(field);
    switch (field) {
    // The switch itself alters nothing that is drawn, so it returns without `apply`. Turning it
    // off leaves the current fields as they are.
    case Field::Together:
        emit changed();
        if (m_together)
            pullEnvironment(true);
        return;
    case Field::Image:
        // Must come before the notice below, or a view reading `backdrop()` in response would
        // still get the previous picture.
        loadBackdrop();
        break;
    default:
        break;
    }
    apply();
    emit changed();
}

// Like the setters below, this does not filter equal values, so a slot on `changed()` that calls a
// setter unconditionally would recurse without end.
void Look::setStyle(const QString &value)
{
    setField(m_style, value, Field::Style);
}
void Look::setHue(double value)
{
    setField(m_hue, value, Field::Hue);
}
void Look::setGlass(double value)
{
    setField(m_glass, value, Field::Glass);
}
void Look::setTint(double value)
{
    setField(m_tint, value, Field::Tint);
}
void Look::setTheme(const QString &value)
{
    setField(m_theme, value, Field::Theme);
}
void Look::setTextScale(double value)
{
    setField(m_textScale, value, Field::TextScale);
}
void Look::setContrast(double value)
{
    setField(m_contrast, value, Field::Contrast);
}
void Look::setRadiusScale(double value)
{
    setField(m_radiusScale, value, Field::RadiusScale);
}
void Look::setDensity(double value)
{
    setField(m_density, value, Field::Density);
}
void Look::setOwnAccent(const OptionalText &value)
{
    setField(m_ownAccent, value, Field::OwnAccent);
}
void Look::setOwnBg(const OptionalText &value)
{
    setField(m_ownBg, value, Field::OwnBg);
}
void Look::setOwnInk(const OptionalText &value)
{
    setField(m_ownInk, value, Field::OwnInk);
}
void Look::setImage(const OptionalText &value)
{
    setField(m_image, value, Field::Image);
}
void Look::setImageBlur(double value)
{
    setField(m_imageBlur, value, Field::ImageBlur);
}
void Look::setImageVeil(double value)
{
    setField(m_imageVeil, value, Field::ImageVeil);
}
void Look::setFontID(const QString &value)
{
    setField(m_fontID, value, Field::FontID);
}
void Look::setWorking(const QString &value)
{
    setField(m_working, value, Field::Working);
}
void Look::setTogether(bool value)
{
    setField(m_together, value, Field::Together);
}

Look::OptionalText Look::fromVariant(const QVariant &value)
{
    // Covers both an undefined and a null value coming from QML. An empty string is neither, and
    // stays a present text.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

// `m_outer` is read before the body raises the hold, so it is true only for the batch that found
// the look free. With two nested batches, the inner one ends without effect and the outer one
// clears the hold and applies.
Look::Batch::Batch(Look &look)
    : m_look(look)
    , m_outer(!look.m_holding)
{
    m_look.m_holding = true;
}

Look::Batch::~Batch()
{
    if (!m_outer)
        return;
    // Cleared first, because `apply` does nothing while the hold is up.
    m_look.m_holding = false;
    m_look.apply();
}

QDateTime Look::now()
{
    // Local time in the default case, as the day rule compares local hours.
    return testClock() ? testClock()() : QDateTime::currentDateTime();
}

void Look::setClockForTesting(std::function<QDateTime()> c)
{
    testClock() = std::move(c);
}

void Look::tickDaylight()
{
    const bool day = isDaylightHour(now().time().hour());
    // At 20:05 the hour 20 gives night, which differs from a stored day and goes on; the next tick
    // that evening stops here.
    if (day == m_daylight)
        return;
    m_daylight = day;
    // Sent whatever the theme, since `daylight()` can be read under any of them; the new value is
    // stored first so that listeners see it.
    emit changed();
    if (m_theme == QLatin1String("auto"))
        apply();
}
