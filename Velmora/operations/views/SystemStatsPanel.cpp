/*
 * Builds the full health panel and refills it whenever the shared reader signals a change.
 * refresh() chooses between two faces, the figures or the idle note with its launch button. For
 * the figures, cards() turns the snapshot into an ordered list, and each entry fills a ready-made
 * card widget that is then put into the next cell of the grid. Within a card, the head lays out
 * its parts by hand, because the value may drop to a second line and so change the card's height.
 * Show and hide events take and drop the panel's hold on the reader.
 */
#include "Velmora/operations/views/SystemStatsPanel.h"

#include "Velmora/look/Look.h"
#include "Velmora/operations/StatFormat.h"
#include "Velmora/operations/StatStrings.h"
#include "Velmora/operations/SystemStatsReader.h"
#include "Velmora/operations/views/StatCard.h"
#include "Velmora/operations/views/StatInk.h"
#include "Velmora/ui/Buttons.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Focus.h"
#include "Velmora/ui/Glyph.h"
#include "Velmora/ui/KitFonts.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/OneLineText.h"
#include "Velmora/ui/Sparkline.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QString t(const char *key)
{
    return VLStatStrings::t(QString::fromLatin1(key));
}

// The figure's value: 15 points, semibold, in a rounded face where one is installed.
QFont valueFont()
{
    QFont font = VLKitFonts::system(15, QFont::DemiBold);
    // The families are tried in order, so the system face must come last as the fallback.
    font.setFamilies({ QStringLiteral("Nunito"), QStringLiteral("Varela Round"), font.family() });
    return font;
}

// The card's head: symbol, title and value on one row, the title giving way first. Where the card
// is too narrow for the value beside the symbol and a cut title, the value takes a line of its
// own below them, at the trailing edge: a figure is never cut. The height follows the width.
class CardHead final : public QWidget
{
public:
    // Adopts the three parts and places them without a layout: place() sets their geometry, and
    // the size methods must reckon with the same measures or the parts would overlap or be cut.
    CardHead(VLGlyph *symbol, VLOneLineText *title, VLLabel *value, QWidget *parent)
        : QWidget(parent)
        , m_symbol(symbol)
        , m_title(title)
        , m_value(value)
    {
        setObjectName(QStringLiteral("stats-card-head"));
        for (QWidget *part :
            { static_cast<QWidget *>(symbol), static_cast<QWidget *>(title), static_cast<QWidget *>(value) })
            part->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // The value's text changed: its width may have.
    void valueChanged()
    {
        // Both steps are needed. updateGeometry() makes the layout ask for the size again, but if
        // the head keeps its size no resize event follows, and the value would stay at its old
        // width and position without the direct place().
        updateGeometry();
        place();
    }

    bool hasHeightForWidth() const override { return true; }
    // With a title 14 high and a value 18 high, one row takes 18 and two take 14 + 2 + 18 = 34.
    int heightForWidth(int width) const override
    {
        if (oneRow(width))
            return lineHeight();
        return titleHeight() + rowGap + m_value->sizeHint().height();
    }
    QSize sizeHint() const override
    {
        return { leadWidth(m_title->sizeHint().width()) + spacing + m_value->sizeHint().width(), lineHeight() };
    }
    QSize minimumSizeHint() const override
    {
        // The narrowest width at which neither line is cut too far: the symbol with the shortest
        // title, or the whole value, whichever is wider. The height is asked for at that same
        // width, where the two-line form applies.
        const int width = std::max(leadWidth(m_title->minimumSizeHint().width()), m_value->sizeHint().width());
        return { width, heightForWidth(width) };
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place();
    }

private:
    static constexpr int spacing = 4;
    static constexpr int rowGap = 2;

    // The symbol and a title `titleWidth` wide.
    int leadWidth(int titleWidth) const { return m_symbol->sizeHint().width() + spacing + titleWidth; }
    bool oneRow(int width) const
    {
        // With a symbol 12 wide, a title that can shrink to 20 and a value of 40, one row needs 12
        // + 4 + 20 + 4 + 40 = 80. At 79 the value moves down.
        return width >= leadWidth(m_title->minimumSizeHint().width()) + spacing + m_value->sizeHint().width();
    }
    int titleHeight() const { return std::max(m_symbol->sizeHint().height(), m_title->sizeHint().height()); }
    int lineHeight() const { return std::max(titleHeight(), m_value->sizeHint().height()); }

    // Sets all three geometries from the present width, and runs on each resize and each change of
    // value. It makes the same oneRow() choice as heightForWidth(), so the height granted fits the
    // form drawn.
    void place()
    {
        const QSize symbol = m_symbol->sizeHint();
        const QSize value = m_value->sizeHint();
        const bool one = oneRow(width());
        const int row = one ? lineHeight() : titleHeight();
        // The title gets what is left over. With a symbol of 12 and a value of 40, a width of 100
        // leaves 100 - 16 - 44 = 40 on one row; a width of 70 on two rows leaves 70 - 16 = 54. It
        // never goes below zero.
        const int titleRoom = std::max(0, width() - leadWidth(0) - (one ? spacing + value.width() : 0));
        m_symbol->setGeometry(0, (row - symbol.height()) / 2, symbol.width(), symbol.height());
        const int titleHigh = m_title->sizeHint().height();
        m_title->setGeometry(leadWidth(0), (row - titleHigh) / 2, titleRoom, titleHigh);
        const int valueTop = one ? (row - value.height()) / 2 : row + rowGap;
        // Set from the right edge in both forms, so values line up down a column of the grid.
        m_value->setGeometry(width() - value.width(), valueTop, value.width(), value.height());
    }

    VLGlyph *m_symbol;
    VLOneLineText *m_title;
    VLLabel *m_value;
};

// One card of the grid: symbol, title and value on the head row, the chart, the explanation.
class FigureCard final : public VLStatCard
{
public:
    // The empty widget made here becomes the card's content, and everything else is laid out
    // inside it. Texts and chart stay empty until fill(), so a card must be filled before it is
    // shown.
    explicit FigureCard(VLStatItem item, QWidget *parent)
        : VLStatCard(new QWidget, parent)
    {
        setObjectName(QStringLiteral("stats-card-") + VLStatItems::rawValue(item));
        auto *column = new QVBoxLayout(content());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);

