/*
 * Checks the data side of the menu without widgets: how entry lists are tidied, searched, counted
 * and looked up, how charts, heights and symbols are worked out, and what a fresh store holds. A
 * slot ending in _data fills a table, and the slot of the same name runs once per table row. Entry
 * lists are awkward to hold in a table, so several tests keep them in their own body and pick one
 * by an index from the table; both sides must keep the same order. Lists are compared as short
 * texts made by shape(), which leaves out ids, symbols and tones, so those fields need checks of
 * their own.
 */
#include "Velmora/menubar/MenuModel.h"
#include "Velmora/menubar/MenuStore.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using E = VLMenuEntry;

// Makes an action row without an id, so that its title serves as the id; rowsByIdAndCommandKey()
// builds on this.
E row(const QString &title, bool enabled = true, const std::optional<QString> &cmdKey = std::nullopt)
{
    // The arguments go by position: the five empty ones are id, symbol, pill, tone and value, then
    // come enabled, keepOpen and the command key. Moving one silently gives the text to another
    // field.
    return E::action(
        title, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, enabled, false, cmdKey);
}

// A compact text of an entry list: "H:title", "R:title", "S:title[pill](nested…)", "T(a,b)",
// "I:text", "C", "-", "G:title".
QString shape(const VLMenuEntries &entries)
{
    // The parts are joined by one space at the end, so an empty list gives an empty text. The
    // tables use that as the expected value for "nothing left".
    QStringList parts;
    for (const E &e : entries) {
        // There is no default branch. A kind of entry without a case here would add nothing to the
        // text, and a comparison could then pass although the entry is there.
        switch (e.kind()) {
        case E::Kind::header:
            parts << QStringLiteral("H:") + e.asHeader()->title;
            break;
        case E::Kind::info:
            parts << QStringLiteral("I:") + e.asInfo()->text;
            break;
        case E::Kind::action:
            parts << QStringLiteral("R:") + e.asAction()->title;
            break;
        case E::Kind::toggle:
            parts << QStringLiteral("G:") + e.asToggle()->title;
            break;
        case E::Kind::submenu: {
            const VLMenuSub &s = *e.asSubmenu();
            // Calls itself for the nested rows, so deeper levels appear in the same notation. An
            // absent pill prints as empty brackets, as in "S:s[](- R:1 -)". Passing all three
            // texts to one arg() call keeps a "%2" inside a title from being replaced.
            parts << QStringLiteral("S:%1[%2](%3)").arg(s.title, s.pill.value_or(QString()), shape(s.rows));
            break;
        }
        case E::Kind::tiles: {
            QStringList titles;
            // A tile shows up by its title alone; its hint and value matter for the search tests
            // but cannot be seen in the result.
            for (const VLMenuRow &r : e.asTiles()->rows)
                titles << r.title;
            parts << QStringLiteral("T(") + titles.join(QLatin1Char(',')) + QLatin1Char(')');
            break;
        }
        // A chart is just a mark here, so a change to its values or caption would go unnoticed by
        // these comparisons.
        case E::Kind::chart:
            parts << QStringLiteral("C");
            break;
        case E::Kind::separator:
            parts << QStringLiteral("-");
            break;
        }
    }
    return parts.join(QLatin1Char(' '));
}

// Numbers from 1, so rows(2) gives "row 1" and "row 2"; the distinct titles also give distinct
// ids.
VLMenuEntries rows(int n, const QString &prefix = QStringLiteral("row "))
{
    VLMenuEntries out;
    for (int i = 1; i <= n; ++i)
        out.push_back(row(prefix + QString::number(i)));
    return out;
}

// Makes a submenu with neither id nor symbol and with a fixed blue tone. Tests that look at those
// fields build their submenu by hand.
VLMenuEntry sub(const QString &title, VLMenuEntries nested, const std::optional<QString> &pill = std::nullopt)
{
    return E::submenu(VLMenuSub(title, std::nullopt, std::nullopt, pill, VLMenuTone::blue, std::move(nested)));
}

} // namespace

// Qt Test finds the private slots by name, so a table and its test must differ by the _data ending
// alone.
class TestMenuModel : public QObject
{
    Q_OBJECT
private slots:
    void normalized_data();
    void normalized();
    void filtered_data();
    void filtered();
    void filteredSubmenuKeepsItsFields();
    void rowCountAndSearch_data();
    void rowCountAndSearch();
    void rowsByIdAndCommandKey();
    void helpText_data();
    void helpText();
    void interactive();
    void downsample_data();
    void downsample();
    void fit_data();
    void fit();
    void resolve_data();
    void resolve();
    void bundleOf_data();
    void bundleOf();
    void newStore();
};

