/*
 * Draws the machine's overall state as a dot with chosen figures beside it, and opens the full
 * panel in a popup. Data moves one way: the shared reader signals a change, and refresh() reads
 * the snapshot and the chosen items anew and rebuilds the row from figure widgets that the
 * constructor made once. The row layout is itself the record of what is shown and in which order,
 * and shownFigures() reads it back. Mouse and key input ends in setOpen(), which builds the popup
 * on first use and later only shows or hides it. Show and hide events take and drop this view's
 * hold on the reader, and the panel in the popup has its own.
 */
#include "Velmora/operations/views/SystemStatsMini.h"

#include "Velmora/draw/Material.h"
#include "Velmora/draw/Shapes.h"
#include "Velmora/operations/StatFormat.h"
#include "Velmora/operations/StatStrings.h"
#include "Velmora/operations/SystemStatsReader.h"
#include "Velmora/operations/views/StatCard.h"
#include "Velmora/operations/views/StatInk.h"
#include "Velmora/operations/views/SystemStatsPanel.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Focus.h"
#include "Velmora/ui/Glyph.h"
#include "Velmora/ui/KitFonts.h"
#include "Velmora/ui/Label.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QString t(const QString &key)
{
    return VLStatStrings::t(key);
}

QFont textFont(qreal size, QFont::Weight weight)
{
    // Whole sizes only, halves going up, and at least 1: 11.5 gives 12, 0.3 gives 1.
    return VLKitFonts::system(std::max(1, int(std::lround(size))), weight);
}

