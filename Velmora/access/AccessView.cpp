/*
 * Builds the permissions panel and keeps it in step with an access model. The constructor lays out
 * the agent block, the box for the rows and the footer, then connects the model's change signal to
 * render(), which reads the model again and writes it into the existing widgets. Showing the panel
 * and pressing its recheck button ask the model to refresh; the agent buttons pass their work to
 * the model or open the system's settings and file viewer. Colours are passed around as functions
 * of the dark flag, so symbols drawn into pixmaps can be redrawn when the look changes.
 */
#include "Velmora/access/AccessView.h"

#include "Velmora/access/AccessCheck.h"
#include "Velmora/access/AccessFirstRunWindow.h"
#include "Velmora/access/AccessNeeds.h"
#include "Velmora/access/AccessOverview.h"
#include "Velmora/access/AccessTexts.h"
#include "Velmora/access/AnyButtonStyle.h"
#include "Velmora/access/WrapRow.h"
#include "Velmora/look/Tokens.h"
#include "Velmora/ui/Buttons.h"
#include "Velmora/ui/Divider.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/KitFonts.h"
#include "Velmora/ui/Panel.h"
#include "Velmora/ui/Spinner.h"
#include "Velmora/ui/SymbolIcons.h"
#include "Velmora/ui/SystemColors.h"
#include "platform/SystemSettings.h"
#include "platform/Workspace.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The platform's text styles in points (our logical pixels).
constexpr int titleSize = 20;
constexpr int body = 13;
constexpr int headline = 13;
constexpr int callout = 12;
constexpr int caption = 10;

// A minimum shared by the rows' badges and the agent's. Short and long state words, such as "ada"
// and "tidak diketahui", then start from the same column width; a longer word may still make its
// badge wider.
constexpr int badgeWidth = 96;
// Below this the texts of a row would wrap word by word.
constexpr int minTextWidth = 200;

// Lets the code below pass plain literals. The key has to be Latin-1, which the ASCII keys of the
// text list are.
QString t(const char *key)
{
    return VLAccess::t(QLatin1String(key));
}

