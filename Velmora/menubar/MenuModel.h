#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

// A suite app's drop-down menu as data: the app hands its status item a builder of a
// VLMenuModel, and the menu panel calls it whenever it needs fresh content. Everything here is a
// plain value or a stateless function; nothing draws.

// The colour role of a pill, a dot or a chart line; the entry views turn it into a colour.
enum class VLMenuTone { green, yellow, orange, red, blue, purple, gray };

// A clickable row. An absent id becomes the title.
struct VLMenuRow {
    QString id;
    QString title;
    std::optional<QString> symbol;
    std::optional<QString> pill;
    std::optional<VLMenuTone> tone;
    std::optional<QString> value;
    bool enabled = true;
    bool keepOpen = false; // after running, the panel stays open and rebuilds
    std::optional<QString> cmdKey; // runs the row with ⌘ (Ctrl here) while the panel is open
    std::optional<QString> hint;
    std::function<void()> run;

    VLMenuRow() = default;
    VLMenuRow(const QString &title, const std::optional<QString> &id = std::nullopt,
        const std::optional<QString> &symbol = std::nullopt, const std::optional<QString> &pill = std::nullopt,
        std::optional<VLMenuTone> tone = std::nullopt, const std::optional<QString> &value = std::nullopt,
        bool enabled = true, bool keepOpen = false, const std::optional<QString> &cmdKey = std::nullopt,
        const std::optional<QString> &hint = std::nullopt, std::function<void()> run = {});

    // The tooltip: the hint, else the title, then " (⌘K)" for a command key.
    QString helpText() const;
};

// A row with an on/off switch; `isOn` reads the state each time the row is drawn.
struct VLMenuToggle {
    QString id;
    QString title;
    std::optional<QString> symbol;
    std::function<bool()> isOn;
    std::function<void(bool)> set;

    VLMenuToggle() = default;
    VLMenuToggle(const QString &title, const std::optional<QString> &id, const std::optional<QString> &symbol,
        std::function<bool()> isOn, std::function<void(bool)> set);
};

// A small chart of a series.
struct VLMenuChart {
    QString id;
    QList<double> values;
    std::optional<double> top;
    std::optional<VLMenuTone> tone;
    std::optional<QString> left;
    std::optional<QString> right;
    std::optional<QString> caption;

    // The series reduced to at most `count` values, each the mean of one bucket of the input.
    static QList<double> downsample(const QList<double> &values, int count);
};

struct VLMenuEntry;

// A row that folds open to show nested entries; its id is the key under which the panel
// remembers that it is open.
struct VLMenuSub {
    QString id;
    QString title;
    std::optional<QString> symbol;
    std::optional<QString> pill;
    std::optional<VLMenuTone> tone;
    std::vector<VLMenuEntry> rows;

    VLMenuSub() = default;
    VLMenuSub(const QString &title, const std::optional<QString> &id, const std::optional<QString> &symbol,
        const std::optional<QString> &pill, std::optional<VLMenuTone> tone, std::vector<VLMenuEntry> rows);
};

struct VLMenuEntry {
    enum class Kind { header, info, action, toggle, submenu, tiles, chart, separator };

    struct Header {
        QString title;
    };
    struct Info {
        QString text;
        std::optional<VLMenuTone> tone;
        std::optional<QString> symbol;
        bool strong = false;
    };
    struct Tiles {
        QList<VLMenuRow> rows;
    };
    struct Separator {
    };

    std::variant<Header, Info, VLMenuRow, VLMenuToggle, VLMenuSub, Tiles, VLMenuChart, Separator> payload;

