/*
 * Builds the content of the menu panel: a search bar, the rows, a scroller around them and an
 * optional look button, each following the shared store. A new model or query rebuilds the rows,
 * while the panel view shows or hides its parts and switches between natural height and scrolling.
 * The view comes in two forms: the live one scrolls, takes the focus and asks for a new layout,
 * and the measuring one holds the rows directly so that their full height can be read.
 * vlIdealHeight() does that reading for a given width.
 */
#include "Velmora/menubar/MenuPanelView.h"

#include "Velmora/core/Strings.h"
#include "Velmora/look/Look.h"
#include "Velmora/menubar/MenuEntryViews.h"
#include "Velmora/menubar/MenuStore.h"
#include "Velmora/menubar/MenuTiles.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/KitGeometry.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/SymbolIcons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int panelWidth = 332;
constexpr int panelPadding = 8;

} // namespace

// Gives the height a view wants at a width, without resizing it. Style and layout are brought up
// to date first, since a fresh view would otherwise report an outdated hint. The result stays
// between 1 and 100000, so a view without a valid hint, which reports -1, gives 1, as does a null
// view.
double vlIdealHeight(QWidget *view, double width)
{
    if (!view)
        return 1;
    view->ensurePolished();
    if (QLayout *layout = view->layout())
        layout->activate();
    // Wrapping texts make the height depend on the width; the size hint then guesses a width.
    const int w = int(std::lround(width));
    const int height = view->hasHeightForWidth() ? view->heightForWidth(w) : view->sizeHint().height();
    return std::clamp(double(height), 1.0, 100000.0);
}

// ---- rows

