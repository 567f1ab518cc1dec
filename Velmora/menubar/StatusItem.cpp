#include "Velmora/menubar/StatusItem.h"
#include "Velmora/menubar/MenuStyle.h"

#include "Velmora/core/Quit.h"
#include "Velmora/core/VelmoraHub.h"
#include "Velmora/core/hub/MenuBarHub.h"
#include "Velmora/menubar/BarIconStyle.h"
#include "Velmora/menubar/IconController.h"
#include "Velmora/menubar/MenuPanel.h"
#include "Velmora/menubar/MenuStrip.h"
#include "Velmora/ui/SymbolIcons.h"
#include "Velmora/ui/SystemColors.h"
#include "platform/BarColors.h"
#include "platform/Bundle.h"
#include "platform/PreferredLanguages.h"
#include "platform/TrayHost.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>

// ---- VLStatusBarItem

VLStatusBarItem::VLStatusBarItem(QObject *parent)
    : QObject(parent)
    , m_tray(std::make_unique<QSystemTrayIcon>())
{
    // A left click opens the menu as on a menu-bar button; the tray opens it on a right click.
    // With an action, both clicks go to it, unless the tray has a right-click menu of its own.
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && m_action) {
            emit clicked();
            const auto modifiers = VLQuit::modifiersFromQt(QGuiApplication::keyboardModifiers());
            m_action(modifiers.testFlag(VLQuit::KeyModifier::Control));
        } else if (reason == QSystemTrayIcon::Trigger) {
            performClick();
        } else if (reason == QSystemTrayIcon::Context && m_action && !m_tray->contextMenu()) {
            m_action(true);
        }
    });
}

VLStatusBarItem::~VLStatusBarItem() = default;

bool VLStatusBarItem::isVisible() const
{
    return m_tray->isVisible();
}

void VLStatusBarItem::setVisible(bool visible)
{
    m_tray->setVisible(visible);
}

void VLStatusBarItem::setImage(const QImage &image, bool isTemplate)
{
    m_image = image;
    m_template = isTemplate;
    QIcon icon(QPixmap::fromImage(image));
    icon.setIsMask(isTemplate);
    m_tray->setIcon(icon);
    emit imageChanged();
}

QString VLStatusBarItem::toolTip() const
{
    return m_tray->toolTip();
}

void VLStatusBarItem::setToolTip(const QString &tip)
{
    m_tray->setToolTip(tip);
}

void VLStatusBarItem::setMenu(QMenu *menu)
{
    m_menu = menu;
    m_tray->setContextMenu(menu);
}

void VLStatusBarItem::setContextMenu(QMenu *menu)
{
    m_tray->setContextMenu(menu);
}

QWindow *VLStatusBarItem::trayWindow()
{
    // The tray icon's own window, which the tray has embedded: a top-level widget of Qt's tray
    // icon that has no other handle.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("QSystemTrayIconSys") && widget->isVisible() && widget->windowHandle()
            && widget->windowHandle()->handle())
            return widget->windowHandle();
    }
    return nullptr;
}

QRect VLStatusBarItem::anchorRect() const
{
    const QRect icon = m_tray->geometry();
    return icon.isValid() ? icon : QRect(QCursor::pos(), QSize(1, 1));
}

void VLStatusBarItem::setAction(std::function<void(bool)> action)
{
    m_action = std::move(action);
}

void VLStatusBarItem::performClick()
{
    emit clicked();
    if (m_action) {
        m_action(false);
        return;
    }
    if (!m_menu)
        return;
    m_menu->popup(anchorRect().bottomLeft());
}

// ---- VLMenuAction

VLMenuAction::VLMenuAction(std::function<void()> f, QObject *parent)
    : QObject(parent)
    , f(std::move(f))
{ }

void VLMenuAction::fire()
{
    if (f)
        f();
}

// ---- VLStatusItem

double VLStatusItem::defaultPosition = 300;

