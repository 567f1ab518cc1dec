#pragma once

#include <QColor>
#include <QImage>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QTimer;
class QWindow;
class VLMenuBarIcon;
class VLMenuPanel;
struct VLMenuModel;

// The platform's status item: the desktop's system tray icon, with what a menu-bar button has.
// The tray shows no title, so a title is kept for the tooltip and the icon record only. A click
// (left or a programmatic one) opens the attached menu at the icon; the tray itself opens it on
// a right click.
class VLStatusBarItem final : public QObject
{
    Q_OBJECT
public:
    explicit VLStatusBarItem(QObject *parent = nullptr);
    ~VLStatusBarItem() override;

    QSystemTrayIcon *tray() const { return m_tray.get(); }
    // The window the desktop's tray has taken in for our icons; nullptr while there is none.
    static QWindow *trayWindow();

    QString autosaveName() const { return m_autosaveName; }
    void setAutosaveName(const QString &name) { m_autosaveName = name; }

    bool isVisible() const;
    void setVisible(bool visible);

    // The image in points (its device pixel ratio kept); a template image is a shape that the
    // desktop may recolour, like a symbol without a coloured dot.
    QImage image() const { return m_image; }
    bool isTemplate() const { return m_template; }
    void setImage(const QImage &image, bool isTemplate = false);

    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }

    QString toolTip() const;
    void setToolTip(const QString &tip);

    QMenu *menu() const { return m_menu; }
    void setMenu(QMenu *menu);
    // The menu the tray opens by itself on a right click, without changing the attached menu.
    void setContextMenu(QMenu *menu);

    // Where the icon is on screen: the tray's geometry, or, when the tray does not tell, the
    // pointer's position now (at a click, where the icon was clicked).
    QRect anchorRect() const;

    // What a click does instead of opening the attached menu; it is told whether the click was a
    // right click or a Control-click. None: clicks open the menu.
    void setAction(std::function<void(bool rightClick)> action);
    bool hasAction() const { return bool(m_action); }

    // What a click on the icon does: runs the action, else opens the attached menu at the icon.
    void performClick();

signals:
    void imageChanged();
    void clicked();

private:
    std::unique_ptr<QSystemTrayIcon> m_tray;
    QString m_autosaveName;
    QImage m_image;
    bool m_template = false;
    QString m_title;
    QPointer<QMenu> m_menu;
    std::function<void(bool)> m_action;
};

// The action of a menu item made by VLStatusItem::item; it lives as long as its item.
class VLMenuAction final : public QObject
{
    Q_OBJECT
public:
    explicit VLMenuAction(std::function<void()> f, QObject *parent = nullptr);
    const std::function<void()> f;
    void fire();
};

// A suite app's status item: its symbol with a small coloured status dot in the tray, the short
// text and the dot's word in the tooltip, and a menu built anew each time it opens. It registers
// the app's icon in the suite's hub through its icon controller.
class VLStatusItem final : public QObject
{
    Q_OBJECT
public:
    // The dot words; blue and purple are drawn (and recorded) as green, none draws no dot.
    enum class Dot { green, yellow, red, gray, blue, purple, none };
    static QString name(Dot dot);
    static std::optional<Dot> dotFromName(const QString &name); // exactly the seven words
    static QColor color(Dot dot); // transparent for none

    // The position given to a new item the user never placed; settable before an item is made.
    static double defaultPosition;
    static QString positionKey(const QString &autosaveName);

    VLStatusItem(const QString &symbol, Dot dot, std::optional<double> variable = {}, std::optional<QString> text = {},
        QObject *parent = nullptr);
    ~VLStatusItem() override;

    VLStatusBarItem *item() const { return m_item.get(); }
    VLMenuBarIcon *bar() const { return m_bar; }
    QMenu *attachedMenu() const { return m_menu.get(); }
    QString symbol() const { return m_symbol; }
    Dot dot() const { return m_dot; }