// The parent owns the label. The object name gives it a handle by which it can be found among the
// parent's children; it is never shown.
VLLabel *plainText(const QString &words, int pixels, QFont::Weight weight, QWidget *parent, const char *name)
{
    auto *label = new VLLabel(words, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(VLKitFonts::system(pixels, weight));
    return label;
}

// A text that takes the width it gets and as many lines as it needs.
VLLabel *wrapping(const QString &words, int pixels, QWidget *parent, const char *name)
{
    // Comes in normal weight. Callers that want a bolder text, like the panel's title and the
    // agent's name, set the font again afterwards.
    VLLabel *label = plainText(words, pixels, QFont::Normal, parent, name);
    label->setWordWrap(true);
    // A policy of its own would drop the height-for-width that wrapping asks for.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    return label;
}

// Wraps a colour as an ink that is resolved only when asked, with the dark flag of that moment.
// The colour is captured by value, so the ink stays valid after the reference passed in is gone.
VLLabel::Ink live(const VLLiveColor &color)
{
    return [color](bool dark) { return color.resolve(dark); };
}

VLLabel::Ink dim()
{
    return live(Look::dimColor());
}

// Falls back to the primary colour at 0.3 when the tertiary level resolves to no colour.
VLLabel::Ink tertiary()
{
    return
        [](bool dark) { return VLInk(VLInkLevel::tertiary).resolve(dark).value_or(VLSystemColor::primary(dark, 0.3)); };
}

// The platform's secondary label colour.
VLLabel::Ink secondary()
{
    return [](bool dark) { return VLSystemColor::primary(dark, 0.5); };
}

// Makes an unstyled button; the caller applies the style and connects the click.
QPushButton *button(const QString &title, QWidget *parent, const char *name)
{
    auto *b = new QPushButton(title, parent);
    b->setObjectName(QLatin1String(name));
    // Inside a QDialog a push button is auto-default unless told otherwise, and Enter could then
    // press whichever one has the focus or comes first. Here a click has to be deliberate.
    b->setAutoDefault(false);
    return b;
}

// The agent's symbol, filled with the look's fill gradient from the top-leading to the
// bottom-trailing corner, centred in a frame 28 wide.
class GradientSymbol final : public QWidget
{
public:
    GradientSymbol(const QString &symbol, qreal points, QWidget *parent)
        : QWidget(parent)
        , m_symbol(symbol)
        , m_points(points)
    {
        setObjectName(QStringLiteral("agentSymbol"));
        const QSizeF size = VLSymbolIcons::size(symbol, points);
        // The height is rounded up so that a fraction of a pixel is not cut off at the bottom: a
        // symbol 17.2 high gets 18.
        setFixedSize(28, int(std::ceil(size.height())));
        vlFollowLook(this);
    }

protected:
    // Draws the symbol as a mask, colours the mask with the gradient and then puts it in the
    // middle of the widget. It is made anew at each paint, so it follows the current look and the
    // pixel ratio of the screen the widget is on.
    void paintEvent(QPaintEvent *) override
    {
        const bool dark = VLEnvironment::isDark(this);
        const qreal scale = devicePixelRatioF();
        QImage glyph = VLSymbolIcons::image(m_symbol, m_points, Qt::white, std::nullopt, scale);
        const QSizeF size = VLSymbolIcons::size(m_symbol, m_points);
        {
            // This painter lives in its own block because it must have finished with the image
            // before the image is drawn below.
            QPainter shade(&glyph);
            // SourceIn keeps the alpha of what is already there and takes the colour from what is
            // painted. The rectangle therefore shows only inside the symbol's shape, and the white
            // it was drawn in serves as an opaque mask and disappears.
            shade.setCompositionMode(QPainter::CompositionMode_SourceIn);
            QLinearGradient fill(QPointF(0, 0), QPointF(size.width(), size.height()));
            fill.setColorAt(0, Look::fillColor().resolve(dark));
            fill.setColorAt(1, Look::fill2Color().resolve(dark));
            shade.fillRect(QRectF(QPointF(0, 0), size), fill);
        }
        QPainter p(this);
        // Centred both ways: a symbol 22 wide in the 28 of the frame starts at x = 3.
        p.drawImage(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), glyph);
    }

private:
    QString m_symbol;
    qreal m_points;
};

} // namespace

// --- VLAccessSymbolLabel

VLAccessSymbolLabel::VLAccessSymbolLabel(int pixels, QWidget *parent)
    : QWidget(parent)
    , m_pixels(pixels)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("symbol"));
    m_text = plainText(QString(), pixels, QFont::Normal, this, "text");
    layout->addWidget(m_icon, 0, Qt::AlignVCenter);
    layout->addWidget(m_text, 1, Qt::AlignVCenter);
    // The icon is a pixmap with its colour baked in, so a change of look has to draw it again.
    vlFollowLook(this, [this] { redraw(); });
}

// Replaces symbol, words and colour together. The symbol and the ink are kept because redraw()
// needs them again later, when the look changes without a new call of set().
void VLAccessSymbolLabel::set(const QString &symbol, const QString &words, VLLabel::Ink ink)
{
    m_symbol = symbol;
    m_ink = std::move(ink);
    m_text->setText(words);
    // Uses the member, as the parameter has been moved from two lines above.
    m_text->setInk(m_ink);
    redraw();
}

QString VLAccessSymbolLabel::text() const
{
    return m_text->text();
}

QColor VLAccessSymbolLabel::color() const
{
    return m_text->inkColor();
}

void VLAccessSymbolLabel::redraw()
{
    // Before the first set() there is neither a symbol to draw nor an ink to ask for a colour.
    if (m_symbol.isEmpty() || !m_ink) {
        m_icon->clear();
        return;
    }
    const QColor color = m_ink(VLEnvironment::isDark(this));
    m_icon->setPixmap(QPixmap::fromImage(VLSymbolIcons::image(m_symbol, m_pixels, color, std::nullopt, 2)));
}