QString VLStatusItem::name(Dot dot)
{
    switch (dot) {
    case Dot::green:
        return QStringLiteral("green");
    case Dot::yellow:
        return QStringLiteral("yellow");
    case Dot::red:
        return QStringLiteral("red");
    case Dot::gray:
        return QStringLiteral("gray");
    case Dot::blue:
        return QStringLiteral("blue");
    case Dot::purple:
        return QStringLiteral("purple");
    case Dot::none:
        return QStringLiteral("none");
    }
    return QStringLiteral("gray");
}

std::optional<VLStatusItem::Dot> VLStatusItem::dotFromName(const QString &name)
{
    for (Dot dot : { Dot::green, Dot::yellow, Dot::red, Dot::gray, Dot::blue, Dot::purple, Dot::none }) {
        if (VLStatusItem::name(dot) == name)
            return dot;
    }
    return std::nullopt;
}

QColor VLStatusItem::color(Dot dot)
{
    // The system's status colours; blue and purple show as green, as the hub records them.
    switch (dot) {
    case Dot::green:
    case Dot::blue:
    case Dot::purple:
        return VLSystemColor::green(false);
    case Dot::yellow:
        return VLSystemColor::yellow(false);
    case Dot::red:
        return VLSystemColor::red(false);
    case Dot::gray:
        return QColor(0x8E, 0x8E, 0x93);
    case Dot::none:
        break;
    }
    return QColor(Qt::transparent);
}

QString VLStatusItem::positionKey(const QString &autosaveName)
{
    return QStringLiteral("NSStatusItem Preferred Position ") + autosaveName;
}

VLStatusItem::VLStatusItem(
    const QString &symbol, Dot dot, std::optional<double> variable, std::optional<QString> text, QObject *parent)
    : QObject(parent)
    , m_symbol(symbol)
    , m_dot(dot)
    , m_variable(variable)
{
    QString autosave = Bundle::main().identifier;
    if (autosave.isEmpty())
        autosave = QFileInfo(QCoreApplication::applicationFilePath()).fileName();

    // A position the user chose is never overwritten; a first launch gets the default.
    UserDefaults &defaults = UserDefaults::standard();
    if (!defaults.contains(positionKey(autosave)))
        defaults.set(positionKey(autosave), defaultPosition);

    m_item = std::make_unique<VLStatusBarItem>();
    m_item->setAutosaveName(autosave);
    // The tray shows nothing without an image, so the item gets its picture before it is shown.
    // Looking the symbol up in the desktop's icon theme reads the theme's folders, so the first
    // picture takes the theme's icon only when it is known already; the theme is asked once the
    // launch has handed the icon to the tray (below).
    const Image first = picture(symbol, dot, variable, 2, std::nullopt, false);
    m_item->setImage(first.image, first.isTemplate);

    m_menu = std::make_unique<QMenu>();
    VLMenuStyle::apply(m_menu.get());
    connect(m_menu.get(), &QMenu::aboutToShow, this, &VLStatusItem::menuNeedsUpdate);
    connect(m_menu.get(), &QMenu::aboutToHide, this, [this] {
        // After the chosen item (if any) has run: the menu is still hiding at this point.
        QTimer::singleShot(0, this, [this] {
            if (m_menuDirty && !m_menu->isVisible())
                menuNeedsUpdate();
        });
    });
    m_menu->installEventFilter(this);
    m_item->setMenu(m_menu.get());
    // The glyph follows the bar, not the app's own look.
    connect(&BarColors::shared(), &BarColors::changed, this, &VLStatusItem::redraw);
    // A tray that comes (back) embeds a new icon window a moment after it announced itself: it
    // is looked for until it is there (for 5 s at most), then given to the bar's colours. The
    // watch of the colours follows it from there, so nothing here wakes while the icon stays.
    m_findTrayWindow = new QTimer(this);
    m_findTrayWindow->setInterval(100);
    connect(m_findTrayWindow, &QTimer::timeout, this, [this] {
        if (followTrayWindow() || ++m_trayLooks >= 50)
            m_findTrayWindow->stop();
    });
    const auto lookForTrayWindow = [this] {
        m_trayLooks = 0;
        m_findTrayWindow->start();
    };
    connect(&TrayHost::shared(), &TrayHost::changed, this, lookForTrayWindow);
    lookForTrayWindow();

    // The open action holds the item weakly: it toggles the panel, or opens the attached menu.
    QPointer<VLStatusBarItem> weakItem = m_item.get();
    QPointer<VLStatusItem> weakSelf = this;
    m_bar = new VLMenuBarIcon(
        m_item.get(), symbol, autosave, std::nullopt, VLHub::root(),
        [weakItem, weakSelf] {
            if (weakSelf && weakSelf->m_panel)
                weakSelf->m_panel->toggle();
            else if (weakItem)
                weakItem->performClick();
        },
        this);

    update({ .symbol = std::nullopt, .dot = dot, .variable = variable, .text = text, .why = QString() });
    QTimer::singleShot(0, QCoreApplication::instance(), [autosave] { VLMenuStrip::startIfHost(autosave); });
    QTimer::singleShot(0, this, [this] {
        m_themeAsked = true;
        redraw();
    });
}