    static VLMenuEntry header(const QString &title);
    static VLMenuEntry info(const QString &text, std::optional<VLMenuTone> tone = std::nullopt,
        const std::optional<QString> &symbol = std::nullopt, bool strong = false);
    static VLMenuEntry action(const VLMenuRow &row);
    static VLMenuEntry action(const QString &title, const std::optional<QString> &id = std::nullopt,
        const std::optional<QString> &symbol = std::nullopt, const std::optional<QString> &pill = std::nullopt,
        std::optional<VLMenuTone> tone = std::nullopt, const std::optional<QString> &value = std::nullopt,
        bool enabled = true, bool keepOpen = false, const std::optional<QString> &cmdKey = std::nullopt,
        const std::optional<QString> &hint = std::nullopt, std::function<void()> run = {});
    static VLMenuEntry toggle(const VLMenuToggle &toggle);
    static VLMenuEntry submenu(const VLMenuSub &sub);
    static VLMenuEntry tiles(const QList<VLMenuRow> &rows);
    static VLMenuEntry chart(const VLMenuChart &chart);
    static VLMenuEntry separator();

    Kind kind() const { return Kind(payload.index()); }
    bool isSeparator() const { return kind() == Kind::separator; }
    bool isHeader() const { return kind() == Kind::header; }
    // Whether the entry reacts to the user: an enabled action, a toggle, a submenu, or tiles with
    // at least one enabled row.
    bool isInteractive() const;

    // The payload of a kind, or nullptr for another kind.
    const Header *asHeader() const { return std::get_if<Header>(&payload); }
    const Info *asInfo() const { return std::get_if<Info>(&payload); }
    const VLMenuRow *asAction() const { return std::get_if<VLMenuRow>(&payload); }
    const VLMenuToggle *asToggle() const { return std::get_if<VLMenuToggle>(&payload); }
    const VLMenuSub *asSubmenu() const { return std::get_if<VLMenuSub>(&payload); }
    const Tiles *asTiles() const { return std::get_if<Tiles>(&payload); }
    const VLMenuChart *asChart() const { return std::get_if<VLMenuChart>(&payload); }
};

using VLMenuEntries = std::vector<VLMenuEntry>;

// The panel window's height and, when the rows do not fit, the height of their scrolling area.
struct VLMenuLayout {
    double window = 0;
    std::optional<double> scroll;

    // `content` the rows' natural height, `chrome` everything else, `limit` what the screen allows.
    static VLMenuLayout fit(double content, double chrome, double limit);

    friend bool operator==(const VLMenuLayout &, const VLMenuLayout &) = default;
};

struct VLMenuModel {
    VLMenuEntries entries;
    bool lookButton = true; // the appearance button at the bottom of the panel
    bool searchable = false; // always show the search field

    VLMenuModel() = default;
    VLMenuModel(VLMenuEntries entries, bool lookButton, bool searchable);

    // The search field is shown when asked for or when there are more than 16 rows.
    bool wantsSearch() const;

    // Rows of a list: actions and toggles 1, tiles each of their rows, a submenu itself plus its
    // nested rows (open or not); the rest 0.
    static int rowCount(const VLMenuEntries &entries);

    // Headers and separators cleaned up: no separator first, last or twice in a row, a header
    // without entries under it dropped, of two headers in a row the later kept.
    static VLMenuEntries normalized(const VLMenuEntries &entries);
    VLMenuEntries normalizedEntries() const { return normalized(entries); }

    // The entries matching a search text (case-insensitive substring), normalized. A submenu
    // matched only through its nested rows keeps those rows and counts them in its pill.
    static VLMenuEntries filtered(const VLMenuEntries &entries, const QString &query);

    // Every action and tile row, depth first through submenus.
    QList<VLMenuRow> allRows() const;
    std::optional<VLMenuRow> row(const QString &id) const;
    // The first enabled row whose command key equals the key, ignoring case.
    std::optional<VLMenuRow> rowForCmdKey(const QString &key) const;
};

// The icon symbols of rows: the row's own symbol, else the icon of the app its id names.
namespace VLAppSymbols {

inline const QString placeholder = QStringLiteral("macwindow");

// Symbol names that count as no symbol at all.
const QSet<QString> &blank();

// The icon symbol of each suite app, by bundle identifier.
const QHash<QString, QString> &known();

// The symbol to draw for a row's symbol and an app's bundle identifier.
QString resolve(const std::optional<QString> &symbol, const QString &bundle);

// The app a row id names: the text after "icon:", else the id when it is a known app, else "".
QString bundle(const QString &rowId);

} // namespace VLAppSymbols