void TestMenuModel::normalized_data()
{
    // An index into the lists in normalized(), which stand in the same order as the rows here.
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << 0 << QString();
    QTest::newRow("only separators") << 1 << QString();
    QTest::newRow("only headers") << 2 << QString();
    // The input is "- H:A H:B R:1 - - H:C". The leading separator goes, A goes because another
    // header follows it, C goes because nothing follows it, and the two separators before C are
    // then at the end and go as well.
    QTest::newRow("the Part's example") << 3 << QStringLiteral("H:B R:1");
    // The input is "R:1 H:A - R:2". A heads nothing before the separator, so it is dropped, while
    // the separator stays because it still divides two rows.
    QTest::newRow("separator after a header drops the header") << 4 << QStringLiteral("R:1 - R:2");
    QTest::newRow("separators twice and at both ends") << 5 << QStringLiteral("R:1 - R:2");
    // The separators at the ends of the nested list stay, although the same ones at the top level
    // would be removed.
    QTest::newRow("submenus are not descended into") << 6 << QStringLiteral("S:s[](- R:1 -)");
}

void TestMenuModel::normalized()
{
    QFETCH(int, which);
    QFETCH(QString, expected);
    const std::vector<VLMenuEntries> lists {
        {},
        { E::separator(), E::separator() },
        { E::header(QStringLiteral("A")), E::header(QStringLiteral("B")) },
        { E::separator(), E::header(QStringLiteral("A")), E::header(QStringLiteral("B")), row(QStringLiteral("1")),
            E::separator(), E::separator(), E::header(QStringLiteral("C")) },
        { row(QStringLiteral("1")), E::header(QStringLiteral("A")), E::separator(), row(QStringLiteral("2")) },
        { E::separator(), row(QStringLiteral("1")), E::separator(), E::separator(), row(QStringLiteral("2")),
            E::separator() },
        { sub(QStringLiteral("s"), { E::separator(), row(QStringLiteral("1")), E::separator() }) },
    };
    // The index is not checked against the size, so a new table row needs its list added above.
    // The seven lists take 0 to 6.
    QCOMPARE(shape(VLMenuModel::normalized(lists[size_t(which)])), expected);
}

void TestMenuModel::filtered_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expected");
    // The list built in filtered() is already in normal form, so it comes back whole, and the pill
    // keeps its "9" although the submenu has two rows.
    QTest::newRow("no query: normalized")
        << QString()
        << QStringLiteral("H:Apps I:Всё хорошо R:Open Safari R:Почта T(Notes,Maps,Clock) "
                          "S:Tools[9](R:Terminal R:Console) G:Sound C - R:Quit");
    QTest::newRow("spaces and newlines only") << QStringLiteral("  \n\t ")
                                              << QStringLiteral("H:Apps I:Всё хорошо R:Open Safari R:Почта "
                                                                "T(Notes,Maps,Clock) S:Tools[9](R:Terminal R:Console) "
                                                                "G:Sound C - R:Quit");
    // Maps stays because of the "o" in its hint, "The world". The Russian entries go because the
    // Cyrillic "о" is a different letter from the Latin one, and the chart goes although its
    // caption contains an "o".
    QTest::newRow("headers, separators and charts go") << QStringLiteral("o")
                                                       << QStringLiteral("R:Open Safari T(Notes,Maps,Clock) "
                                                                         "S:Tools[9](R:Terminal R:Console) G:Sound");
    QTest::newRow("case folded, trimmed") << QStringLiteral("  SAFARI ") << QStringLiteral("R:Open Safari");
    QTest::newRow("Cyrillic capitals find lower case") << QStringLiteral("ПОЧТА") << QStringLiteral("R:Почта");
    QTest::newRow("Cyrillic info line") << QStringLiteral("ХОРОШО") << QStringLiteral("I:Всё хорошо");
    QTest::newRow("hint and value are searched") << QStringLiteral("mail client") << QStringLiteral("R:Почта");
    QTest::newRow("value of an action") << QStringLiteral("3 new") << QStringLiteral("R:Почта");
    // A tiles entry is cut down to its matching tiles: Notes and Clock go, and the entry stays
    // with Maps alone.
    QTest::newRow("tile hint, not tile value") << QStringLiteral("world") << QStringLiteral("T(Maps)");
    // "12:00" is the value of the Clock tile. An action's value is searched, as the "3 new" row
    // shows, but a tile's is not.
    QTest::newRow("tile value is not searched") << QStringLiteral("12:00") << QString();
    // A match in the submenu's own title keeps all its rows and its own pill "9"; nothing is
    // counted. The chart's caption also contains "tools", so this row shows as well that captions
    // are not searched.
    QTest::newRow("submenu title keeps it whole")
        << QStringLiteral("tools") << QStringLiteral("S:Tools[9](R:Terminal R:Console)");
    // Here the title does not match, so the rows are filtered and the pill becomes the number of
    // matches, 1 in place of "9".
    QTest::newRow("nested match counts in the pill")
        << QStringLiteral("term") << QStringLiteral("S:Tools[1](R:Terminal)");
    QTest::newRow("nothing") << QStringLiteral("zzz") << QString();
}