VLMenuRows::VLMenuRows(VLMenuStore *store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_layout(new QVBoxLayout(this))
    , m_empty(new VLLabel(VL::t(QStringLiteral("menu.search.empty"))))
{
    setObjectName(QStringLiteral("vl-menu-rows"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_empty->setObjectName(QStringLiteral("vl-menu-empty"));
    m_empty->setLookFont(12);
    m_empty->setInk(Look::dimColor());
    m_empty->setContentsMargins(10, 8, 10, 8);
    // The message for a search without hits stays in the layout for good and is shown or hidden by
    // rebuild(), which skips it when clearing rows.
    m_layout->addWidget(m_empty);
    if (m_store) {
        connect(m_store, &VLMenuStore::modelChanged, this, &VLMenuRows::rebuild);
        connect(m_store, &VLMenuStore::queryChanged, this, &VLMenuRows::rebuild);
    }
    rebuild();
}

void VLMenuRows::rebuild()
{
    // Old rows go later: one of them may be the row whose click is being handled.
    for (int i = m_layout->count() - 1; i >= 0; --i) {
        QWidget *old = m_layout->itemAt(i)->widget();
        if (!old || old == m_empty)
            continue;
        m_layout->removeWidget(old);
        // Deletion waits for the event loop, so the row is hidden now; otherwise it would stay
        // visible among the new ones until then.
        old->hide();
        old->deleteLater();
    }
    if (!m_store) {
        m_empty->hide();
        return;
    }
    const VLMenuEntries entries = VLMenuModel::filtered(m_store->model().entries, m_store->query());
    // The message belongs to a search: an empty menu without a query, or with just spaces in it,
    // shows nothing.
    m_empty->setVisible(entries.empty() && !m_store->query().trimmed().isEmpty());
    for (const VLMenuEntry &entry : entries) {
        auto *view = new VLMenuEntryView(entry, m_store, 0);
        m_layout->addWidget(view);
        // Shown now, not on the next turn of the loop: the new rows replace the old ones at once.
        if (isVisible())
            view->show();
    }
    updateGeometry();
    emit rebuilt();
}

// ---- search

VLMenuSearchBar::VLMenuSearchBar(VLMenuStore *store, bool live, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_live(live)
    , m_box(new QWidget)
    , m_field(new QLineEdit)
    , m_clear(new QToolButton)
{
    setObjectName(QStringLiteral("vl-menu-searchbar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(4, 0, 4, 6);
    outer->addWidget(m_box);
    auto *row = new QHBoxLayout(m_box);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(6);
    row->addWidget(new VLMenuSymbolView(
        QStringLiteral("magnifyingglass"), 13, [](bool dark) { return Look::dimColor().resolve(dark); },
        QSize(16, 16)));
    m_field->setObjectName(QStringLiteral("vl-menu-search"));
    m_field->setFrame(false);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->setPlaceholderText(VL::t(QStringLiteral("menu.search")));
    row->addWidget(m_field, 1);
    m_clear->setObjectName(QStringLiteral("vl-menu-search-clear"));
    m_clear->setAutoRaise(true);
    // Clicking the clear button leaves the focus in the field, so typing can go on.
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->setCursor(Qt::ArrowCursor);
    row->addWidget(m_clear);

    if (m_store) {
        m_field->setText(m_store->query());
        // textEdited reports what the user types and not setText(), so a query written back into
        // the field below does not return to the store as a new edit.
        connect(m_field, &QLineEdit::textEdited, m_store, &VLMenuStore::setQuery);
        connect(m_store, &VLMenuStore::queryChanged, this, [this] {
            // Setting a text moves the cursor to the end. Skipping an equal text keeps the cursor
            // in place while the user types in the middle of a word.
            if (m_field->text() != m_store->query())
                m_field->setText(m_store->query());
            m_clear->setVisible(!m_store->query().isEmpty());
        });
        connect(m_clear, &QToolButton::clicked, m_store, [this] { m_store->setQuery(QString()); });
        connect(m_store, &VLMenuStore::focusTokenChanged, this, &VLMenuSearchBar::takeFocus);
        m_clear->setVisible(!m_store->query().isEmpty());
    }
    // The font, palette and icon below hold finished values for the light or dark scheme, so they
    // are set together in one callback that can be run again.
    vlFollowLook(this, [this] {
        const bool dark = VLEnvironment::isDark(this);
        const QFont font = Look::shared().font(13);
        m_field->setFont(font);
        QPalette palette = m_field->palette();
        // The field has no fill of its own, so the rounded box drawn in paintEvent() shows behind
        // the text.
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, Look::textColor().resolve(dark));
        palette.setColor(QPalette::PlaceholderText, Look::faintColor().resolve(dark));
        m_field->setPalette(palette);
        m_clear->setIcon(QIcon(QPixmap::fromImage(VLSymbolIcons::image(
            QStringLiteral("xmark.circle.fill"), 13, Look::faintColor().resolve(dark), std::nullopt, 2))));
        m_clear->setIconSize(QSize(13, 13));
    });
}

void VLMenuSearchBar::takeFocus()
{
    // A measuring copy is not live and must not take the focus from the real field. A hidden bar
    // skips the request too, and showEvent() makes up for it.
    if (m_live && isVisible())
        m_field->setFocus(Qt::OtherFocusReason);
}

void VLMenuSearchBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    takeFocus();
}

void VLMenuSearchBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = Look::raisedColor().resolve(VLEnvironment::isDark(this));
    fill.setAlphaF(0.55f);
    // The fill follows the inner box and not the whole widget, which also includes the outer
    // margins.
    p.fillPath(VLKit::continuousRect(QRectF(m_box->geometry()), 8), fill);
}

// ---- scroller

VLMenuScroller::VLMenuScroller(QWidget *content, QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("vl-menu-scroller"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    setWidget(content);
    // The look's background shows through (setting the widget turns its own fill on).
    content->setAutoFillBackground(false);
    setBare(true);
}

// Switches between two ways of sizing. Bare, the scroller is as high as its content and has no
// scroll bar; otherwise it takes the space the window gives it and shows a bar when needed. The
// size hints depend on the mode, so the layout is told to ask again.
void VLMenuScroller::setBare(bool bare)
{
    m_bare = bare;
    setVerticalScrollBarPolicy(bare ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Preferred, bare ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    updateGeometry();
}

QSize VLMenuScroller::sizeHint() const
{
    QWidget *content = widget();
    if (!content)
        return QScrollArea::sizeHint();
    // A viewport of 20 or less is too narrow to measure with, so the panel's inner width is used:
    // 332 - 2 * 8 = 316.
    const int width = viewport()->width() > 20 ? viewport()->width() : panelWidth - 2 * panelPadding;
    return { width, int(vlIdealHeight(content, width)) };
}

QSize VLMenuScroller::minimumSizeHint() const
{
    // In bare mode the layout may not squeeze the rows below their full height. When scrolling, a
    // minimum of zero lets the scroller shrink to fit the screen.
    return m_bare ? sizeHint() : QSize(0, 0);
}

bool VLMenuScroller::eventFilter(QObject *watched, QEvent *event)
{
    // The rows' height changed (rebuilt, a submenu folded): a bare scroller follows it.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

// ---- panel view

VLMenuPanelView::VLMenuPanelView(VLMenuStore *store, bool measure, QWidget *parent)
    : VLBackground(parent)
    , m_store(store)
    , m_measure(measure)
    , m_layout(new QVBoxLayout(this))
    , m_search(new VLMenuSearchBar(store, !measure))
    , m_rows(new VLMenuRows(store))
    , m_lookPart(new QWidget)
    , m_look(nullptr)
{
    setObjectName(QStringLiteral("vl-menu-panel"));
    setFixedWidth(panelWidth);
    m_layout->setContentsMargins(panelPadding, panelPadding, panelPadding, panelPadding);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_search);
    // The measuring view leaves the scroller out, so its hint contains the full height of the rows
    // however the live view is scrolling.
    if (measure) {
        m_layout->addWidget(m_rows);
    } else {
        m_scroller = new VLMenuScroller(m_rows);
        m_layout->addWidget(m_scroller);
    }

    auto *lookColumn = new QVBoxLayout(m_lookPart);
    lookColumn->setContentsMargins(0, 6, 0, 0);
    lookColumn->setSpacing(6);
    lookColumn->addWidget(new VLMenuDivider);
    // The button's callback holds the store weakly and does nothing in a measuring view.
    QPointer<VLMenuStore> weak = store;
    m_look = new VLMenuLookButton([weak, measure] {
        if (weak && !measure)
            weak->callOpenLook();
    });
    lookColumn->addWidget(m_look);
    m_layout->addWidget(m_lookPart);
    // Content sits at the top of a window taller than it.
    m_layout->addStretch(measure ? 0 : 1);

    if (m_store) {
        connect(m_store, &VLMenuStore::modelChanged, this, &VLMenuPanelView::sync);
        connect(m_store, &VLMenuStore::scrollHeightChanged, this, &VLMenuPanelView::sync);
        // Only the live view asks for a new layout. The measuring view is itself made while the
        // panel works out its size, and a request from it would start that work again.
        if (!measure) {
            connect(m_store, &VLMenuStore::openSubChanged, this, [this] { m_store->callLayout(); });
            connect(m_store, &VLMenuStore::queryChanged, this, [this] { m_store->callLayout(); });
        }
    }
    sync();
}

// Brings the visible parts and the sizing in line with the store. It runs once at the end of
// construction, since the store may already hold a model by then.
void VLMenuPanelView::sync()
{
    if (!m_store)
        return;
    const VLMenuModel &model = m_store->model();
    m_search->setVisible(model.wantsSearch());
    m_lookPart->setVisible(model.lookButton);
    if (m_scroller) {
        // Just the presence of a scroll height matters here; the scroller's actual height follows
        // from the window, which the panel sizes.
        const bool scrolls = m_store->scrollHeight().has_value();
        m_scroller->setBare(!scrolls);
        m_layout->setStretchFactor(m_scroller, scrolls ? 1 : 0);
        // The last layout item is the stretch added at the end of the constructor, so new parts
        // have to go in before it. Scroller and stretch swap factors: when scrolling, the rows
        // take the spare height, otherwise the empty space below does.
        m_layout->setStretch(m_layout->count() - 1, scrolls ? 0 : 1);
    }
}