    // The classic menu: built anew each time it opens. Content that changes while it is closed
    // (an update of the item, or what the app calls setMenuNeedsUpdate for) is built at once, so
    // a tray that shows the menu without announcing it still shows fresh content; while it is
    // open, the menu under the pointer stays as it is and is built again once it closes.
    // The builder's menu is taken over and deleted after its items moved into the attached one.
    const std::function<QMenu *()> &menu() const { return m_menuBuilder; }
    void setMenu(std::function<QMenu *()> builder);
    void setMenuNeedsUpdate();

    // Panel mode: with a menu model builder, a click opens the drop-down panel that draws the
    // model instead of the classic menu; clearing it brings the classic menu back. The quick
    // menu, built anew each time, replaces the panel on a right click or Control-click.
    using MenuModelBuilder = std::function<VLMenuModel()>;
    const MenuModelBuilder &menuModel() const { return m_menuModel; }
    void setMenuModel(MenuModelBuilder builder);
    VLMenuPanel *panel() const { return m_panel.get(); }
    const std::function<QMenu *()> &quickMenu() const { return m_quickBuilder; }
    void setQuickMenu(std::function<QMenu *()> builder);

    // An absent symbol, dot or variable keeps the current one; an absent text means none.
    struct Update {
        std::optional<QString> symbol = std::nullopt;
        std::optional<Dot> dot = std::nullopt;
        std::optional<double> variable = std::nullopt;
        std::optional<QString> text = std::nullopt;
        QString why = QString();
    };
    void update(const Update &change);

    // Whether the item cannot be seen now: no tray on this desktop, hidden, or off every screen.
    bool isHidden() const;

    // The tray image: 21 × 16 points, the glyph left of centre in the bar's label colour (the
    // desktop's, see BarColors, unless one is given), the dot low on the right; a template image
    // exactly when the dot is none. The item draws it again whenever the bar's colour changes.
    struct Image {
        QImage image;
        bool isTemplate = false;
    };
    static Image icon(const QString &symbol, Dot dot, std::optional<double> variable = {}, qreal scale = 2,
        std::optional<QColor> label = std::nullopt);

    // Menu items: a disabled title, and an item with a Ctrl key equivalent ("" for none; an
    // upper-case letter adds Shift), an
    // optional symbol, the enabled flag and an action run when it is chosen. The menu that
    // shows the item takes it over.
    static QAction *header(const QString &title);
    static QAction *item(const QString &title, const QString &key, const std::optional<QString> &symbol, bool enabled,
        std::function<void()> action);

    // Refills the attached menu from the builder (what opening the menu does).
    void menuNeedsUpdate();

protected:
    // The shown key equivalents work while the menu is open: the menu would swallow them.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // icon(), with the desktop theme asked only when `lookUpTheme`; else its icon is used only
    // when an earlier lookup found it.
    static Image picture(const QString &symbol, Dot dot, std::optional<double> variable, qreal scale,
        std::optional<QColor> label, bool lookUpTheme);
    void redraw();
    // Tells the bar's colours where our icon is shown, so that a desktop that states no colours
    // can be looked at there; true when the tray shows our icon.
    bool followTrayWindow();
    void applyQuickMenu();
    void fillQuickMenu();
    void popQuickMenu();

    std::function<QMenu *()> m_menuBuilder;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<VLStatusBarItem> m_item;
    VLMenuBarIcon *m_bar = nullptr;
    QString m_symbol;
    Dot m_dot;
    std::optional<double> m_variable;
    std::optional<QString> m_autoTip;
    bool m_menuDirty = false; // changed while open: built again once it closes
    MenuModelBuilder m_menuModel;
    std::function<QMenu *()> m_quickBuilder;
    std::unique_ptr<QMenu> m_quick;
    std::unique_ptr<VLMenuPanel> m_panel; // goes before the item it is anchored to
    bool m_themeAsked = false; // the first picture goes to the tray before the theme is asked
    QPointer<QWindow> m_followed;
    quintptr m_followedId = 0; // its native window: the tray may give the same window a new one
    QTimer *m_findTrayWindow = nullptr;
    int m_trayLooks = 0;
};