VLStatusItem::~VLStatusItem()
{
    // The controller refers to the item: it goes first.
    delete m_bar;
    m_bar = nullptr;
}

void VLStatusItem::setMenu(std::function<QMenu *()> builder)
{
    m_menuBuilder = std::move(builder);
    menuNeedsUpdate();
}

void VLStatusItem::setMenuModel(MenuModelBuilder builder)
{
    m_menuModel = std::move(builder);
    if (m_menuModel) {
        if (!m_panel)
            m_panel = std::make_unique<VLMenuPanel>(m_menuModel);
        m_panel->build = m_menuModel;
        // The classic menu is detached; clicks, left and right, go to the panel.
        m_item->setMenu(nullptr);
        QPointer<VLMenuPanel> panel = m_panel.get();
        m_item->setAction([panel](bool rightClick) {
            if (panel)
                panel->clicked(rightClick);
        });
        m_panel->setAnchor(m_item.get());
        applyQuickMenu();
        return;
    }
    if (m_panel) {
        m_panel->close();
        m_panel.reset();
    }
    m_item->setAction({});
    // The classic menu again, empty until it is filled from the builder on its next opening.
    for (QAction *old : m_menu->actions()) {
        m_menu->removeAction(old);
        if (!old->parent() || old->parent() == m_menu.get())
            old->deleteLater();
    }
    m_item->setMenu(m_menu.get());
}

void VLStatusItem::setQuickMenu(std::function<QMenu *()> builder)
{
    m_quickBuilder = std::move(builder);
    applyQuickMenu();
}

void VLStatusItem::applyQuickMenu()
{
    if (!m_panel)
        return;
    if (!m_quickBuilder) {
        m_panel->onRightClick = {};
        m_item->setContextMenu(nullptr);
        return;
    }
    if (!m_quick) {
        m_quick = std::make_unique<QMenu>();
        VLMenuStyle::apply(m_quick.get());
        connect(m_quick.get(), &QMenu::aboutToShow, this, [this] {
            if (m_panel)
                m_panel->close();
            fillQuickMenu();
        });
    }
    QPointer<VLStatusItem> weak = this;
    m_panel->onRightClick = [weak] {
        if (weak)
            weak->popQuickMenu();
    };
    // The tray opens the quick menu by itself on a right click.
    m_item->setContextMenu(m_quick.get());
}

void VLStatusItem::fillQuickMenu()
{
    for (QAction *old : m_quick->actions()) {
        m_quick->removeAction(old);
        if (!old->parent() || old->parent() == m_quick.get())
            old->deleteLater();
    }
    if (!m_quickBuilder)
        return;
    std::unique_ptr<QMenu> built(m_quickBuilder());
    if (!built)
        return;
    for (QAction *action : built->actions()) {
        built->removeAction(action);
        if (QMenu *sub = action->menu(); sub && sub->parent() == built.get())
            sub->setParent(m_quick.get(), sub->windowFlags());
        action->setParent(m_quick.get());
        m_quick->addAction(action);
    }
}