        const int caption = VLKitFonts::pixels(VLKitFonts::TextStyle::Caption);
        auto *symbol = new VLGlyph(VLStatItems::symbol(item), caption, &VLStatInk::secondary, content());
        symbol->setObjectName(QStringLiteral("stats-card-symbol"));
        // The title gives way before the figure does.
        auto *title = new VLOneLineText(VLKitFonts::system(VLKitFonts::TextStyle::Caption), content());
        title->setObjectName(QStringLiteral("stats-card-title"));
        title->setText(VLStatItems::title(item));
        title->setInk(&VLStatInk::secondary);
        m_value = new VLLabel(QString(), content());
        m_value->setObjectName(QStringLiteral("stats-card-value"));
        m_value->setFont(valueFont());
        m_head = new CardHead(symbol, title, m_value, content());
        column->addWidget(m_head);

        m_chart = new VLSparkline({}, std::nullopt, QColor(), content());
        m_chart->setObjectName(QStringLiteral("stats-card-sparkline"));
        m_chart->setFixedHeight(22);
        m_chart->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        column->addWidget(m_chart);

        m_explain = new VLLabel(QString(), content());
        m_explain->setObjectName(QStringLiteral("stats-card-explain"));
        m_explain->setFont(VLKitFonts::system(10));
        m_explain->setInk(VLInk(VLInkLevel::secondary));
        m_explain->setWordWrap(true);
        m_explain->setMaxLines(3);
        column->addWidget(m_explain);
        // Takes up spare height, so that in a card stretched to match a taller neighbour the parts
        // stay together at the top.
        column->addStretch(1);
    }