void TestMenuModel::filtered()
{
    QFETCH(QString, query);
    QFETCH(QString, expected);
    VLMenuChart chart;
    chart.id = QStringLiteral("load");
    chart.values = { 1, 2, 3 };
    chart.caption = QStringLiteral("load of tools");
    const VLMenuEntries entries {
        E::header(QStringLiteral("Apps")),
        E::info(QStringLiteral("Всё хорошо")),
        row(QStringLiteral("Open Safari")),
        E::action(QStringLiteral("Почта"), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
            QStringLiteral("3 new"), true, false, std::nullopt, QStringLiteral("The mail client")),
        E::tiles({ VLMenuRow(QStringLiteral("Notes")),
            VLMenuRow(QStringLiteral("Maps"), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                true, false, std::nullopt, QStringLiteral("The world")),
            VLMenuRow(QStringLiteral("Clock"), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                QStringLiteral("12:00")) }),
        sub(QStringLiteral("Tools"), { row(QStringLiteral("Terminal")), row(QStringLiteral("Console")) },
            QStringLiteral("9")),
        E::toggle(VLMenuToggle(
            QStringLiteral("Sound"), std::nullopt, std::nullopt, [] { return true; }, [](bool) {})),
        E::chart(chart),
        E::separator(),
        row(QStringLiteral("Quit")),
    };
    QCOMPARE(shape(VLMenuModel::filtered(entries, query)), expected);
}

// Covers what shape() cannot show: a submenu rebuilt with fewer rows must carry over its id,
// symbol and tone, and change nothing but its pill and rows.
void TestMenuModel::filteredSubmenuKeepsItsFields()
{
    const VLMenuEntries entries { E::submenu(VLMenuSub(QStringLiteral("Tools"), QStringLiteral("tools-id"),
        QStringLiteral("hammer"), QStringLiteral("9"), VLMenuTone::red,
        { row(QStringLiteral("Term one")), E::header(QStringLiteral("h")), row(QStringLiteral("Term two")),
            row(QStringLiteral("Other")) })) };
    const VLMenuEntries out = VLMenuModel::filtered(entries, QStringLiteral("term"));
    // A failed comparison leaves the test here, so the access to out[0] below is not reached with
    // an empty list.
    QCOMPARE(out.size(), size_t(1));
    const VLMenuSub &s = *out[0].asSubmenu();
    QCOMPARE(s.id, QStringLiteral("tools-id"));
    QCOMPARE(s.symbol, QStringLiteral("hammer"));
    QCOMPARE(s.tone, VLMenuTone::red);
    // Two of the four nested entries contain "term"; the header and "Other" do not, so "9" turns
    // into "2".
    QCOMPARE(s.pill, QStringLiteral("2"));
    QCOMPARE(shape(s.rows), QStringLiteral("R:Term one R:Term two"));
}

void TestMenuModel::rowCountAndSearch_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("search");
    // This row and the next mark the threshold: 16 rows show no search field, 17 do.
    QTest::newRow("16 rows") << 0 << 16 << false;
    QTest::newRow("17 rows") << 1 << 17 << true;
    // The submenu's own row counts as one and its 16 nested rows are added even though it is
    // closed, which takes the model over the threshold.
    QTest::newRow("16 rows in a submenu count 17") << 2 << 17 << true;
    // The 4 are two tiles, the toggle and the action row. The header, the info line, the separator
    // and the chart add nothing.
    QTest::newRow("tiles count each row, the rest nothing") << 3 << 4 << false;
    // The model's last flag asks for the search field whatever the number of rows.
    QTest::newRow("searchable with no rows") << 4 << 0 << true;
}