void VLStatusItem::popQuickMenu()
{
    if (!m_quick)
        return;
    // Under the icon, 4 below it, nothing preselected.
    const QRect icon = m_item->anchorRect();
    m_quick->popup(QPoint(icon.left(), icon.bottom() + 1 + 4));
}

void VLStatusItem::setMenuNeedsUpdate()
{
    if (m_menu->isVisible())
        m_menuDirty = true;
    else
        menuNeedsUpdate();
}

void VLStatusItem::redraw()
{
    const Image image = picture(m_symbol, m_dot, m_variable, 2, std::nullopt, m_themeAsked);
    // The same picture again would only send the tray a new icon and wake it: every refresh
    // reports its dot, mostly the one already shown.
    if (image.image == m_item->image() && image.isTemplate == m_item->isTemplate())
        return;
    m_item->setImage(image.image, image.isTemplate);
    followTrayWindow();
}

bool VLStatusItem::followTrayWindow()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr)
        return false;
    QWindow *shown = VLStatusBarItem::trayWindow();
    const quintptr id = shown ? quintptr(shown->winId()) : 0;
    if (shown != m_followed || id != m_followedId) {
        m_followed = shown;
        m_followedId = id;
        BarColors::shared().lookBehind(shown);
    }
    return shown != nullptr;
}

void VLStatusItem::update(const Update &change)
{
    if (change.symbol) {
        m_symbol = *change.symbol;
        m_bar->setSymbol(*change.symbol);
    }
    if (change.dot)
        m_dot = *change.dot;
    if (change.variable)
        m_variable = change.variable;

    redraw();
    const QString text = change.text.value_or(QString());
    m_item->setTitle(text);

    m_bar->report(name(m_dot), text, change.why);

    const QStringList languages = PreferredLanguages::list();
    const QString lang = languages.isEmpty() ? QStringLiteral("ru") : languages.first();
    QStringList parts;
    const QString state = m_bar->names().ru + QStringLiteral(": ") + VLMenuBar::dotWord(name(m_dot), lang);
    for (const QString &part : { state, text }) {
        if (!part.isEmpty())
            parts << part;
    }
    const QString tip = parts.join(QStringLiteral(" · "));
    // A tooltip that other code set stays.
    const QString current = m_item->toolTip();
    if (current.isEmpty() || (m_autoTip && current == *m_autoTip)) {
        m_item->setToolTip(tip);
        m_autoTip = tip;
    }

    // Trays that show an exported menu without announcing it still get fresh content.
    if (m_menuBuilder)
        setMenuNeedsUpdate();
}

bool VLStatusItem::isHidden() const
{
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !m_item->isVisible())
        return true;
    // A tray that tells where the icon is: an icon off every screen cannot be seen.
    const QRect where = m_item->tray()->geometry();
    if (!where.isValid())
        return false;
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return false;
    for (const QScreen *screen : screens) {
        if (screen->geometry().intersects(where))
            return false;
    }
    return true;
}

VLStatusItem::Image VLStatusItem::icon(
    const QString &symbol, Dot dot, std::optional<double> variable, qreal scale, std::optional<QColor> label)
{
    return picture(symbol, dot, variable, scale, label, true);
}

