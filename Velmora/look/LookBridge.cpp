/*
 * Follows the shared look file without a live look object: path() finds it, read() loads it,
 * parse() turns its bytes into a choice or nothing, and watch() repeats that and passes on looks
 * that changed. parse() refuses the whole record over a bad style, theme, hue, glass or tint, but
 * replaces or drops a bad value in the remaining fields. The choice then works out its shown theme
 * and accent hue from its own fields, plus the clock for "auto".
 */
#include "Velmora/look/LookBridge.h"

#include "Velmora/core/FolderWatch.h"
#include "Velmora/look/EnvironmentLook.h"
#include "Velmora/look/Look.h"
#include "Velmora/look/LookChoice.h"
#include "Velmora/look/VLRGB.h"
#include "platform/Home.h"
#include "platform/Workspace.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// When no folder watch can be created, this interval is the longest a change goes unnoticed.
constexpr int checkEveryMs = 60 * 1000;

// The colour of a text whose last six characters are one base-16 number (a sign allowed), as
// the look's colours are written; absent otherwise.
std::optional<VLRGB> colourOf(const std::optional<QString> &text)
{
    if (!text || text->size() != 7)
        return std::nullopt;
    // The first character is replaced without being looked at, so "x336699" reads as "#336699";
    // only the last six are judged.
    const QString hex = u'#' + text->right(6);
    if (!VLLookChoice::isColourText(hex))
        return std::nullopt;
    return VLRGB::fromHex(hex);
}

// A missing key yields an undefined value, which is no double either, so it ends up absent just
// like a text or a number such as 1.2.
std::optional<double> unitNumber(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!(number >= 0 && number <= 1))
        return std::nullopt;
    return number;
}

// Applies no range: a radius of 40 goes through as written, and only a missing or non-number value
// gives the fallback.
double numberOr(const QJsonObject &object, const QString &key, double fallback)
{
    const QJsonValue value = object.value(key);
    return value.isDouble() ? value.toDouble() : fallback;
}

std::optional<QString> colourText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString() || !VLLookChoice::isColourText(value.toString()))
        return std::nullopt;
    return value.toString();
}

} // namespace

QString VLLookBridgeChoice::shownTheme(const QDateTime &now) const
{
    // An unusable background text does not decide anything; the theme word then counts as if no
    // background were set.
    if (const auto background = colourOf(bg))
        return background->luminance() < 0.179 ? QStringLiteral("dark") : QStringLiteral("light");
    // The hour is taken after converting to local time, so `now` may be given in UTC.
    if (theme == QLatin1String("auto"))
        return Look::isDaylightHour(now.toLocalTime().time().hour()) ? QStringLiteral("light") : QStringLiteral("dark");
    return theme;
}

QString VLLookBridgeChoice::shownTheme() const
{
    return shownTheme(QDateTime::currentDateTime());
}

std::optional<double> VLLookBridgeChoice::accentHue() const
{
    const auto colour = colourOf(accent);
    if (!colour)
        return std::nullopt;
    const double r = colour->r;
    const double g = colour->g;
    const double b = colour->b;
    const double max = std::max({ r, g, b });
    const double min = std::min({ r, g, b });
    const double d = max - min;
    // A grey has no spread between its channels; returning here avoids dividing by zero below.
    if (!(d > 0))
        return 0.0;
    // The strongest channel picks the sector, and the other two shift the hue by up to one sixth
    // of the circle around it.
    double h;
    if (r == max)
        h = (g - b) / d;
    else if (g == max)
        h = (b - r) / d + 2;
    else
        h = (r - g) / d + 4;
    // Wraps into one turn. Red 1, green 0, blue 0.5 gives h = -0.5, so turned is about 0.917 and
    // stays there; pure red gives exactly 1, which becomes 0.
    const double turned = h / 6 + 1;
    return turned - std::floor(turned);
}

namespace VLLookBridge {

QString path()
{
    // A variable that is set but empty still counts as set, and the path is then empty.
    if (qEnvironmentVariableIsSet("VL_LOOK_FILE"))
        return qEnvironmentVariable("VL_LOOK_FILE");
    return Home::account() + QStringLiteral("/.config/orlin/look.json");
}

std::optional<VLLookBridgeChoice> parse(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    const QJsonValue style = object.value(QStringLiteral("style"));
    const QJsonValue theme = object.value(QStringLiteral("theme"));
    if (!style.isString() || !theme.isString())
        return std::nullopt;
    const auto hue = unitNumber(object, QStringLiteral("hue"));
    const auto glass = unitNumber(object, QStringLiteral("glass"));
    const auto tint = unitNumber(object, QStringLiteral("tint"));
    if (!hue || !glass || !tint)
        return std::nullopt;
    static const QStringList themes { QStringLiteral("system"), QStringLiteral("light"), QStringLiteral("dark"),
        QStringLiteral("auto") };
    if (!themes.contains(theme.toString()))
        return std::nullopt;

    VLLookBridgeChoice choice;
    choice.style = style.toString();
    choice.hue = *hue;
    choice.glass = *glass;
    choice.tint = *tint;
    choice.theme = theme.toString();
    choice.radius = numberOr(object, QStringLiteral("radius"), 1);
    choice.text = numberOr(object, QStringLiteral("text"), 1);
    choice.accent = colourText(object, QStringLiteral("accent"));
    choice.bg = colourText(object, QStringLiteral("bg"));
    return choice;
}

std::optional<VLLookBridgeChoice> read()
{
    const std::optional<QByteArray> bytes = VLLookFiles::read(path());
    if (!bytes)
        return std::nullopt;
    return parse(*bytes);
}

QTimer *watch(QObject *owner, std::function<void(const VLLookBridgeChoice &)> onChange)
{
    auto *timer = new QTimer(owner);
    timer->setInterval(checkEveryMs);

    // Each watch remembers the last look it passed on; the first good one always goes out.
    auto remembered = std::make_shared<std::optional<VLLookBridgeChoice>>();
    // Copied into both the folder callback and the timer connection; the shared pointer makes the
    // copies compare against one remembered look, so one change is not reported twice.
    const auto check = [remembered, onChange = std::move(onChange)] {
        const std::optional<VLLookBridgeChoice> now = read();
        // An empty `remembered` equals no look. It is updated before onChange runs, so a check
        // started from inside the callback does not report the same look again.
        if (!now || *now == *remembered)
            return;
        *remembered = now;
        onChange(*now);
    };

    // Runs before the timer starts, so the owner has a look to use at once if the file is good.
    check();
    // The folder watch belongs to the timer, so both end together; while the timer is stopped,
    // folder events check nothing either.
    if (auto folder = VLFolderWatch::create(path(), [timer, check] {
            if (timer->isActive())
                check();
        }))
        folder.release()->setParent(timer);
    QObject::connect(timer, &QTimer::timeout, timer, check);
    timer->start();
    return timer;
}

bool openPanel()
{
    const QString app = Home::account() + QStringLiteral("/Applications/Весса.app");
    Workspace &workspace = Workspace::shared();
    if (!workspace.exists(app))
        return false;
    workspace.openPath(app);
    return true;
}

} // namespace VLLookBridge
