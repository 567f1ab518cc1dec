/*
 * Shows a menu model in a pop-up under a status item and keeps the pop-up's height fitted to its
 * content. show() fills the store, creates the window on first use, measures and places it, then
 * starts a one-second timer and an application-wide key filter; close() stops both. The store
 * links the panel and its views: the panel writes model, query and scroll height into it, and row
 * clicks and layout changes come back through the callbacks set in the constructor. Closing may
 * start here or in the pop-up itself, so both ways meet in close(), guarded by m_isOpen.
 */
#include "Velmora/menubar/MenuPanel.h"

#include "Velmora/core/Quit.h"
#include "Velmora/core/Strings.h"
#include "Velmora/menubar/MenuPanelView.h"
#include "Velmora/menubar/StatusItem.h"
#include "Velmora/menubar/Window.h"
#include "Velmora/ui/Background.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/KitGeometry.h"
#include "Velmora/ui/LookSettings.h"
#include "Velmora/ui/Skins.h"
#include "Velmora/ui/SystemColors.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal cornerRadius = 14;
// How soon after a press outside closed the panel the status item's own click still counts as
// that same press.
constexpr qint64 sameClickMs = 400;

// Tries the screen under the anchor's centre, then the primary screen, then the first one listed.
// The result is null when there is no screen at all, so callers have to check it.
QScreen *screenFor(const QRect &anchor)
{
    if (QScreen *screen = QGuiApplication::screenAt(anchor.center()))
        return screen;
    if (QScreen *screen = QGuiApplication::primaryScreen())
        return screen;
    const QList<QScreen *> screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.first();
}

// The letter of a key press without modifiers: Control turns the text of Ctrl+K into a control
// character, so letters and digits come from the key code.
QString keyCharacters(const QKeyEvent *event)
{
    // Qt numbers these keys in sequence, so the distance from the first one gives the character:
    // Key_K is 10 after Key_A, which makes a lowercase k. Shift makes no difference to the result.
    const int key = event->key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QString(QChar(u'a' + (key - Qt::Key_A)));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return QString(QChar(u'0' + (key - Qt::Key_0)));
    const QString text = event->text();
    // Other keys count by their text. A key without text, or with a control character first, gives
    // an empty string, which the key filter treats as no shortcut.
    if (text.isEmpty() || !text.at(0).isPrint())
        return QString();
    return text;
}

// The border drawn over the content, inside the rounded edge.
class WindowBorder final : public QWidget
{
public:
    explicit WindowBorder(QWidget *parent)
        : QWidget(parent)
    {
        // The border lies on top of the content, so without this it would take the clicks meant
        // for the rows.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The width given here is also the pen's width below; the two have to change together for
        // the line to stay inside the edge.
        const VLKit::InsetShape shape = VLKit::strokeInside(QRectF(rect()), cornerRadius, 0.5);
        p.setPen(QPen(VLSystemColor::primary(VLEnvironment::isDark(this), 0.2), 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(VLKit::continuousRect(shape.rect, shape.radius));
    }
};

} // namespace

// ---- window

VLMenuWindow::VLMenuWindow(QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
    , m_border(new WindowBorder(this))
{
    setObjectName(QStringLiteral("vl-menu-window"));
    // The rounded corners are painted with a smooth edge over a see-through window: a window
    // shape can only cut them pixel by pixel.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

// A pop-up also receives presses that land outside it, with a position beyond its rectangle. The
// signal goes out before the base class handles the press and closes the pop-up, so the panel has
// started its click timer by the time hidden() arrives.
void VLMenuWindow::mousePressEvent(QMouseEvent *event)
{
    if (!rect().contains(event->position().toPoint()))
        emit pressedOutside();
    QWidget::mousePressEvent(event);
}

void VLMenuWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    emit hidden();
}

void VLMenuWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The border is not in the layout, so it has to be sized by hand. Raising it keeps it above
    // content that was added to the window after the border was made.
    m_border->setGeometry(rect());
    m_border->raise();
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // The content joins the window after construction, so its corners are rounded here, where
        // the first resize reaches it, to the same radius as the border.
        if (auto *background = qobject_cast<VLBackground *>(child))
            background->setCornerRadius(cornerRadius);
    }
}

