#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// A failure of making a background picture, with the text to show, already in the current language.
struct VLLookImageError {
    QString text;
};

// A generated picture's name, or why there is none.
using VLLookImageResult = std::variant<QString, VLLookImageError>;

// Background pictures of the look. A picture is found by its name in the user's folder
// ("backgrounds" beside the shared look file, only when that file has a path) and then in the
// built-in folder. Added and generated pictures are stored in the user's folder as "<name>.jpg".
namespace VLLookImages {

// The picture file types, in the order in which a name is looked up.
const QStringList &extensions();

// The built-in folder: "Projects/velmora/assets/backgrounds" in the account's home, worked out
// at first use; may be replaced or cleared.
std::optional<QString> builtIn();
void setBuiltIn(const std::optional<QString> &folder);

// The user's folder; absent when the look file has no path.
std::optional<QString> userFolder();

// 1 to 64 characters, each an ASCII letter, digit, "-" or "_".
bool isSafe(const QString &name);

// The file that holds the picture of that name, user's folder first, "jpg" before "jpeg", "png"
// and "webp"; absent for an unsafe or unknown name.
std::optional<QString> url(const QString &name);
std::optional<QByteArray> data(const QString &name);

// Every picture name: the user's own, sorted, then the built-in ones the user has not shadowed,
// sorted. Entries are taken by their extension alone.
QStringList list();

// Stores a copy of the picture in the file as a JPEG (orientation applied, longer side at most
// 1920 pixels, quality 0.82) under the name, or "my-" and the seconds since 1970 when none is
// given. The name under which it was stored, or absent.
std::optional<QString> add(const QString &file, const std::optional<QString> &name = std::nullopt);

// Has the maker's image script draw a picture from the prompt, in the background, and stores it
// under "gen-" and the seconds since 1970. The future finishes with the name or the error to
// show; it never fails otherwise. Safe to wait on from any thread.
QFuture<VLLookImageResult> generate(const QString &prompt);

// The image script's path: "Projects/ardos-kit/tools/gen_image_fal.py" in the account's home.
QString scriptPath();

// How long the script may run before it is ended and the picture counts as failed.
int generateTimeoutMs();
void setGenerateTimeoutForTesting(int ms); // 0 or less: back to the default

} // namespace VLLookImages