    // Can be called again and again on the same card; it replaces whatever depends on the
    // snapshot. A missing value shows as a dash here, whereas the small indicator leaves the
    // figure out.
    void fill(const SystemStatsPanel::Card &card, const VLSystemStats &stats)
    {
        const VLStatLevel level = VLStatFormat::level(card.item, stats);
        m_value->setText(VLStatFormat::value(card.item, stats).value_or(QStringLiteral("—")));
        // Must follow setText(), since the head measures the value's new text.
        m_head->valueChanged();
        m_value->setInk([level](bool dark) { return VLStatInk::level(level, dark); });
        QList<double> numbers;
        if (card.series) {
            // Gaps are dropped and the points close up, so the chart does not show where a reading
            // was missing: 10, none, 30 becomes 10, 30.
            for (const std::optional<double> &point : *card.series) {
                if (point)
                    numbers.append(*point);
            }
        }
        // A line needs two points; with fewer the chart is hidden and its row in the card closes
        // up.
        m_chart->setVisible(numbers.size() >= 2);
        m_chart->setValues(numbers, card.top);
        // Stored before recolour(), which reads it, and kept so that a later change of the
        // environment can recolour the chart without a snapshot.
        m_level = level;
        recolour();
        const QString explanation = VLStatFormat::explain(card.item, stats);
        m_explain->setText(explanation);
        setToolTip(explanation);
    }

    // The chart's colour follows the look's accent while the figure is good.
    void recolour()
    {
        // The chart takes a settled colour, unlike the value's ink, which is a function of the
        // scheme. That is why this has to run again when the environment changes.
        const bool dark = VLEnvironment::isDark(this);
        m_chart->setColor(
            m_level == VLStatLevel::good ? Look::accentColor().resolve(dark) : VLStatLevels::color(m_level));
    }

protected:
    void changeEvent(QEvent *event) override
    {
        // Recolours and then passes the event on, so the frame around the card can react to it
        // too.
        if (event->type() == VLEnvironment::changeEvent())
            recolour();
        VLStatCard::changeEvent(event);
    }

private:
    CardHead *m_head;
    VLLabel *m_value;
    VLSparkline *m_chart;
    VLLabel *m_explain;
    VLStatLevel m_level = VLStatLevel::good;
};

} // namespace

// The order here is the order in the grid. Processor, temperature, memory, swap and network are
// listed unconditionally, even if the snapshot lacks their values; the others appear only when
// there is something to show. A snapshot with a battery but no fans, GPU or studio figures gives
// six cards in three rows.
QList<SystemStatsPanel::Card> SystemStatsPanel::cards(const VLSystemStats &stats)
{
    using Series = std::optional<QList<std::optional<double>>>;
    // Picks one series by member pointer. Without any history the result is empty, which leaves
    // the card in place but hides its chart.
    const auto series = [&stats](QList<std::optional<double>> VLSystemStats::Series::*which) -> Series {
        if (!stats.history)
            return std::nullopt;
        return (*stats.history).*which;
    };
    QList<Card> out;
    out.append({ VLStatItem::cpu, series(&VLSystemStats::Series::cpu), 100.0 });
    out.append({ VLStatItem::temp, series(&VLSystemStats::Series::temp), 110.0 });
    out.append({ VLStatItem::memory, series(&VLSystemStats::Series::mem), 100.0 });
    // Swap has no fixed upper bound here, so its top is left open, unlike the percentages with
    // 100.
    out.append({ VLStatItem::swap, series(&VLSystemStats::Series::swap), std::nullopt });
    if (stats.fans && !stats.fans->isEmpty()) {
        const std::optional<VLSystemStats::Fan> fastest = stats.fastestFan();
        // The chart's top comes from the fastest fan's own maximum, so it differs from machine to
        // machine.
        out.append({ VLStatItem::fan, series(&VLSystemStats::Series::fan),
            fastest ? std::optional<double>(fastest->max) : std::nullopt });
    }
    if (stats.gpu)
        out.append({ VLStatItem::gpu, series(&VLSystemStats::Series::gpu), 100.0 });
    if (stats.battery)
        out.append({ VLStatItem::battery, std::nullopt, std::nullopt });
    out.append({ VLStatItem::net, std::nullopt, std::nullopt });
    // An absent total counts as 0, so the card needs either a studio count or a total above zero.
    if (stats.studioCount() > 0 || stats.claudeTotal.value_or(0) > 0)
        out.append({ VLStatItem::studio, std::nullopt, std::nullopt });
    return out;
}

