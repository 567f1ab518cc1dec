/*
 * Builds a drop-down menu as plain values and works out what to show of it: the entries left after
 * a search, the row an id or a command key reaches, the window's height and a row's icon. A search
 * passes through keep and then normalized, while both row lookups scan the flat list gathered by
 * collectRows. The functions return new values and leave the model as it was, so calls need no
 * order. The only shared state is the two symbol tables, which are constant once built.
 */
#include "Velmora/menubar/MenuModel.h"

#include <algorithm>
#include <cmath>

// ---- rows

VLMenuRow::VLMenuRow(const QString &title, const std::optional<QString> &id, const std::optional<QString> &symbol,
    const std::optional<QString> &pill, std::optional<VLMenuTone> tone, const std::optional<QString> &value,
    bool enabled, bool keepOpen, const std::optional<QString> &cmdKey, const std::optional<QString> &hint,
    std::function<void()> run)
    : id(id.value_or(title))
    , title(title)
    , symbol(symbol)
    , pill(pill)
    , tone(tone)
    , value(value)
    , enabled(enabled)
    , keepOpen(keepOpen)
    , cmdKey(cmdKey)
    , hint(hint)
    , run(std::move(run))
{ }

QString VLMenuRow::helpText() const
{
    QString text = hint.value_or(title);
    // Upper-cased for display only: rowForCmdKey ignores case, so "k" and "K" give the same
    // tooltip and react to the same key.
    if (cmdKey)
        text += QStringLiteral(" (⌘") + cmdKey->toUpper() + QLatin1Char(')');
    return text;
}

// Only an absent id becomes the title; an id given as an empty string stays empty.
VLMenuToggle::VLMenuToggle(const QString &title, const std::optional<QString> &id, const std::optional<QString> &symbol,
    std::function<bool()> isOn, std::function<void(bool)> set)
    : id(id.value_or(title))
    , title(title)
    , symbol(symbol)
    , isOn(std::move(isOn))
    , set(std::move(set))
{ }

// Submenus with equal titles and no id end up with the same id, so give them ids of their own
// where they must be told apart.
VLMenuSub::VLMenuSub(const QString &title, const std::optional<QString> &id, const std::optional<QString> &symbol,
    const std::optional<QString> &pill, std::optional<VLMenuTone> tone, std::vector<VLMenuEntry> rows)
    : id(id.value_or(title))
    , title(title)
    , symbol(symbol)
    , pill(pill)
    , tone(tone)
    , rows(std::move(rows))
{ }

QList<double> VLMenuChart::downsample(const QList<double> &values, int count)
{
    const qsizetype n = values.size();
    // A count of zero or less means no reduction, which also keeps the divisions by count below
    // from dividing by zero. A series that is already short enough keeps its exact values.
    if (count <= 0 || n <= count)
        return values;
    QList<double> out;
    out.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        // Each bucket starts where the one before it ended, so every value is used once even when
        // n is no multiple of count. Ten values in four buckets split at 0, 2, 5, 7 and 10, giving
        // means of 2, 3, 2 and 3 values.
        const qsizetype b = i * n / count;
        // With n above count the bounds already grow by at least one per step; the max spells out
        // that no bucket is empty, which the division by e - b relies on.
        const qsizetype e = std::max(b + 1, (i + 1) * n / count);
        double sum = 0;
        for (qsizetype k = b; k < e; ++k)
            sum += values[k];
        out << sum / double(e - b);
    }
    return out;
}

// ---- entries

VLMenuEntry VLMenuEntry::header(const QString &title)
{
    // The payload's type selects the variant's alternative, and kind() casts that alternative's
    // index to Kind. The variant's types and the enum's names must therefore stay in the same
    // order.
    return { Header { title } };
}

VLMenuEntry VLMenuEntry::info(
    const QString &text, std::optional<VLMenuTone> tone, const std::optional<QString> &symbol, bool strong)
{
    return { Info { text, tone, symbol, strong } };
}

VLMenuEntry VLMenuEntry::action(const VLMenuRow &row)
{
    return { row };
}

VLMenuEntry VLMenuEntry::action(const QString &title, const std::optional<QString> &id,
    const std::optional<QString> &symbol, const std::optional<QString> &pill, std::optional<VLMenuTone> tone,
    const std::optional<QString> &value, bool enabled, bool keepOpen, const std::optional<QString> &cmdKey,
    const std::optional<QString> &hint, std::function<void()> run)
{
    // Goes through the row's constructor so that an absent id becomes the title here too.
    return { VLMenuRow(title, id, symbol, pill, tone, value, enabled, keepOpen, cmdKey, hint, std::move(run)) };
}