void VLMenuWindow::paintEvent(QPaintEvent *)
{
    // The content covers the window; this shows only while it is being laid out.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(
        VLKit::continuousRect(QRectF(rect()), cornerRadius), Look::surfaceColor().resolve(VLEnvironment::isDark(this)));
}

// ---- panel

VLMenuPanel::VLMenuPanel(std::function<VLMenuModel()> build, QObject *parent)
    : QObject(parent)
    , build(std::move(build))
    , m_store(new VLMenuStore(this))
{
    // The store keeps these callbacks, so they hold the panel weakly: a call that comes after the
    // panel is gone does nothing.
    QPointer<VLMenuPanel> weak = this;
    m_store->act = [weak](const VLMenuRow &row) {
        if (weak)
            weak->act(row);
    };
    m_store->openLook = [weak] {
        if (weak)
            weak->openLook();
    };
    m_store->changed = [weak] {
        if (weak)
            weak->reload();
    };
    m_store->layout = [weak] {
        if (weak)
            weak->scheduleResize();
    };
    // The timer is only prepared here. It runs between startWatching() and stopWatching(), so a
    // closed panel does not rebuild its model.
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &VLMenuPanel::reload);
}

VLMenuPanel::~VLMenuPanel()
{
    stopWatching();
    // The window has no parent, so nothing else deletes it. The store and the settings window are
    // children of the panel and go with it.
    delete m_window;
}

VLMenuPanelView *VLMenuPanel::host() const
{
    return m_host;
}

VLWindow *VLMenuPanel::settings() const
{
    return m_settings;
}

void VLMenuPanel::setAnchor(VLStatusBarItem *anchor)
{
    m_anchor = anchor;
}

QRect VLMenuPanel::anchorRect() const
{
    return m_anchor ? m_anchor->anchorRect() : QRect();
}

void VLMenuPanel::clicked(bool rightClick)
{
    // Without a right-click handler a right click falls through and opens or closes the panel like
    // a left one.
    if (rightClick && onRightClick) {
        close();
        onRightClick();
        return;
    }
    if (m_isOpen) {
        close();
        return;
    }
    // The press on the status item already closed the pop-up: this click was for closing.
    if (m_outsideClose.isValid() && m_outsideClose.elapsed() < sameClickMs) {
        // One press swallows one click. If the press closed the panel and the click comes 100 ms
        // later, it ends here; a further click finds the timer invalid and opens the panel, even
        // within the 400 ms.
        m_outsideClose.invalidate();
        return;
    }
    show();
}

void VLMenuPanel::toggle()
{
    m_isOpen ? close() : show();
}

void VLMenuPanel::show()
{
    if (m_isOpen || !m_anchor)
        return;
    // Runs before the model is built, so anything it changes is already in the first content
    // shown.
    if (onOpen)
        onOpen();
    m_store->setQuery(QString());
    m_store->setModel(build ? build() : VLMenuModel());
    // A search bar that is still hidden ignores this request and takes the focus in its own show
    // event instead.
    m_store->raiseFocusToken();
    makeWindow();

    // Measured before the window appears, because measuring can also switch the rows to scrolling
    // through the store.
    const QSize size = this->size();
    const QRect anchor = anchorRect();
    const QScreen *screen = screenFor(anchor);
    const QPoint at = screen ? place(anchor, screen->availableGeometry(), width)
                             : QPoint(anchor.center().x() - width / 2, anchor.bottom() + 1 + 4);
    m_window->setGeometry(QRect(at, size));
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    m_isOpen = true;
    m_outsideClose.invalidate();
    startWatching();
}

void VLMenuPanel::close()
{
    if (!m_isOpen)
        return;
    // Cleared before the window is hidden: hiding emits hidden(), which calls this method again,
    // and that second call has to stop at the check above. Otherwise onClose would run twice.
    m_isOpen = false;
    m_store->setQuery(QString());
    stopWatching();
    // When the pop-up closed itself it is already invisible here, and just the panel's own state
    // is left to tidy.
    if (m_window && m_window->isVisible())
        m_window->hide();
    if (onClose)
        onClose();
}