// Takes the first three entries in the snapshot's order without sorting them; a shorter list gives
// what it has.
QString SystemStatsPanel::topLine(const VLSystemStats &stats)
{
    if (!stats.topCPU || stats.topCPU->isEmpty())
        return {};
    QStringList entries;
    for (const VLSystemStats::Proc &proc : stats.topCPU->mid(0, 3)) {
        // The whole percent, cut rather than rounded: 12.9 is 12 %.
        const double whole = std::trunc(proc.cpu);
        // The test for zero also catches negative zero: -0.4 is cut to -0.0, which would otherwise
        // print as "-0".
        entries.append(
            proc.name + QLatin1Char(' ') + QString::number(whole == 0 ? 0.0 : whole, 'f', 0) + QLatin1Char('%'));
    }
    return t("stats.top") + QStringLiteral(": ") + entries.join(QStringLiteral(", "));
}

// Builds both faces once, figures and idle note, in one column; refresh() later only switches
// their visibility. The closing refresh() settles which face shows before the panel is first
// displayed, so a popover that measures itself before showing finds the right content.
SystemStatsPanel::SystemStatsPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("stats-panel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    auto *title = new VLLabel(t("stats.title"), this);
    title->setObjectName(QStringLiteral("stats-title"));
    title->setFont(VLKitFonts::system(15, QFont::DemiBold));
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    m_worstDot = new VLStatDot(VLStatColor::good(), 8, this);
    m_worstDot->setObjectName(QStringLiteral("stats-worst-dot"));
    header->addWidget(m_worstDot, 0, Qt::AlignVCenter);
    m_summary = new VLOneLineText(VLKitFonts::system(VLKitFonts::TextStyle::Caption), this);
    m_summary->setObjectName(QStringLiteral("stats-summary"));
    m_summary->setInk(&VLStatInk::secondary);
    header->addWidget(m_summary, 0, Qt::AlignVCenter);
    auto *open = new QPushButton(t("stats.open"), this);
    open->setObjectName(QStringLiteral("stats-open"));
    VLSecondaryButtonStyle::apply(open);
    vlPressOnReturn(open);
    connect(open, &QPushButton::clicked, this, [] { VLSystemStatsReader::openMonitor(); });
    header->addWidget(open, 0, Qt::AlignVCenter);
    column->addLayout(header);

    m_grid = new QWidget(this);
    m_grid->setObjectName(QStringLiteral("stats-grid"));
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setHorizontalSpacing(8);
    m_gridLayout->setVerticalSpacing(8);
    for (int c = 0; c < 2; ++c) {
        // Equal stretch with a small equal minimum makes the two columns share the width evenly.
        m_gridLayout->setColumnStretch(c, 1);
        m_gridLayout->setColumnMinimumWidth(c, 10);
    }
    // One card per item, in the order of allCases(): refresh() and shownCards() translate between
    // item and card by this index alone.
    for (VLStatItem item : VLStatItems::allCases())
        m_cards.append(new FigureCard(item, m_grid));
    column->addWidget(m_grid);

    m_top = new VLLabel(QString(), this);
    m_top->setObjectName(QStringLiteral("stats-top"));
    m_top->setFont(VLKitFonts::system(VLKitFonts::TextStyle::Caption));
    m_top->setInk(VLInk(VLInkLevel::secondary));
    m_top->setWordWrap(true);
    m_top->setMaxLines(2);
    column->addWidget(m_top);

    m_idle = new QWidget(this);
    m_idle->setObjectName(QStringLiteral("stats-idle"));
    auto *idle = new QVBoxLayout(m_idle);
    idle->setContentsMargins(0, 8, 0, 8);
    idle->setSpacing(6);
    m_idleText = new VLLabel(QString(), m_idle);
    m_idleText->setObjectName(QStringLiteral("stats-idle-text"));
    m_idleText->setInk(VLInk(VLInkLevel::secondary));
    m_idleText->setWordWrap(true);
    idle->addWidget(m_idleText);
    m_launch = new QPushButton(t("stats.launch"), m_idle);
    m_launch->setObjectName(QStringLiteral("stats-launch"));
    VLPrimaryButtonStyle::apply(m_launch);
    vlPressOnReturn(m_launch);
    connect(m_launch, &QPushButton::clicked, this, [] { VLSystemStatsReader::openMonitor(); });
    idle->addWidget(m_launch, 0, Qt::AlignLeft);
    column->addWidget(m_idle);
    column->addStretch(1);

    // With the panel as the receiver, Qt ends the connection when the panel is destroyed, so the
    // longer-lived reader cannot call into a dead one.
    connect(&VLSystemStatsReader::shared(), &VLSystemStatsReader::changed, this, &SystemStatsPanel::refresh);
    refresh();
}