VLStatusItem::Image VLStatusItem::picture(const QString &symbol, Dot dot, std::optional<double> variable, qreal scale,
    std::optional<QColor> label, bool lookUpTheme)
{
    const auto theme = lookUpTheme ? VLSymbolIcons::Theme::lookUp : VLSymbolIcons::Theme::knownOnly;
    const qreal width = VLBarIconStyle::width;
    const qreal height = VLBarIconStyle::height;
    QImage out = VLSymbolIcons::canvas(QSizeF(width, height), scale);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    const QColor ink = label ? *label : BarColors::shared().labelOrDefault();
    // A symbol the table does not know draws no glyph; the variable level is used when it can be.
    QImage glyph = VLSymbolIcons::image(symbol, VLBarIconStyle::symbolPoint, ink, variable, scale, theme);
    if (glyph.isNull() && variable)
        glyph = VLSymbolIcons::image(symbol, VLBarIconStyle::symbolPoint, ink, std::nullopt, scale, theme);
    if (!glyph.isNull()) {
        QSizeF size = glyph.deviceIndependentSize();
        const QSizeF limit = VLBarIconStyle::symbolMax;
        if (size.width() > limit.width() || size.height() > limit.height())
            size.scale(limit, Qt::KeepAspectRatio);
        // Centred in the space left of the dot's 5 points; vertically the same either way up.
        const QRectF rect(QPointF((width - 5 - size.width()) / 2, (height - size.height()) / 2), size);
        p.drawImage(rect, glyph);
    }

    if (dot != Dot::none) {
        // The dot is 1.5 points above the bottom edge (measured upwards) and 1 from the right.
        const qreal d = VLBarIconStyle::dotDiameter;
        const QRectF rect(width - d - 1, height - 1.5 - d, d, d);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 64));
        p.drawEllipse(rect.adjusted(-1, -1, 1, 1));
        p.setBrush(color(dot));
        p.drawEllipse(rect);
    }
    p.end();
    return { out, dot == Dot::none };
}

QAction *VLStatusItem::header(const QString &title)
{
    auto *action = new QAction(title);
    action->setEnabled(false);
    return action;
}

QAction *VLStatusItem::item(const QString &title, const QString &key, const std::optional<QString> &symbol,
    bool enabled, std::function<void()> action)
{
    auto *menuItem = new QAction(title);
    if (!key.isEmpty()) {
        // The key equivalent keeps its case: an upper-case letter is typed with Shift.
        const bool shifted = key != key.toLower();
        menuItem->setShortcut(
            QKeySequence((shifted ? QStringLiteral("Ctrl+Shift+") : QStringLiteral("Ctrl+")) + key.toUpper()));
    }
    // The action object lives as long as the item: the item owns it.
    auto *fire = new VLMenuAction(std::move(action), menuItem);
    QObject::connect(menuItem, &QAction::triggered, fire, &VLMenuAction::fire);
    menuItem->setData(QVariant::fromValue(static_cast<QObject *>(fire)));
    if (symbol)
        menuItem->setIcon(VLSymbolIcons::icon(*symbol));
    menuItem->setEnabled(enabled);
    return menuItem;
}

bool VLStatusItem::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_menu.get() && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QKeySequence pressed(key->keyCombination());
        for (QAction *action : m_menu->actions()) {
            if (action->isSeparator() || !action->isEnabled() || !action->isVisible() || action->shortcut().isEmpty())
                continue;
            if (action->shortcut().matches(pressed) != QKeySequence::ExactMatch)
                continue;
            // As a click on the item would: the menu closes, then the item runs.
            m_menu->hide();
            action->trigger();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void VLStatusItem::menuNeedsUpdate()
{
    m_menuDirty = false;
    // Old items go later: one of them may be the item whose action is running now.
    for (QAction *old : m_menu->actions()) {
        m_menu->removeAction(old);
        if (QMenu *sub = old->menu(); sub && sub->parent() == m_menu.get())
            sub->deleteLater();
        if (!old->parent() || old->parent() == m_menu.get())
            old->deleteLater();
    }
    if (!m_menuBuilder)
        return;
    std::unique_ptr<QMenu> built(m_menuBuilder());
    if (!built)
        return;
    for (QAction *action : built->actions()) {
        built->removeAction(action);
        // Submenus belong to the built menu, which goes away: they move along.
        if (QMenu *sub = action->menu(); sub && sub->parent() == built.get())
            sub->setParent(m_menu.get(), sub->windowFlags());
        action->setParent(m_menu.get());
        m_menu->addAction(action);
    }
}