// One figure beside the dot: its symbol when icons show, and its value.
class Figure final : public QWidget
{
public:
    // Starts with an empty value, so fill() has to run before the figure is shown. The symbol is
    // one point smaller than the text, and takes its colour through a function of the scheme
    // rather than a settled colour.
    Figure(VLStatItem item, qreal size, bool icons, QWidget *parent)
        : QWidget(parent)
        , m_item(item)
    {
        setObjectName(QStringLiteral("stats-mini-") + VLStatItems::rawValue(item));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        if (icons) {
            auto *symbol = new VLGlyph(VLStatItems::symbol(item), size - 1, &VLStatInk::secondary, this);
            symbol->setObjectName(QStringLiteral("stats-mini-symbol"));
            row->addWidget(symbol, 0, Qt::AlignVCenter);
        }
        m_value = new VLLabel(QString(), this);
        m_value->setObjectName(QStringLiteral("stats-mini-value"));
        m_value->setFont(textFont(size, QFont::Medium));
        // One line at its full width: the figure is never cut or squeezed.
        m_value->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(m_value, 0, Qt::AlignVCenter);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    void fill(const QString &value, const VLSystemStats &stats)
    {
        const VLStatLevel level = VLStatFormat::level(m_item, stats);
        m_value->setText(value);
        // The level is captured by value because the ink function outlives this call, while the
        // scheme stays an argument of it.
        m_value->setInk([level](bool dark) { return VLStatInk::level(level, dark); });
        setToolTip(VLStatItems::title(m_item) + QStringLiteral(": ") + VLStatFormat::explain(m_item, stats));
    }

private:
    VLStatItem m_item;
    VLLabel *m_value;
};

// The popover's window: the window material in a rounded rectangle with a faint rim.
class Popover final : public QWidget
{
public:
    explicit Popover(QWidget *anchor)
        : QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint)
    {
        setObjectName(QStringLiteral("stats-popover"));
        // Leaves the corners outside the rounded path clear; without it they would be filled and
        // the window would look square.
        setAttribute(Qt::WA_TranslucentBackground);
        // A click on the indicator while the popover is open only closes it.
        setAttribute(Qt::WA_NoMouseReplay);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const bool dark = VLEnvironment::isDark(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame(rect());
        VLMaterial::paint(painter, VLKit::continuousRect(frame, radius), VLMaterial::Kind::behindWindow, dark);
        // The path is pulled in for the line's width, so the one-point rim lies inside the window
        // and is not cut at its edges.
        const VLKit::InsetShape edge = VLKit::strokeInside(frame, radius, 1);
        painter.setPen(QPen(VLSystemColor::primary(dark, 0.12), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(VLKit::continuousRect(edge.rect, edge.radius));
    }

private:
    static constexpr qreal radius = 12;
};

} // namespace

// Icons need both the caller's wish and the full fit, so showIcons() can be false although `icons`
// was true. Figures are made for all items at once and kept hidden outside the row; refresh() only
// moves them in and out. The last step fills the indicator from whatever the reader already has,
// so it does not wait for the next signal.
SystemStatsMini::SystemStatsMini(qreal size, bool icons, Fit fit, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_showIcons(icons && fit == Fit::full)
    , m_fit(fit)
{
    setObjectName(QStringLiteral("stats-mini"));
    setAccessibleName(t(QStringLiteral("stats.title")));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_row = new QHBoxLayout(this);
    // In the dot fit this adds 8 points to the width and to the height, which keeps the focus
    // frame of paintEvent() off the dot.
    const int inset = fit == Fit::dot ? 4 : 0;
    m_row->setContentsMargins(inset, inset, inset, inset);
    // Ties the widget's size to the row's size hint, so it grows and shrinks as refresh() changes
    // the figures, with no resize call there.
    m_row->setSizeConstraint(QLayout::SetFixedSize);
    m_dot = new VLStatDot(VLStatColor::idle(), 7, this);
    m_dot->setObjectName(QStringLiteral("stats-mini-dot"));
    m_row->addWidget(m_dot, 0, Qt::AlignVCenter);
    for (VLStatItem item : VLStatItems::allCases()) {
        auto *figure = new Figure(item, size, m_showIcons, this);
        figure->hide();
        m_figures.append(figure);
    }
    m_idleText = new VLLabel(QString(), this);
    m_idleText->setObjectName(QStringLiteral("stats-mini-idle"));
    m_idleText->setFont(textFont(size, QFont::Normal));
    m_idleText->setInk(VLInk(VLInkLevel::secondary));
    m_idleText->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_row->addWidget(m_idleText, 0, Qt::AlignVCenter);

    connect(&VLSystemStatsReader::shared(), &VLSystemStatsReader::changed, this, &SystemStatsMini::refresh);
    refresh();
}

// As a child the popover would be deleted by QWidget's destructor anyway, but only after this
// class's own members are gone. Deleted here, whatever it sends while closing still meets a whole
// eventFilter(). If it was never opened, the pointer is null and the delete does nothing.
SystemStatsMini::~SystemStatsMini()
{
    // The popover's panel lets go of the reader as it goes; this view does the same.
    delete m_popover;
}

QList<VLStatItem> SystemStatsMini::shownFigures() const
{
    QList<VLStatItem> out;
    for (int i = 0; i < m_row->count(); ++i) {
        QWidget *figure = m_row->itemAt(i)->widget();
        const int index = int(m_figures.indexOf(figure));
        // The dot and the idle text are in the row too, but not in m_figures, so their index is
        // -1. isHidden() asks only about the figure itself, so the answer is right even before the
        // indicator is on screen.
        if (index >= 0 && !figure->isHidden())
            out.append(VLStatItems::allCases().at(index));
    }
    return out;
}

// Rebuilds the whole row on each change instead of comparing with the last one. The outcome is
// either the idle text or figures, never both, and the dot stays at the front.
void SystemStatsMini::refresh()
{
    const VLSystemStatsReader &reader = VLSystemStatsReader::shared();
    // A stale snapshot is no data: none of its figures are shown.
    const bool data = reader.stats() && reader.fresh();
    // The row must be emptied first: the loop below takes a figure already in it for a repeated
    // item, so leftovers from the last run would be skipped and keep their old values.
    for (QWidget *figure : std::as_const(m_figures)) {
        m_row->removeWidget(figure);
        figure->hide();
    }

    if (!data) {
        // The short fit looks up its own text under a suffixed key, such as
        // "stats.notrunning.short". The dot fit hides the text, so there only the tooltip tells
        // why there is no data.
        const QString key = VLSystemStatsReader::monitorInstalled() ? QStringLiteral("stats.notrunning")
                                                                    : QStringLiteral("stats.notinstalled");
        m_row->setSpacing(5);
        m_dot->setColor(VLStatColor::idle());
        m_idleText->setText(t(m_fit == Fit::short_ ? key + QStringLiteral(".short") : key));
        m_idleText->setVisible(m_fit != Fit::dot);
        // The help always gives the long text.
        setToolTip(t(key));
        return;
    }

    const VLSystemStats &stats = *reader.stats();
    m_row->setSpacing(7);
    m_idleText->hide();
    m_dot->setColor(VLStatLevels::color(stats.worst()));
    QStringList help;
    // Position 0 is the dot. Counting up from 1 keeps the figures in the reader's order and pushes
    // the idle text, hidden here, to the end. Skipped items do not advance the count, so they
    // leave no gap.
    int at = 1;
    const QList<VLStatItem> all = VLStatItems::allCases();
    for (VLStatItem item : reader.items()) {
        const std::optional<QString> value = VLStatFormat::value(item, stats);
        // A figure the snapshot lacks takes no room at all.
        if (!value)
            continue;
        help.append(VLStatItems::title(item) + QStringLiteral(": ") + *value);
        if (m_fit == Fit::dot)
            continue;
        // The item's place in allCases() is its place in m_figures, and the cast holds because the
        // constructor puts nothing but Figure objects there.
        auto *figure = static_cast<Figure *>(m_figures.at(all.indexOf(item)));
        if (m_row->indexOf(figure) >= 0)
            continue; // an item stored twice shows once
        figure->fill(*value, stats);
        m_row->insertWidget(at++, figure, 0, Qt::AlignVCenter);
        figure->show();
    }
    // Outside the dot fit each figure has its own tooltip, so the indicator's is cleared;
    // otherwise the text from an earlier idle state would stay.
    setToolTip(m_fit == Fit::dot ? help.join(QLatin1Char('\n')) : QString());
}

// Asks the window itself rather than keeping a flag, since a popup also closes by an outside click
// or Escape, without passing through setOpen(). The pointer is null until the first opening.
bool SystemStatsMini::isOpen() const
{
    return m_popover && m_popover->isVisible();
}

// Closing only hides the window, so the same panel returns on the next opening. Hiding also
// reaches the panel's hideEvent(), which gives up its hold on the reader, so a closed popover does
// not keep the poll going.
void SystemStatsMini::setOpen(bool open)
{
    if (open == isOpen())
        return;
    if (!open) {
        m_popover->hide();
        return;
    }
    if (!m_popover) {
        m_popover = new Popover(this);
        auto *layout = new QVBoxLayout(m_popover);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *panel = new SystemStatsPanel(m_popover);
        panel->setFixedWidth(popoverWidth);
        layout->addWidget(panel);
        // Lets eventFilter() notice the popup closing by itself.
        m_popover->installEventFilter(this);
    }
    // The size has to be settled before placing, because centring and clamping both depend on it,
    // and placing comes before showing so that the window does not appear elsewhere first.
    m_popover->adjustSize();
    placePopover();
    m_popover->show();
}

// Below the indicator and centred on it, kept on its screen.
void SystemStatsMini::placePopover()
{
    const QSize size = m_popover->sizeHint();
    // With an indicator 60 wide and a popover 400 wide, the left edge starts at 30 - 200 = -170
    // from the indicator's own, 4 points below it.
    QPoint at = mapToGlobal(QPoint(width() / 2 - size.width() / 2, height() + 4));
    if (const QScreen *screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        // On a screen 1440 wide from 0, right() is 1439, so x stays within 0 to 1039. Where the
        // popover is larger than the room, the inner max() keeps the upper bound from falling
        // below the lower, which std::clamp requires, and the left or top edge wins.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - size.width())));
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - size.height())));
    }
    m_popover->move(at);
}

