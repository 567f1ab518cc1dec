#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

// The one table from the suite's symbol names ("dot.radiowaves.left.and.right", "checkmark", …)
// to pictures: a fitting icon of the desktop theme where there is one, else a glyph drawn here in
// the given colour. Every view and menu takes its symbols from here.
namespace VLSymbolIcons {

// Whether the table knows the name; an unknown name draws nothing.
bool known(const QString &symbol);

// The symbols the table knows, in table order.
QStringList names();

// The glyph's own size in points when set at `pointSize` (drawn glyphs keep their proportions).
QSizeF size(const QString &symbol, qreal pointSize);

// Whether a picture may look the desktop theme up: a first lookup of a name probes thousands of
// files. With knownOnly the theme's icon is used only when an earlier lookup found it; a name
// never looked up draws the glyph.
enum class Theme { lookUp, knownOnly };

// The glyph at size(symbol, pointSize), `scale` device pixels per point (the image carries that
// device pixel ratio), drawn in `color`. `variable` (0…1) lights the parts of a variable glyph
// (the radio waves) up to that level. A null image for an unknown name.
QImage image(const QString &symbol, qreal pointSize, const QColor &color, std::optional<double> variable = {},
    qreal scale = 2, Theme theme = Theme::lookUp);

// An empty, transparent image of `points` at `scale` device pixels per point (the image carries
// that device pixel ratio): the canvas every icon of the suite is drawn on.
QImage canvas(const QSizeF &points, qreal scale);

// An icon for menus and buttons: the theme's icon when the desktop theme has one, else the drawn
// glyph in `color` (the application's text colour when invalid). A null icon for an unknown name.
QIcon icon(const QString &symbol, const QColor &color = {});

// Leaves the desktop theme out (tests and screenshots that must look the same everywhere).
void setThemeIconsEnabled(bool enabled);

} // namespace VLSymbolIcons