SystemStatsPanel::~SystemStatsPanel() = default;

// The grid layout lists its items in the order they were added, and refresh() adds them cell by
// cell, so this gives reading order. isHidden() looks at the card alone, so the answer does not
// depend on the panel being on screen.
QList<VLStatItem> SystemStatsPanel::shownCards() const
{
    QList<VLStatItem> out;
    for (int i = 0; i < m_gridLayout->count(); ++i) {
        QWidget *card = m_gridLayout->itemAt(i)->widget();
        const int index = int(m_cards.indexOf(card));
        if (index >= 0 && !card->isHidden())
            out.append(VLStatItems::allCases().at(index));
    }
    return out;
}

// In a popover this runs at each opening, as showing the window shows its children, and
// hideEvent() answers it at each closing.
void SystemStatsPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_hold.take();
}

void SystemStatsPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_hold.drop();
}

// The entry point for new data, and safe to repeat: it reads the reader's present state and keeps
// nothing from the run before.
void SystemStatsPanel::refresh()
{
    const VLSystemStatsReader &reader = VLSystemStatsReader::shared();
    // A stale snapshot is no data: none of its figures are shown.
    const bool data = reader.stats() && reader.fresh();

    m_worstDot->setVisible(data);
    m_summary->setVisible(data);
    m_grid->setVisible(data);
    m_idle->setVisible(!data);

    for (QWidget *card : std::as_const(m_cards)) {
        // Cards leave the grid before they are placed again. A card whose figure has vanished
        // would otherwise keep its cell, and one that moves would be in the layout twice.
        m_gridLayout->removeWidget(card);
        card->hide();
    }
    if (!data) {
        m_top->hide();
        const bool installed = VLSystemStatsReader::monitorInstalled();
        m_idleText->setText(t(installed ? "stats.notrunning" : "stats.notinstalled"));
        // The launch button is offered only if the monitor is installed; otherwise the text stands
        // alone.
        m_launch->setVisible(installed);
        return;
    }

    const VLSystemStats &stats = *reader.stats();
    const VLStatLevel worst = stats.worst();
    m_worstDot->setColor(VLStatLevels::color(worst));
    // The first alert takes the place of the general summary whatever the level is, while the
    // dot's colour still comes from the worst level.
    if (stats.alerts && !stats.alerts->isEmpty())
        m_summary->setText(stats.alerts->first());
    else
        m_summary->setText(t(worst == VLStatLevel::good ? "stats.ok" : "stats.attention"));

    int cell = 0;
    const QList<VLStatItem> all = VLStatItems::allCases();
    for (const Card &card : cards(stats)) {
        auto *view = static_cast<FigureCard *>(m_cards.at(all.indexOf(card.item)));
        view->fill(card, stats);
        // Fills row by row, two to a row: cell 3 lands in row 1, column 1. Counting placed cards,
        // not items, leaves no holes where a figure is absent.
        m_gridLayout->addWidget(view, cell / 2, cell % 2);
        view->setVisible(true);
        ++cell;
    }

    const QString top = topLine(stats);
    m_top->setText(top);
    // An empty line is hidden, so it takes neither height nor spacing under the grid.
    m_top->setVisible(!top.isEmpty());
}
