#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class QObject;
class QTimer;

// The nine values of the shared look file that a program needs to follow the look without the
// live look object: style, hue, glass, tint, theme, radius, text size, accent and background.
// Equal field by field, numbers exactly.
struct VLLookBridgeChoice {
    QString style = QStringLiteral("violet");
    double hue = 0.72;
    double glass = 0;
    double tint = 0;
    QString theme = QStringLiteral("system");
    double radius = 1;
    double text = 1;
    std::optional<QString> accent;
    std::optional<QString> bg;

    // "light" or "dark" as shown at `now`, or the theme word unchanged: a background colour
    // decides by its WCAG luminance (below 0.179 is dark) whatever the theme; else "auto" is
    // light from 07:00 to 19:59 local time and dark otherwise; else the theme itself.
    QString shownTheme(const QDateTime &now) const;
    QString shownTheme() const;

    // The accent's hue, 0 up to but not including 1 (red 0, green a third, blue two thirds; a
    // grey 0); absent without a usable accent.
    std::optional<double> accentHue() const;

    friend bool operator==(const VLLookBridgeChoice &, const VLLookBridgeChoice &) = default;
};

// Reads the shared look file leniently and follows it, never writing it; opens the suite's
// appearance app, where the user changes the look. Nothing here reports an error.
namespace VLLookBridge {

// Worked out on every use: VL_LOOK_FILE when the environment has it (used unchanged), else
// ".config/orlin/look.json" in the account's home folder. Unlike the live look's path there is
// no rule for test processes: a test must set VL_LOOK_FILE.
QString path();

// The record in the file's bytes: absent when they are not a JSON object, when style or theme is
// not a text, when hue, glass or tint is not a number from 0 to 1, or when the theme is not one
// of "system", "light", "dark", "auto". Radius and text size that are missing or not numbers
// give 1; an accent or background that is not "#" and six base-16 characters is left absent.
// Every other key is ignored.
std::optional<VLLookBridgeChoice> parse(const QByteArray &bytes);

// The file at path(), parsed; absent when it cannot be read or does not parse.
std::optional<VLLookBridgeChoice> read();

// Follows the file from the calling thread (the main thread): `onChange` gets each new distinct
// look, the first one already before this returns. Every change in the file's folder and every
// firing of the returned repeating 60-second timer checks the file again; a file that cannot be
// read or does not parse is skipped, keeping the last good look. The timer belongs to `owner`;
// stopping it pauses the watch, deleting it (or its owner) ends it.
QTimer *watch(QObject *owner, std::function<void(const VLLookBridgeChoice &)> onChange);

// Opens the appearance app "Весса.app" in the Applications folder of the account's home folder
// through the workspace, without waiting for the outcome; false, and nothing opened, when it is
// not there.
bool openPanel();

} // namespace VLLookBridge
