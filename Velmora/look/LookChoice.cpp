/*
 * Carries a complete look between JSON and a value, and compares and checks such values. Reading
 * and checking are separate steps: fromJson() tests only that keys are present and have the right
 * type, so a record it returns may still hold a hue of 5 until isValid() is asked. Writing
 * likewise stops only at numbers that are not finite. Absent optional fields are left out on
 * writing and stay absent on reading, so a round trip keeps the difference between absent and set.
 */
#include "Velmora/look/LookChoice.h"

#include "Velmora/look/LookImages.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace {

// Both ends belong to the range.
bool within(double value, double low, double high)
{
    return value >= low && value <= high; // false for NaN
}

// Nearness does not chain: 0.5 is close to 0.5006 and that to 0.5012, yet the first and last
// differ by 0.0012. A NaN is close to nothing, so a look holding one does not even equal itself.
bool close(double a, double b)
{
    return std::abs(a - b) < 0.001;
}

// Reads one key into `out`: false when the key is required and missing, or the value has the
// wrong type. A null under an optional key is absent.
bool readText(const QJsonObject &object, const char *key, QString &out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

bool readNumber(const QJsonObject &object, const char *key, double &out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble())
        return false;
    out = value.toDouble();
    return true;
}

// The type of `out` selects this overload, so declaring a field optional is what makes its key
// optional. An absent key leaves `out` untouched and still counts as success.
bool readText(const QJsonObject &object, const char *key, std::optional<QString> &out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

bool readNumber(const QJsonObject &object, const char *key, std::optional<double> &out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isDouble())
        return false;
    out = value.toDouble();
    return true;
}

// Compares plain ASCII ranges because QChar's own digit test also accepts the digits of other
// scripts.
bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

} // namespace

// Stores the values as given, without checking them; isValid() does that. In the initialisers the
// names in brackets are the parameters, not the fields of the same name.
VLLookChoice::VLLookChoice(QString style, double hue, double glass, double tint, QString theme, double text,
    double contrast, double radius, double density, std::optional<QString> accent, std::optional<QString> bg,
    std::optional<QString> ink, std::optional<QString> image, std::optional<QString> font,
    std::optional<QString> working, std::optional<double> blur, std::optional<double> veil)
    : style(std::move(style))
    , hue(hue)
    , glass(glass)
    , tint(tint)
    , theme(std::move(theme))
    , text(text)
    , contrast(contrast)
    , radius(radius)
    , density(density)
    , accent(std::move(accent))
    , bg(std::move(bg))
    , ink(std::move(ink))
    , image(std::move(image))
    , font(std::move(font))
    , working(std::move(working))
    , blur(blur)
    , veil(veil)
{ }

bool VLLookChoice::isColourText(const QString &text)
{
    if (text.size() != 7 || text.at(0) != QLatin1Char('#'))
        return false;
    // A signed parse takes one leading sign, then needs at least one digit.
    qsizetype at = 1;
    // After a sign five characters remain and must all be digits: "#-1a2b3" passes, "#+-1234"
    // fails at its second sign.
    if (text.at(at) == QLatin1Char('+') || text.at(at) == QLatin1Char('-'))
        ++at;
    for (qsizetype i = at; i < text.size(); ++i) {
        if (!isHexDigit(text.at(i)))
            return false;
    }
    return at < text.size();
}

// Style, font and working are not looked at, so an unknown style id passes here; Look::rgbPair()
// gives such an id the first main style.
bool VLLookChoice::isValid() const
{
    for (const auto *colour : { &accent, &bg, &ink }) {
        if (*colour && !isColourText(**colour))
            return false;
    }
    // An empty image name is accepted without asking isSafe(); any other name has to pass it.
    if (image && !image->isEmpty() && !VLLookImages::isSafe(*image))
        return false;
    static const QStringList themes { QStringLiteral("system"), QStringLiteral("light"), QStringLiteral("dark"),
        QStringLiteral("auto") };
    if (!themes.contains(theme))
        return false;
    for (double unit : { hue, glass, tint, contrast }) {
        if (!within(unit, 0, 1))
            return false;
    }
    if (!within(text, 0.5, 2) || !within(radius, 0, 3) || !within(density, 0.5, 2))
        return false;
    // Absent blur and veil are valid; the range applies only once a value is there.
    if (blur && !within(*blur, 0, 60))
        return false;
    if (veil && !within(*veil, 0, 1))
        return false;
    return true;
}