// --- VLAccessRow

VLAccessRow::VLAccessRow(QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(10);
    m_divider = new VLDivider(0.1, this);
    outer->addWidget(m_divider);

    auto *line = new QHBoxLayout;
    line->setSpacing(10);
    outer->addLayout(line);

    m_symbol = new QLabel(this);
    m_symbol->setObjectName(QStringLiteral("symbol"));
    m_symbol->setFixedWidth(24);
    m_symbol->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    line->addWidget(m_symbol, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The kind's name and the app's: the app goes under the name where both do not fit.
    auto *names = new QWidget(this);
    // The 6 is the gap between the two names when they share a line.
    auto *flow = new VLWrapRow(6, names);
    m_name = plainText(QString(), body, QFont::DemiBold, names, "name");
    flow->addWidget(m_name);
    m_for = plainText(QString(), callout, QFont::Normal, names, "for");
    m_for->setInk(dim());
    flow->addWidget(m_for);
    texts->addWidget(names);
    m_why = wrapping(QString(), caption, this, "why");
    m_why->setInk(dim());
    texts->addWidget(m_why);
    m_detail = wrapping(QString(), caption, this, "detail");
    m_detail->setInk(tertiary());
    texts->addWidget(m_detail);
    texts->addStretch(1);
    // The stretch of 1 gives the texts whatever width the symbol and the trailing part leave over.
    line->addLayout(texts, 1);

    // The state and the button; where the row is narrow the button goes under the state rather
    // than squeeze the texts.
    m_trailing = new QWidget(this);
    auto *trailing = m_trailing;
    auto *wrap = new VLWrapRow(8, trailing);
    m_badge = new VLAccessSymbolLabel(callout, trailing);
    m_badge->setObjectName(QStringLiteral("badge"));
    // fitTrailing() has to take this minimum into account, as the size hint alone does not contain
    // it.
    m_badge->setMinimumWidth(badgeWidth);
    wrap->addWidget(m_badge);
    m_open = button(t("access.open"), trailing, "open");
    VLSecondaryButtonStyle::apply(m_open);
    wrap->addWidget(m_open);
    line->addWidget(trailing, 0, Qt::AlignTop);
    // Reads m_item at the moment of the click. Rows are reused for other items, so values captured
    // here at construction would open the wrong setting.
    connect(m_open, &QPushButton::clicked, this, [this] { VLAccess::open(m_item.kind, m_item.bundle); });

    vlFollowLook(this, [this] { redraw(); });
}

// Overwrites everything the row shows, since the same row may have held another item before. The
// first row hides its divider, as there is nothing above it to separate.
void VLAccessRow::setItem(const VLAccessItem &item, bool first)
{
    m_item = item;
    setObjectName(item.id());
    m_divider->setVisible(!first);
    m_name->setText(VLAccess::title(item.kind));
    // For an app called "Demo" the English text reads "· for Demo".
    m_for->setText(QStringLiteral("· ") + t("access.for") + QLatin1Char(' ') + item.app);
    m_why->setText(VLAccess::why(item.kind));
    m_detail->setText(item.detail);
    m_detail->setVisible(!item.detail.isEmpty());
    VLAccessView::badge(m_badge, item.state);
    // These two come last: redraw() takes the symbol from m_item, and fitTrailing() measures the
    // badge with its new words.
    redraw();
    fitTrailing();
}

void VLAccessRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitTrailing();
}