void VLMenuPanel::reload()
{
    if (!m_isOpen)
        return;
    // One repaint for the whole new content: no rows flash while they are replaced.
    if (m_window)
        m_window->setUpdatesEnabled(false);
    m_store->setModel(build ? build() : VLMenuModel());
    if (m_window)
        m_window->setUpdatesEnabled(true);
    // Queued rather than done at once, so the new rows can settle in their layouts before the
    // window is measured against them.
    scheduleResize();
}

void VLMenuPanel::expand(const QString &submenuId)
{
    m_store->insertOpenSub(submenuId);
    if (m_isOpen)
        scheduleResize();
}

// Runs a row chosen by click or by key. A disabled row is ignored here as well, whichever way the
// call came.
void VLMenuPanel::act(const VLMenuRow &row)
{
    if (!row.enabled)
        return;
    if (row.keepOpen) {
        if (row.run)
            row.run();
        // Rebuilding after the run lets the open panel show the state the row has just changed,
        // without waiting for the timer.
        reload();
        return;
    }
    // A row that opens a window finds the panel already gone.
    close();
    if (row.run)
        row.run();
}

void VLMenuPanel::openLook()
{
    close();
    // The settings window is made once and shown again on later calls; the weak pointer turns null
    // if it is destroyed, and then a new one is built.
    if (!m_settings) {
        m_settings = new VLWindow(VL::t(QStringLiteral("look.title")), QSize(460, 640), QSize(400, 460),
            QStringLiteral("vlLookSettings"), [] {
                // The look's background under a scroll view holding the look settings screen.
                auto *content = new VLBackground;
                auto *column = new QVBoxLayout(content);
                column->setContentsMargins(0, 0, 0, 0);
                auto *scroll = new QScrollArea;
                scroll->setObjectName(QStringLiteral("vl-look-scroll"));
                scroll->setFrameShape(QFrame::NoFrame);
                scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                scroll->setWidgetResizable(true);
                scroll->viewport()->setAutoFillBackground(false);
                auto *page = new QWidget;
                auto *padded = new QVBoxLayout(page);
                padded->setContentsMargins(20, 20, 20, 20);
                padded->addWidget(new VLLookSettings(false, true, QStringLiteral("themes")));
                // The look's font, font design, tint and scheme reach the whole screen.
                vlLook(content, false);
                scroll->setWidget(page);
                // Putting a widget into a scroll area turns its background fill on, so this has to
                // come after setWidget() for the look's background to stay visible.
                page->setAutoFillBackground(false);
                column->addWidget(scroll);
                return content;
            });
        m_settings->setParent(this);
    }
    m_settings->show();
}

void VLMenuPanel::makeWindow()
{
    // Window and view outlive a close and serve the next opening. The window owns the view through
    // its layout, so both pointers turn null together if it is deleted.
    if (m_window)
        return;
    m_window = new VLMenuWindow;
    m_host = new VLMenuPanelView(m_store, false);
    m_window->layout()->addWidget(m_host);
    connect(m_window, &VLMenuWindow::pressedOutside, this, [this] { m_outsideClose.start(); });
    // A pop-up that closed itself (a click outside) closes the panel.
    connect(m_window, &VLMenuWindow::hidden, this, &VLMenuPanel::close);
}

QPoint VLMenuPanel::place(const QRect &anchor, const QRect &visibleFrame, int width)
{
    // With a 24 wide anchor at x 1400 on a screen 1440 wide, centring gives 1412 - 166 = 1246. The
    // limit is 1440 - 332 - 6 = 1102, so the panel moves left to 1102. QRect's right() and
    // bottom() name the last pixel inside, hence the + 1.
    int x = anchor.left() + anchor.width() / 2 - width / 2;
    if (x <= visibleFrame.left() + 6)
        x = visibleFrame.left() + 6;
    x = std::min(x, visibleFrame.right() + 1 - width - 6);
    return { x, anchor.bottom() + 1 + 4 };
}