VLMenuEntry VLMenuEntry::toggle(const VLMenuToggle &toggle)
{
    return { toggle };
}

VLMenuEntry VLMenuEntry::submenu(const VLMenuSub &sub)
{
    return { sub };
}

VLMenuEntry VLMenuEntry::tiles(const QList<VLMenuRow> &rows)
{
    return { Tiles { rows } };
}

VLMenuEntry VLMenuEntry::chart(const VLMenuChart &chart)
{
    return { chart };
}

VLMenuEntry VLMenuEntry::separator()
{
    return { Separator {} };
}

bool VLMenuEntry::isInteractive() const
{
    switch (kind()) {
    case Kind::action:
        return asAction()->enabled;
    case Kind::toggle:
    case Kind::submenu:
        return true;
    case Kind::tiles: {
        const QList<VLMenuRow> &rows = asTiles()->rows;
        // An empty list of tiles gives false, so such an entry does not count as interactive.
        return std::any_of(rows.begin(), rows.end(), [](const VLMenuRow &row) { return row.enabled; });
    }
    case Kind::header:
    case Kind::info:
    case Kind::chart:
    case Kind::separator:
        break;
    }
    return false;
}

// ---- layout

VLMenuLayout VLMenuLayout::fit(double content, double chrome, double limit)
{
    // Everything fits, so there is no scrolling height. For example, content 300 and chrome 100
    // under a limit of 800 give a window of 400.
    if (content + chrome <= limit)
        return { std::max(60.0, content + chrome), std::nullopt };
    // The rows get what the chrome leaves, but at least 80. Content 1000, chrome 100 and limit 800
    // give scroll 700 and window 800; with a limit of 150 scroll stays at 80 and the window is cut
    // from 180 to 150.
    const double scroll = std::max(80.0, limit - chrome);
    // At least 60, but the screen's limit wins.
    const double window = std::min(std::max(60.0, chrome + scroll), limit);
    return { window, scroll };
}

// ---- model

VLMenuModel::VLMenuModel(VLMenuEntries entries, bool lookButton, bool searchable)
    : entries(std::move(entries))
    , lookButton(lookButton)
    , searchable(searchable)
{ }

bool VLMenuModel::wantsSearch() const
{
    // Counts the model's own entries, which filtered leaves alone, so the answer does not change
    // as a query narrows the list.
    return searchable || rowCount(entries) > 16;
}

// Disabled rows count as well. A submenu holding three actions and a tiles entry of four rows adds
// 1 + 3 + 4 = 8.
int VLMenuModel::rowCount(const VLMenuEntries &entries)
{
    int count = 0;
    for (const VLMenuEntry &entry : entries) {
        switch (entry.kind()) {
        case VLMenuEntry::Kind::action:
        case VLMenuEntry::Kind::toggle:
            count += 1;
            break;
        case VLMenuEntry::Kind::tiles:
            count += int(entry.asTiles()->rows.size());
            break;
        case VLMenuEntry::Kind::submenu:
            count += 1 + rowCount(entry.asSubmenu()->rows);
            break;
        case VLMenuEntry::Kind::header:
        case VLMenuEntry::Kind::info:
        case VLMenuEntry::Kind::chart:
        case VLMenuEntry::Kind::separator:
            break;
        }
    }
    return count;
}

// Works in one pass that looks only at the last entry kept. Header A, separator, header B, action,
// separator comes out as header B, action. Nested entries of a submenu are not touched; they need
// a call of their own.
VLMenuEntries VLMenuModel::normalized(const VLMenuEntries &entries)
{
    VLMenuEntries out;
    for (const VLMenuEntry &entry : entries) {
        if (entry.isSeparator()) {
            // A section with nothing in it loses its title.
            if (!out.empty() && out.back().isHeader())
                out.pop_back();
            // Tested after the header is removed, because that can leave the list empty or ending
            // in an earlier separator.
            if (!out.empty() && !out.back().isSeparator())
                out.push_back(entry);
        } else if (entry.isHeader() && !out.empty() && out.back().isHeader()) {
            out.back() = entry;
        } else {
            out.push_back(entry);
        }
    }
    // A loop, since removing a trailing header can uncover the separator before it.
    while (!out.empty() && (out.back().isSeparator() || out.back().isHeader()))
        out.pop_back();
    return out;
}