// The numbers repeat the constructor's layout: 24 for the symbol, two gaps of 10 and the 8 inside
// the trailing part, and have to change with it. With a badge of 96 and a button of 120, a
// side-by-side line takes 224. A row 480 wide leaves 436 - 224 = 212 for the texts, so they stay
// side by side; at 460 it is 192, below 200, and the part shrinks to 120, which makes the button
// wrap.
void VLAccessRow::fitTrailing()
{
    // Side by side while the texts keep a readable width, else the button under the state; the
    // same for every row of a width, so that the buttons line up.
    const QSize badge = m_badge->sizeHint().expandedTo(m_badge->minimumSize());
    const QSize open = m_open->sizeHint();
    const int line = badge.width() + 8 + open.width();
    const int texts = width() - 24 - 2 * 10;
    const int wanted = texts - line >= minTextWidth ? line : std::max(badge.width(), open.width());
    // Fixing the width starts a new layout pass, so it is skipped when nothing changes. The
    // minimum is compared too, because the layout may have given the right width by chance without
    // its being fixed yet.
    if (m_trailing->width() != wanted || m_trailing->minimumWidth() != wanted)
        m_trailing->setFixedWidth(wanted);
}

void VLAccessRow::redraw()
{
    const QColor accent = Look::accentColor().resolve(VLEnvironment::isDark(this));
    m_symbol->setPixmap(
        QPixmap::fromImage(VLSymbolIcons::image(VLAccess::symbol(m_item.kind), 16, accent, std::nullopt, 2)));
}

// --- VLAccessView

VLAccessView::VLAccessView(bool compact, std::function<void()> onDone, QWidget *parent)
    : QWidget(parent)
    , m_model(VLAccessModel::create())
    , m_onDone(std::move(onDone))
{
    setObjectName(QStringLiteral("vl.access"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    // The compact form differs in leaving out this title; the rest of the panel is the same.
    if (!compact) {
        VLLabel *title = wrapping(t("access.title"), titleSize, this, "title");
        title->setFont(VLKitFonts::system(titleSize, QFont::Bold));
        layout->addWidget(title);
    }
    VLLabel *intro = wrapping(t("access.intro"), body, this, "intro");
    intro->setInk(dim());
    layout->addWidget(intro);

    layout->addWidget(agentPanel());

    // The rows: one per permission of every app, but the agent's own, which the agent block shows.
    m_rowsBox = new QWidget;
    // renderRows() fetches this layout back from the box and casts it without a check, so it has
    // to remain a QVBoxLayout.
    auto *rows = new QVBoxLayout(m_rowsBox);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    auto *rowsPanel = new VLPanel(16, m_rowsBox, this);
    rowsPanel->setObjectName(QStringLiteral("rows"));
    layout->addWidget(rowsPanel);

    auto *footer = new QHBoxLayout;
    m_summary = new VLAccessSymbolLabel(body, this);
    m_summary->setObjectName(QStringLiteral("summary"));
    footer->addWidget(m_summary, 1);
    m_spinner = new VLSpinner(16, this);
    m_spinner->setObjectName(QStringLiteral("busy"));
    footer->addWidget(m_spinner);
    m_recheck = button(t("access.recheck"), this, "recheck");
    VLSecondaryButtonStyle::apply(m_recheck);
    footer->addWidget(m_recheck);
    connect(m_recheck, &QPushButton::clicked, this, [this] { m_model->refresh(); });
    // Without a callback there is no Done button at all, and m_done gets no widget here.
    if (m_onDone) {
        m_done = button(t("access.done"), this, "done");
        VLPrimaryButtonStyle::apply(m_done);
        footer->addWidget(m_done);
        connect(m_done, &QPushButton::clicked, this, [this] { m_onDone(); });
    }
    layout->addLayout(footer);

    VLLabel *footnote = wrapping(t("access.once"), caption, this, "footnote");
    footnote->setInk(tertiary());
    layout->addWidget(footnote);

    // Connected with this as the context, so the connection ends with the view. The direct call
    // after it fills the widgets from what the model holds now, without waiting for the first
    // signal; it has to come after agentPanel() and the footer, whose widgets it writes to.
    connect(m_model.get(), &VLAccessModel::changed, this, [this] { render(); });
    render();
}

// Creates the agent block and stores the widgets that renderAgent() updates later. The heading,
// the description and the instructions are set once here; status, note, badge and the choice of
// buttons depend on the model and are left to renderAgent().
QWidget *VLAccessView::agentPanel()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new GradientSymbol(QStringLiteral("internaldrive.fill"), 20, content), 0, Qt::AlignVCenter);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    VLLabel *name
        = wrapping(t("access.agent") + QStringLiteral(" · ") + t("access.k.fullDisk"), headline, content, "agentName");
    name->setFont(VLKitFonts::system(headline, QFont::DemiBold));
    names->addWidget(name);
    VLLabel *about = wrapping(t("access.agent.text"), callout, content, "agentText");
    about->setInk(dim());
    names->addWidget(about);
    header->addLayout(names, 1);
    m_agentBadge = new VLAccessSymbolLabel(callout, content);
    m_agentBadge->setObjectName(QStringLiteral("agentBadge"));
    m_agentBadge->setMinimumWidth(badgeWidth);
    header->addWidget(m_agentBadge, 0, Qt::AlignVCenter);
    column->addLayout(header);

    m_agentStatus = wrapping(QString(), callout, content, "agentStatus");
    column->addWidget(m_agentStatus);
    m_agentHow = wrapping(t("access.agent.how"), caption, content, "agentHow");
    m_agentHow->setInk(dim());
    column->addWidget(m_agentHow);
    m_agentNote = wrapping(QString(), caption, content, "agentNote");
    m_agentNote->setInk(live(VLTokens::status().bad));
    column->addWidget(m_agentNote);

    auto *buttons = new QWidget(content);
    buttons->setObjectName(QStringLiteral("agentButtons"));
    auto *wrap = new VLWrapRow(8, buttons);
    m_install = button(t("access.agent.install"), buttons, "install");
    VLPrimaryButtonStyle::apply(m_install);
    m_restart = button(t("access.agent.restart"), buttons, "restart");
    VLSecondaryButtonStyle::apply(m_restart);
    m_openFullDisk = button(t("access.open"), buttons, "openFullDisk");
    // The type-erased style, because renderAgent() switches this button between primary and
    // secondary.
    AnyButtonStyle::secondary().apply(m_openFullDisk);
    m_reveal = button(t("access.agent.reveal"), buttons, "reveal");
    VLSecondaryButtonStyle::apply(m_reveal);
    for (QPushButton *b : { m_install, m_restart, m_openFullDisk, m_reveal })
        wrap->addWidget(b);
    column->addWidget(buttons);

    connect(m_install, &QPushButton::clicked, this, [this] { m_model->installAgent(); });
    connect(m_restart, &QPushButton::clicked, this, [this] { m_model->restartAgent(); });
    connect(m_openFullDisk, &QPushButton::clicked, this,
        [] { SystemSettings::shared().open(VLAccess::settingsURL(VLAccessKind::fullDisk)); });
    // The path is looked up at the click, as the agent may have been installed since the panel was
    // built. Without a path the click does nothing.
    connect(m_reveal, &QPushButton::clicked, this, [] {
        if (const std::optional<QString> app = VLAgent::appPath())
            Workspace::shared().reveal(*app);
    });

    auto *panel = new VLPanel(16, content, this);
    panel->setObjectName(QStringLiteral("agent"));
    return panel;
}