int VLMenuPanel::screenLimit(const QRect &anchor)
{
    const QScreen *screen = screenFor(anchor);
    if (!screen)
        return 888;
    return screen->availableGeometry().height() - 12;
}

// Works out the window size from the store's content and, as a side effect, sets or clears the
// store's scroll height. Measuring is costly and reload() leads here every second, so the natural
// heights are kept until the key changes.
QSize VLMenuPanel::size()
{
    const VLMenuModel &model = m_store->model();
    QStringList open = m_store->openSub().values();
    // The open submenus come from a set without a fixed order; sorting gives the same key for the
    // same submenus.
    open.sort();
    int nested = 0;
    for (const VLMenuEntry &entry : model.entries) {
        if (const VLMenuSub *sub = entry.asSubmenu(); sub && m_store->openSub().contains(sub->id))
            nested += int(sub->rows.size());
    }
    // Two open submenus a and b, no query, 5 entries, 3 nested rows, search on and look button off
    // give a and b joined, then ||5|3|true|false. Anything else that comes to affect the height
    // needs its own part in this key.
    const QString key = open.join(QChar(0x0001)) + QLatin1Char('|') + m_store->query() + QLatin1Char('|')
        + QString::number(model.entries.size()) + QLatin1Char('|') + QString::number(nested) + QLatin1Char('|')
        + (model.wantsSearch() ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char('|')
        + (model.lookButton ? QStringLiteral("true") : QStringLiteral("false"));
    if (key != m_measureKey || m_measureFull <= 0) {
        // Throw-away views measure natural heights; the same counts reuse the numbers.
        m_measureKey = key;
        VLMenuPanelView full(m_store, true);
        m_measureFull = vlIdealHeight(&full, width);
        VLMenuRows rows(m_store);
        // The rows are measured at the width they get inside the panel: 332 less a padding of 8 on
        // both sides is 316.
        rows.setFixedWidth(width - 16);
        m_measureRowsH = vlIdealHeight(&rows, width - 16);
    }
    const double minChrome = (model.wantsSearch() ? 56 : 16) + (model.lookButton ? 48 : 0);
    // Chrome is the height around the rows. With search and look button the minimum is 56 + 48 =
    // 104; if the full view measures 500 and the rows 380, the difference of 120 is used instead.
    const double chrome = std::max(minChrome, m_measureFull - m_measureRowsH);
    const VLMenuLayout fit = VLMenuLayout::fit(m_measureRowsH + 44, chrome, screenLimit(anchorRect()));
    // Setting the scroll height makes the view lay itself out again, so a value within 2 of the
    // present one is left alone and small rounding differences cause no further work.
    if (!fit.scroll) {
        if (m_store->scrollHeight())
            m_store->setScrollHeight(std::nullopt);
    } else if (!m_store->scrollHeight() || std::abs(*m_store->scrollHeight() - *fit.scroll) > 2) {
        m_store->setScrollHeight(fit.scroll);
    }
    // Rounded up, so a fractional height does not cut off the last line of pixels.
    return { width, int(std::ceil(fit.window)) };
}

void VLMenuPanel::scheduleResize()
{
    // Several requests in one turn may queue several calls, but once the first has fitted the
    // window the rest find the height unchanged. Calls still queued when the panel is destroyed
    // are dropped.
    QMetaObject::invokeMethod(this, &VLMenuPanel::resize, Qt::QueuedConnection);
}

void VLMenuPanel::resize()
{
    // The panel may have closed between the request and this call.
    if (!m_isOpen || !m_window)
        return;
    const QSize size = this->size();
    if (std::abs(size.height() - m_window->height()) <= 0.5)
        return;
    // The top edge stays where it is.
    m_window->setGeometry(QRect(m_window->geometry().topLeft(), size));
    m_window->update();
}

void VLMenuPanel::startWatching()
{
    if (m_watching)
        return;
    m_watching = true;
    // Installed last, the panel sees every key press before the app's own filters (the quit
    // key among them) and passes on what it does not take.
    qApp->installEventFilter(this);
    m_timer.start();
}

void VLMenuPanel::stopWatching()
{
    if (!m_watching)
        return;
    m_watching = false;
    // The application object can already be gone when the panel is destroyed during shutdown.
    if (qApp)
        qApp->removeEventFilter(this);
    m_timer.stop();
}

bool VLMenuPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_isOpen || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // Escape works in two steps: the first press clears a search, the next one closes the panel.
    // Both are consumed, so the key does not reach the search field.
    if (key->key() == Qt::Key_Escape) {
        if (!m_store->query().isEmpty())
            m_store->setQuery(QString());
        else
            close();
        return true;
    }
    const VLQuit::KeyModifiers modifiers = VLQuit::modifiersFromQt(key->modifiers(), key->nativeModifiers());
    if (modifiers.testFlag(VLQuit::KeyModifier::Command)) {
        const QString chars = keyCharacters(key);
        if (!chars.isEmpty() && build) {
            // Fresh content: only rows that are enabled now run.
            if (const std::optional<VLMenuRow> row = build().rowForCmdKey(chars)) {
                // The row is a copy held by the optional, so it stays valid while act() closes the
                // panel or replaces the model. A key that matches no row goes on to the search
                // field and the other filters.
                act(*row);
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void VLMenuPanel::scrollToEnd()
{
    if (!m_host || !m_host->scroller())
        return;
    VLMenuScroller *scroller = m_host->scroller();
    // The scroll bar's maximum is right only after pending layouts have run, first the panel's and
    // then that of the rows, so both are forced before jumping to it.
    if (QLayout *layout = m_host->layout())
        layout->activate();
    if (QWidget *document = scroller->widget(); document && document->layout())
        document->layout()->activate();
    scroller->verticalScrollBar()->setValue(scroller->verticalScrollBar()->maximum());
}

bool VLMenuPanel::scrolledNearEnd() const
{
    if (!m_host || !m_host->scroller() || !m_host->scroller()->widget())
        return false;
    const VLMenuScroller *scroller = m_host->scroller();
    const int document = scroller->widget()->height();
    const int clip = scroller->viewport()->height();
    // Content that fits, give or take 2 pixels, counts as being at its end.
    if (document <= clip + 2)
        return true;
    // With 600 of content in a 400 high viewport, any scroll value from 176 up is near the end,
    // since 176 + 400 = 600 - 24.
    return scroller->verticalScrollBar()->value() + clip >= document - 24;
}

int VLMenuPanel::windowHeight() const
{
    return m_window ? m_window->height() : 0;
}

QImage VLMenuPanel::render(const VLMenuModel &model, bool dark)
{
    // Declared before the view, so it is destroyed after it; the view uses the store throughout
    // its life.
    VLMenuStore store;
    store.setModel(model);
    VLMenuPanelView view(&store, false);
    VLEnvironment::setColorScheme(&view, dark ? Look::ColorScheme::Dark : Look::ColorScheme::Light);
    // The view has to be shown to get its layout and polish, and this keeps it from appearing on
    // the screen.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    const int height = std::max(60, int(std::ceil(vlIdealHeight(&view, width))));
    view.resize(width, height);
    view.layout()->activate();
    // Late layout and paint requests settle first.
    {
        QEventLoop settle;
        QTimer::singleShot(400, &settle, &QEventLoop::quit);
        // This runs a nested event loop for 400 ms, so timers and other events of the application
        // are handled before render() returns.
        settle.exec();
    }
    // The image has device pixels: a 332 by 200 view at ratio 2 gives 664 by 400, and the ratio
    // set on it keeps painting in view coordinates.
    QImage image(view.size() * view.devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(view.devicePixelRatioF());
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    view.hide();
    return image;
}

bool VLMenuPanel::snapshot(const VLMenuModel &model, bool dark, const QString &path)
{
    const QImage image = render(model, dark);
    if (image.isNull())
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The result of making the folder is not looked at; a folder that is still absent makes the
    // save fail, and that is what the caller gets.
    return image.save(path, "PNG");
}