void TestMenuModel::rowCountAndSearch()
{
    QFETCH(int, which);
    QFETCH(int, count);
    QFETCH(bool, search);
    VLMenuChart chart;
    const std::vector<VLMenuModel> models {
        VLMenuModel(rows(16), true, false),
        VLMenuModel(rows(17), true, false),
        VLMenuModel({ sub(QStringLiteral("closed"), rows(16)) }, true, false),
        VLMenuModel({ E::header(QStringLiteral("h")), E::info(QStringLiteral("i")), E::separator(), E::chart(chart),
                        E::tiles({ VLMenuRow(QStringLiteral("a")), VLMenuRow(QStringLiteral("b")) }),
                        E::toggle(VLMenuToggle(QStringLiteral("t"), std::nullopt, std::nullopt, {}, {})),
                        row(QStringLiteral("r")) },
            true, false),
        VLMenuModel({}, true, true),
    };
    const VLMenuModel &model = models[size_t(which)];
    QCOMPARE(VLMenuModel::rowCount(model.entries), count);
    QCOMPARE(model.wantsSearch(), search);
}

void TestMenuModel::rowsByIdAndCommandKey()
{
    // Declared before the model because the nested row's callback holds a reference to it.
    int ran = 0;
    const VLMenuModel model(
        {
            row(QStringLiteral("Same")),
            E::action(QStringLiteral("Same"), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                QStringLiteral("second")),
            row(QStringLiteral("Off"), false, QStringLiteral("k")),
            sub(QStringLiteral("s"),
                { E::action(QStringLiteral("Nested"), QStringLiteral("n"), std::nullopt, std::nullopt, std::nullopt,
                    std::nullopt, true, false, QStringLiteral("k"), std::nullopt, [&ran] { ++ran; }) }),
            E::tiles({ VLMenuRow(QStringLiteral("Tile"), QStringLiteral("t"), std::nullopt, std::nullopt, std::nullopt,
                std::nullopt, true, false, QStringLiteral("Z")) }),
        },
        true, false);
    // Two rows named "Same", the disabled row, the nested one and the tile make five. The submenu
    // itself is not in this list, although rowCount() counts it.
    QCOMPARE(model.allRows().size(), 5);
    // Built without an id, two rows share their title as id: the first wins.
    QVERIFY(!model.row(QStringLiteral("Same"))->value);
    QCOMPARE(model.row(QStringLiteral("t"))->title, QStringLiteral("Tile"));
    // Ids are compared with case, unlike command keys: "same" does not find "Same".
    QVERIFY(!model.row(QStringLiteral("same")));
    // The disabled row with the same key is skipped; an upper-case key finds a lower-case one.
    const auto found = model.rowForCmdKey(QStringLiteral("K"));
    // Stops the test before the empty result would be used below.
    QVERIFY(found);
    QCOMPARE(found->id, QStringLiteral("n"));
    found->run();
    QCOMPARE(ran, 1);
    // The search for a key reaches into tiles too, and ignores case in both directions: the tile
    // was built with "Z".
    QCOMPARE(model.rowForCmdKey(QStringLiteral("z"))->id, QStringLiteral("t"));
    QVERIFY(!model.rowForCmdKey(QStringLiteral("q")));
}

// An empty hint or key in the table stands for an absent one; helpText() turns it into an empty
// optional before building the row.
void TestMenuModel::helpText_data()
{
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    // Without a hint the title takes its place, and the key is shown in upper case although it was
    // given as "o".
    QTest::newRow("title and key") << QString() << QStringLiteral("o") << QStringLiteral("Open (⌘O)");
    QTest::newRow("hint alone") << QStringLiteral("Opens it") << QString() << QStringLiteral("Opens it");
    QTest::newRow("hint and key") << QStringLiteral("Opens it") << QStringLiteral("o")
                                  << QStringLiteral("Opens it (⌘O)");
    QTest::newRow("neither") << QString() << QString() << QStringLiteral("Open");
}