// Colours are compared as text, so "#FFAA00" and "#ffaa00" count as different looks.
bool operator==(const VLLookChoice &a, const VLLookChoice &b)
{
    return a.style == b.style && a.theme == b.theme && close(a.hue, b.hue) && close(a.glass, b.glass)
        && close(a.tint, b.tint) && close(a.text, b.text) && close(a.contrast, b.contrast) && close(a.radius, b.radius)
        && close(a.density, b.density) && a.accent == b.accent && a.bg == b.bg && a.ink == b.ink && a.image == b.image
        && a.font == b.font && a.working == b.working && close(a.blur.value_or(0), b.blur.value_or(0))
        && close(a.veil.value_or(0), b.veil.value_or(0));
}

std::optional<VLLookChoice> VLLookChoice::fromJson(const QJsonObject &object)
{
    VLLookChoice c;
    // The chain stops at the first key that fails, and the partly filled record is thrown away.
    // The defaults of the struct therefore never stand in for a missing required key: without
    // "contrast" there is no look, not one with contrast 0.
    const bool ok = readText(object, "style", c.style) && readNumber(object, "hue", c.hue)
        && readNumber(object, "glass", c.glass) && readNumber(object, "tint", c.tint)
        && readText(object, "theme", c.theme) && readNumber(object, "text", c.text)
        && readNumber(object, "contrast", c.contrast) && readNumber(object, "radius", c.radius)
        && readNumber(object, "density", c.density) && readText(object, "accent", c.accent)
        && readText(object, "bg", c.bg) && readText(object, "ink", c.ink) && readText(object, "image", c.image)
        && readText(object, "font", c.font) && readText(object, "working", c.working)
        && readNumber(object, "blur", c.blur) && readNumber(object, "veil", c.veil);
    if (!ok)
        return std::nullopt;
    return c;
}

// Well-formed JSON whose top level is an array is refused as well, before any key is read.
std::optional<VLLookChoice> VLLookChoice::fromJson(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object());
}

std::optional<QJsonObject> VLLookChoice::toJson() const
{
    // Qt writes a number that is not finite as null. Reading that back would fail under a required
    // key and turn a blur or veil into an absent one, so nothing is produced instead.
    for (double number : { hue, glass, tint, text, contrast, radius, density }) {
        if (!std::isfinite(number))
            return std::nullopt;
    }
    if ((blur && !std::isfinite(*blur)) || (veil && !std::isfinite(*veil)))
        return std::nullopt;

    QJsonObject object {
        { QStringLiteral("style"), style },
        { QStringLiteral("hue"), hue },
        { QStringLiteral("glass"), glass },
        { QStringLiteral("tint"), tint },
        { QStringLiteral("theme"), theme },
        { QStringLiteral("text"), text },
        { QStringLiteral("contrast"), contrast },
        { QStringLiteral("radius"), radius },
        { QStringLiteral("density"), density },
    };
    // An absent value adds no key at all, rather than a null.
    const auto putText = [&object](const char *key, const std::optional<QString> &value) {
        if (value)
            object.insert(QLatin1String(key), *value);
    };
    const auto putNumber = [&object](const char *key, const std::optional<double> &value) {
        if (value)
            object.insert(QLatin1String(key), *value);
    };
    putText("accent", accent);
    putText("bg", bg);
    putText("ink", ink);
    putText("image", image);
    putText("font", font);
    putText("working", working);
    putNumber("blur", blur);
    putNumber("veil", veil);
    return object;
}

std::optional<QByteArray> VLLookChoice::encoded() const
{
    const std::optional<QJsonObject> object = toJson();
    if (!object)
        return std::nullopt;
    // QJsonObject keeps its keys sorted, so the order in which toJson() inserts them does not show
    // in the bytes.
    return QJsonDocument(*object).toJson(QJsonDocument::Compact);
}