// Keeps symbol, word and colour of a state together, so the rows and the agent block show a state
// alike. There is no default case, which lets compilers that check enum switches point out a state
// added later.
void VLAccessView::badge(VLAccessSymbolLabel *label, VLAccessState state)
{
    const VLStatusColors &status = VLTokens::status();
    switch (state) {
    case VLAccessState::granted:
        label->set(QStringLiteral("checkmark.circle.fill"), t("access.s.granted"), live(status.good));
        return;
    case VLAccessState::denied:
        label->set(QStringLiteral("xmark.circle.fill"), t("access.s.denied"), live(status.bad));
        return;
    case VLAccessState::notDetermined:
        label->set(QStringLiteral("xmark.circle"), t("access.s.notDetermined"), live(status.warn));
        return;
    case VLAccessState::unknown:
        label->set(QStringLiteral("questionmark.circle"), t("access.s.unknown"), secondary());
        return;
    }
}

// The constructor shows just what the model already has; this is where a refresh is requested
// without a click.
void VLAccessView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each time the panel appears, not when the desktop shows its window again.
    if (!event->spontaneous())
        m_model->refresh();
}

void VLAccessView::render()
{
    renderAgent();
    renderRows();
    renderFooter();
}

// Shows the agent's state and offers the step that fits it. The status names the first thing
// missing in the order installed, running, disk access, so an agent that is installed but stopped
// reads "agent not running" whatever its disk access.
void VLAccessView::renderAgent()
{
    const VLAgent::Status &agent = m_model->agent();
    const bool ready = agent.running && agent.fullDisk;
    const bool busy = m_model->busy();
    badge(m_agentBadge, VLAccess::agentState(agent));

    QString status = t("access.agent.ok");
    if (!agent.installed)
        status = t("access.agent.none");
    else if (!agent.running)
        status = t("access.agent.down");
    else if (!agent.fullDisk)
        status = t("access.agent.nofda");
    m_agentStatus->setText(status);
    m_agentStatus->setInk(live(ready ? VLTokens::status().good : VLTokens::status().warn));
    m_agentHow->setVisible(!ready);
    m_agentNote->setText(m_model->note());
    m_agentNote->setVisible(!m_model->note().isEmpty());

    // Restart and install exclude each other, decided by whether the agent runs. An installed
    // agent that is stopped therefore gets the install button. Both are disabled while the model
    // is busy, so that a second click cannot start the work again.
    m_restart->setVisible(agent.running);
    m_install->setVisible(!agent.running);
    m_restart->setEnabled(!busy);
    m_install->setEnabled(!busy);
    // The settings button leads where the one thing missing is switched on.
    (agent.running && !agent.fullDisk ? AnyButtonStyle::primary() : AnyButtonStyle::secondary()).apply(m_openFullDisk);
    // Revealing the app helps with dragging it into the system's list, so it is offered only while
    // disk access is missing and there is a path to reveal.
    m_reveal->setVisible(VLAgent::appPath().has_value() && !agent.fullDisk);
}