void TestMenuModel::helpText()
{
    QFETCH(QString, hint);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const VLMenuRow r(QStringLiteral("Open"), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        true, false, key.isEmpty() ? std::nullopt : std::optional(key),
        hint.isEmpty() ? std::nullopt : std::optional(hint));
    QCOMPARE(r.helpText(), expected);
}

void TestMenuModel::interactive()
{
    QVERIFY(row(QStringLiteral("a")).isInteractive());
    QVERIFY(!row(QStringLiteral("a"), false).isInteractive());
    // The toggle has no callbacks at all, and still counts as interactive.
    QVERIFY(E::toggle(VLMenuToggle(QStringLiteral("t"), std::nullopt, std::nullopt, {}, {})).isInteractive());
    // A submenu can be folded open even with nothing in it, so an empty one is interactive as
    // well.
    QVERIFY(sub(QStringLiteral("s"), {}).isInteractive());
    VLMenuRow off(QStringLiteral("off"));
    off.enabled = false;
    // A group of tiles is judged by its tiles: with all of them disabled it is not interactive,
    // and one enabled tile is enough to make it so.
    QVERIFY(!E::tiles({ off }).isInteractive());
    QVERIFY(E::tiles({ off, VLMenuRow(QStringLiteral("on")) }).isInteractive());
    QVERIFY(!E::header(QStringLiteral("h")).isInteractive());
    QVERIFY(!E::info(QStringLiteral("i")).isInteractive());
    QVERIFY(!E::chart({}).isInteractive());
    QVERIFY(!E::separator().isInteractive());
}

void TestMenuModel::downsample_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<double>>("expected");
    // The values are split into two runs, {1, 3} and {2, 4, 6}, and each gives its mean: 2 and 4.
    // The longer run comes last when the split is uneven.
    QTest::newRow("5 to 2") << QList<double> { 1, 3, 2, 4, 6 } << 2 << QList<double> { 2, 4 };
    // A series shorter than the wanted count is returned as it is; no points are made up in
    // between.
    QTest::newRow("3 to 5 unchanged") << QList<double> { 1, 2, 3 } << 5 << QList<double> { 1, 2, 3 };
    // Zero and negative counts must return before a run length is worked out, as there is nothing
    // to divide by.
    QTest::newRow("count 0 unchanged") << QList<double> { 1, 2, 3 } << 0 << QList<double> { 1, 2, 3 };
    QTest::newRow("negative count unchanged") << QList<double> { 1, 2 } << -1 << QList<double> { 1, 2 };
    // The runs are {1, 1}, {2, 2} and {3, 3, 9}, so the last mean is 15 / 3 = 5.
    QTest::newRow("7 to 3") << QList<double> { 1, 1, 2, 2, 3, 3, 9 } << 3 << QList<double> { 1, 2, 5 };
}

void TestMenuModel::downsample()
{
    QFETCH(QList<double>, values);
    QFETCH(int, count);
    QFETCH(QList<double>, expected);
    QCOMPARE(VLMenuChart::downsample(values, count), expected);
}

void TestMenuModel::fit_data()
{
    QTest::addColumn<double>("content");
    QTest::addColumn<double>("chrome");
    QTest::addColumn<double>("limit");
    QTest::addColumn<double>("window");
    QTest::addColumn<double>("scroll"); // -1: none
    // Content and chrome need 600, which is over the limit of 400. The window takes the limit, and
    // the rows get what the chrome leaves: 400 - 100 = 300.
    QTest::newRow("scrolls to the limit") << 500.0 << 100.0 << 400.0 << 400.0 << 300.0;
    // The chrome would leave 150 - 100 = 50 for the rows, which is raised to 80, while the window
    // stays at the limit of 150.
    QTest::newRow("at least 80 to scroll") << 500.0 << 100.0 << 150.0 << 150.0 << 80.0;
    // 10 + 20 = 30 is raised to the least height of 60, and the rows do not scroll.
    QTest::newRow("short menu is 60 high") << 10.0 << 20.0 << 400.0 << 60.0 << -1.0;
    // 300 + 100 equals the limit, so the comparison with the limit must let an equal height
    // through without scrolling.
    QTest::newRow("exactly the limit fits") << 300.0 << 100.0 << 400.0 << 400.0 << -1.0;
}

void TestMenuModel::fit()
{
    QFETCH(double, content);
    QFETCH(double, chrome);
    QFETCH(double, limit);
    QFETCH(double, window);
    QFETCH(double, scroll);
    const VLMenuLayout expected { window, scroll < 0 ? std::nullopt : std::optional(scroll) };
    QCOMPARE(VLMenuLayout::fit(content, chrome, limit), expected);
}