// The ticks are read from the reader once, here, and do not follow later changes, so a menu is
// built anew for each use. Choosing an item goes to the reader, not to this view, which redraws
// when the reader signals a change.
QMenu *SystemStatsMini::buildMenu(QWidget *parent) const
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("stats-menu"));
    VLSystemStatsReader &reader = VLSystemStatsReader::shared();
    const QList<VLStatItem> chosen = reader.items();
    for (VLStatItem item : VLStatItems::allCases()) {
        QAction *action = menu->addAction(VLStatItems::title(item));
        action->setObjectName(VLStatItems::rawValue(item));
        action->setCheckable(true);
        action->setChecked(chosen.contains(item));
        connect(action, &QAction::triggered, &reader, [&reader, item] { reader.toggle(item); });
    }
    menu->addSeparator();
    QAction *open = menu->addAction(t(QStringLiteral("stats.open")));
    open->setObjectName(QStringLiteral("stats-open"));
    connect(open, &QAction::triggered, menu, [] { VLSystemStatsReader::openMonitor(); });
    return menu;
}

// The hold follows visibility and not lifetime: an indicator that exists but is hidden does not
// ask for polling.
void SystemStatsMini::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_hold.take();
}

void SystemStatsMini::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_hold.drop();
}

// Remembers that the press began here; the action itself waits for the release. Other buttons go
// on to the base class.
void SystemStatsMini::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void SystemStatsMini::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        // Releasing outside the indicator calls the click off, but still clears the pressed state
        // above.
        if (rect().contains(event->position().toPoint()))
            toggleOpen();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void SystemStatsMini::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        toggleOpen();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void SystemStatsMini::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = buildMenu(this);
    // popup() returns at once, so the menu must outlive this method and frees itself on closing.
    // Without this, each right click would leave another menu behind as a child.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void SystemStatsMini::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    // The frame is one point inside the widget on each side. A widget 22 high gives a frame of 20
    // and radius 6; one 10 high gives a frame of 8 and radius 4, fully round ends.
    vlPaintFocus(painter, this, frame, std::min(frame.height() / 2, 6.0));
}

// Only repaints, and returns the base class's answer, so the popover still handles its own events.
bool SystemStatsMini::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_popover && (event->type() == QEvent::Hide || event->type() == QEvent::Show))
        update();
    return QWidget::eventFilter(watched, event);
}