namespace {

// An absent field never matches. Both overloads lower only the field, so the query must already be
// lower-cased.
bool matches(const std::optional<QString> &field, const QString &query)
{
    return field && field->toLower().contains(query);
}

bool matches(const QString &field, const QString &query)
{
    return field.toLower().contains(query);
}

// The entries kept by a lower-cased, trimmed, non-empty query; not normalized.
VLMenuEntries keep(const VLMenuEntries &entries, const QString &query)
{
    VLMenuEntries out;
    for (const VLMenuEntry &entry : entries) {
        switch (entry.kind()) {
        case VLMenuEntry::Kind::info:
            if (matches(entry.asInfo()->text, query))
                out.push_back(entry);
            break;
        case VLMenuEntry::Kind::action: {
            const VLMenuRow &row = *entry.asAction();
            if (matches(row.title, query) || matches(row.hint, query) || matches(row.value, query))
                out.push_back(entry);
            break;
        }
        case VLMenuEntry::Kind::toggle:
            if (matches(entry.asToggle()->title, query))
                out.push_back(entry);
            break;
        case VLMenuEntry::Kind::submenu: {
            const VLMenuSub &sub = *entry.asSubmenu();
            if (matches(sub.title, query)) {
                // A match on the title keeps the submenu whole, with its own pill and all nested
                // entries, whether they match or not.
                out.push_back(entry);
                break;
            }
            VLMenuEntries nested = keep(sub.rows, query);
            if (nested.empty())
                break;
            // Counts the entries kept at this level, so a tiles entry or an inner submenu adds one
            // whatever it holds. It is read before nested is moved away below.
            const QString pill = QString::number(nested.size());
            // The rebuilt submenu keeps its id, so anything stored under that id still applies
            // while searching.
            out.push_back(
                VLMenuEntry::submenu(VLMenuSub(sub.title, sub.id, sub.symbol, pill, sub.tone, std::move(nested))));
            break;
        }
        case VLMenuEntry::Kind::tiles: {
            QList<VLMenuRow> rows;
            for (const VLMenuRow &row : entry.asTiles()->rows) {
                // Unlike for actions, a tile's value is not searched.
                if (matches(row.title, query) || matches(row.hint, query))
                    rows << row;
            }
            if (!rows.isEmpty())
                out.push_back(VLMenuEntry::tiles(rows));
            break;
        }
        // These are never hits themselves; they survive a search only inside a submenu kept by its
        // title.
        case VLMenuEntry::Kind::header:
        case VLMenuEntry::Kind::chart:
        case VLMenuEntry::Kind::separator:
            break;
        }
    }
    return out;
}

// Appends in menu order, entering a submenu where it stands, which decides which row wins when ids
// or keys repeat. Toggles and the submenus' own titles are not rows here, so lookups cannot find
// them.
void collectRows(const VLMenuEntries &entries, QList<VLMenuRow> &out)
{
    for (const VLMenuEntry &entry : entries) {
        if (const VLMenuRow *row = entry.asAction())
            out << *row;
        else if (const auto *tiles = entry.asTiles())
            out << tiles->rows;
        else if (const VLMenuSub *sub = entry.asSubmenu())
            collectRows(sub->rows, out);
    }
}

} // namespace

VLMenuEntries VLMenuModel::filtered(const VLMenuEntries &entries, const QString &query)
{
    const QString q = query.trimmed().toLower();
    // A query of nothing but spaces counts as no search and gives the whole menu.
    if (q.isEmpty())
        return normalized(entries);
    return normalized(keep(entries, q));
}

QList<VLMenuRow> VLMenuModel::allRows() const
{
    QList<VLMenuRow> out;
    collectRows(entries, out);
    return out;
}

// The first row wins when ids repeat, and disabled rows are found too. The result is a copy, as
// the list searched is a temporary.
std::optional<VLMenuRow> VLMenuModel::row(const QString &id) const
{
    for (const VLMenuRow &row : allRows()) {
        if (row.id == id)
            return row;
    }
    return std::nullopt;
}