void TestMenuModel::resolve_data()
{
    QTest::addColumn<QString>("symbol"); // "<none>" for absent
    QTest::addColumn<QString>("bundle");
    QTest::addColumn<QString>("expected");
    // The symbol is trimmed first. What remains, "app.fill", counts as no symbol of its own, so
    // the one known for the bundle is used.
    QTest::newRow("blank symbol with spaces, known app")
        << QStringLiteral("  app.fill \n") << QStringLiteral("app.orlin.parcelo")
        << QStringLiteral("dot.radiowaves.left.and.right");
    QTest::newRow("absent, unknown app") << QStringLiteral("<none>") << QStringLiteral("app.other")
                                         << QStringLiteral("macwindow");
    QTest::newRow("own symbol wins") << QStringLiteral(" gear ") << QStringLiteral("app.orlin.hestor")
                                     << QStringLiteral("gear");
    // "square" is another symbol treated as blank; with no bundle to ask, the general placeholder
    // is left.
    QTest::newRow("square, no app") << QStringLiteral("square") << QString() << QStringLiteral("macwindow");
    QTest::newRow("absent, known app") << QStringLiteral("<none>") << QStringLiteral("app.nimbrel.brinna")
                                       << QStringLiteral("map.fill");
}

void TestMenuModel::resolve()
{
    QFETCH(QString, symbol);
    QFETCH(QString, bundle);
    QFETCH(QString, expected);
    // The column holds plain strings, so absence needs a marker that is no symbol name.
    const std::optional<QString> s = symbol == QStringLiteral("<none>") ? std::nullopt : std::optional(symbol);
    QCOMPARE(VLAppSymbols::resolve(s, bundle), expected);
}

void TestMenuModel::bundleOf_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("expected");
    QTest::newRow("after icon:") << QStringLiteral("open.icon:app.orlin.parcelo")
                                 << QStringLiteral("app.orlin.parcelo");
    // The id is cut at the first "icon:" and the rest is taken whole, even if it contains the same
    // mark again.
    QTest::newRow("first icon: only") << QStringLiteral("icon:a.icon:b") << QStringLiteral("a.icon:b");
    // An id without the mark counts as a bundle if it is a known one; "quit" in the next row is
    // not, and gives an empty text.
    QTest::newRow("known id") << QStringLiteral("app.orlin.zeyn") << QStringLiteral("app.orlin.zeyn");
    QTest::newRow("other id") << QStringLiteral("quit") << QString();
    QTest::newRow("icon: at the end") << QStringLiteral("row icon:") << QString();
}

void TestMenuModel::bundleOf()
{
    QFETCH(QString, id);
    QFETCH(QString, expected);
    QCOMPARE(VLAppSymbols::bundle(id), expected);
}

// The first part pins the state a panel starts from; the second checks that the store signals real
// changes alone, so that views are not redrawn for nothing.
void TestMenuModel::newStore()
{
    VLMenuStore store;
    QVERIFY(store.model().entries.empty());
    QVERIFY(store.model().lookButton);
    QVERIFY(!store.model().wantsSearch());
    QVERIFY(store.query().isEmpty());
    QVERIFY(store.openSub().isEmpty());
    QVERIFY(!store.scrollHeight());
    QCOMPARE(store.focusToken(), 0);
    // Callbacks the panel has not set do nothing.
    store.callAct(VLMenuRow(QStringLiteral("x")));
    store.callOpenLook();
    store.callChanged();
    store.callLayout();

    QSignalSpy subs(&store, &VLMenuStore::openSubChanged);
    store.insertOpenSub(QStringLiteral("a"));
    store.insertOpenSub(QStringLiteral("a"));
    store.removeOpenSub(QStringLiteral("b"));
    // Three calls, one signal: the second "a" is already in the set, and "b" was not there to be
    // removed.
    QCOMPARE(subs.count(), 1);
    QSignalSpy queries(&store, &VLMenuStore::queryChanged);
    store.setQuery(QStringLiteral("x"));
    store.setQuery(QStringLiteral("x"));
    // Setting the same query again changes nothing and so sends no second signal.
    QCOMPARE(queries.count(), 1);
}

// Nothing here makes a widget, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestMenuModel)
#include "tst_menumodel.moc"