// Keeps a pool of rows that grows but never shrinks. If five items become three, the first three
// rows are filled again and the other two are hidden, ready for later use.
void VLAccessView::renderRows()
{
    QList<VLAccessItem> shown;
    for (const VLAccessItem &item : m_model->items()) {
        // Both conditions must hold for an item to be left out: full disk access wanted by another
        // app still gets a row, and so does any other permission of the agent.
        if (!(item.kind == VLAccessKind::fullDisk && item.bundle == QLatin1String(VLAccess::agentBundle)))
            shown << item;
    }
    auto *rows = static_cast<QVBoxLayout *>(m_rowsBox->layout());
    while (m_rows.size() < shown.size()) {
        auto *row = new VLAccessRow(m_rowsBox);
        rows->addWidget(row);
        m_rows << row;
    }
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        VLAccessRow *row = m_rows.at(i);
        if (i < shown.size())
            row->setItem(shown.at(i), i == 0);
        row->setVisible(i < shown.size());
    }
}

void VLAccessView::renderFooter()
{
    const bool busy = m_model->busy();
    // Asked first, because an empty list means there are no results to judge yet; with nothing
    // pending it would otherwise read "All permissions in place". Three pending permissions give
    // "Left to enable: 3", where the number is put into the copy that t() returned, not into the
    // shared table.
    if (m_model->items().isEmpty())
        m_summary->set(QStringLiteral("hourglass"), t("access.checking"), dim());
    else if (const int pending = m_model->pending(); pending > 0)
        m_summary->set(QStringLiteral("exclamationmark.circle.fill"),
            t("access.pending").replace(QLatin1String("%d"), QString::number(pending)), live(VLTokens::status().warn));
    else
        m_summary->set(QStringLiteral("checkmark.seal.fill"), t("access.all"), live(VLTokens::status().good));
    // The spinner and the button move in opposition: while a check runs the one is visible and the
    // other cannot be pressed.
    m_spinner->setVisible(busy);
    m_recheck->setEnabled(!busy);
}