std::optional<VLMenuRow> VLMenuModel::rowForCmdKey(const QString &key) const
{
    const QString wanted = key.toLower();
    for (const VLMenuRow &row : allRows()) {
        // Disabled rows are passed over, so a later enabled row with the same key can still
        // answer.
        if (row.enabled && row.cmdKey && row.cmdKey->toLower() == wanted)
            return row;
    }
    return std::nullopt;
}

// ---- app symbols

namespace VLAppSymbols {

// Built on the first call and kept from then on, so the returned reference stays valid for
// callers. Names are compared exactly, including case.
const QSet<QString> &blank()
{
    static const QSet<QString> names { QStringLiteral("app"), QStringLiteral("app.fill"), QStringLiteral("square"),
        QStringLiteral("square.fill") };
    return names;
}

const QHash<QString, QString> &known()
{
    static const QHash<QString, QString> table {
        { QStringLiteral("app.orlin.harlo"), QStringLiteral("newspaper") },
        { QStringLiteral("app.orlin.grabbe"), QStringLiteral("lock.shield") },
        { QStringLiteral("app.orlin.rewindle"), QStringLiteral("repeat.circle") },
        { QStringLiteral("app.orlin.hestor"), QStringLiteral("terminal") },
        { QStringLiteral("app.quartle.vintry"), QStringLiteral("cpu") },
        { QStringLiteral("app.orlin.shipwell"), QStringLiteral("shippingbox.fill") },
        { QStringLiteral("app.orlin.zandor"), QStringLiteral("cursorarrow.rays") },
        { QStringLiteral("app.orlin.ulmar"), QStringLiteral("point.3.connected.trianglepath.dotted") },
        { QStringLiteral("app.orlin.limmo.mac"), QStringLiteral("shield.lefthalf.filled") },
        { QStringLiteral("app.orlin.lorven"), QStringLiteral("figure.walk.motion") },
        { QStringLiteral("app.orlin.parcelo"), QStringLiteral("dot.radiowaves.left.and.right") },
        { QStringLiteral("app.orlin.plaxo"), QStringLiteral("gamecontroller.fill") },
        { QStringLiteral("app.orlin.fendra"), QStringLiteral("arrow.down.circle") },
        { QStringLiteral("app.orlin.tunnet.mac"), QStringLiteral("music.note") },
        { QStringLiteral("app.orlin.brightly"), QStringLiteral("sun.max.fill") },
        { QStringLiteral("app.orlin.bulwen"), QStringLiteral("lock.shield.fill") },
        { QStringLiteral("app.orlin.kuvex"), QStringLiteral("arrow.left.arrow.right.circle") },
        { QStringLiteral("app.orlin.scanto"), QStringLiteral("dot.radiowaves.left.and.right") },
        { QStringLiteral("app.orlin.zeyn"), QStringLiteral("eye.fill") },
        { QStringLiteral("app.orlin.pellum"), QStringLiteral("sparkles") },
        { QStringLiteral("app.orlin.ardos"), QStringLiteral("brain.head.profile") },
        { QStringLiteral("app.orlin.mindery"), QStringLiteral("tray.full.fill") },
        { QStringLiteral("app.orlin.lockett"), QStringLiteral("key.horizontal") },
        { QStringLiteral("app.nimbrel.selka.mac"), QStringLiteral("moon.stars") },
        { QStringLiteral("app.nimbrel.brinna"), QStringLiteral("map.fill") },
    };
    return table;
}

// Tries the row's own symbol, then the app's, then the placeholder. A symbol of " app.fill " is
// trimmed, found blank and passed over, so a known bundle supplies the icon and an unknown one
// leads to "macwindow".
QString resolve(const std::optional<QString> &symbol, const QString &bundle)
{
    const QString own = symbol.value_or(QString()).trimmed();
    if (!own.isEmpty() && !blank().contains(own))
        return own;
    // An unknown bundle yields an empty string, which the next test turns away.
    const QString app = known().value(bundle);
    if (!app.isEmpty() && !blank().contains(app))
        return app;
    return placeholder;
}

QString bundle(const QString &rowId)
{
    const QString marker = QStringLiteral("icon:");
    const qsizetype at = rowId.indexOf(marker);
    // The marker may stand anywhere and its first occurrence counts: "row-icon:a.b" gives "a.b".
    // This text is not checked against the known apps, whereas an id without the marker must be
    // one of them.
    if (at >= 0)
        return rowId.mid(at + marker.size());
    if (known().contains(rowId))
        return rowId;
    return QString();
}

} // namespace VLAppSymbols
