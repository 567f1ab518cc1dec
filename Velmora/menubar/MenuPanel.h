#pragma once

#include "Velmora/menubar/MenuModel.h"
#include "Velmora/menubar/MenuStore.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <functional>

class VLMenuPanelView;
class VLStatusBarItem;
class VLWindow;

// The panel window: a frameless pop-up with rounded corners and a thin border. A pop-up closes
// on any click outside it, in this app or another; the panel hears of it.
class VLMenuWindow final : public QWidget
{
    Q_OBJECT
public:
    explicit VLMenuWindow(QWidget *parent = nullptr);

signals:
    // A mouse press outside the window, which closes it.
    void pressedOutside();
    void hidden();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_border;
};

// The drop-down panel of a status item: it shows the menu model that `build` makes, under the
// status item's icon, 332 wide and as high as its content allows on the screen; it filters by
// the search text, runs rows on click or by Ctrl+key, closes on Escape or a click outside, and
// builds its content again every second while it is open.
class VLMenuPanel final : public QObject
{
    Q_OBJECT
public:
    static constexpr int width = 332;

    explicit VLMenuPanel(std::function<VLMenuModel()> build, QObject *parent = nullptr);
    ~VLMenuPanel() override;

    std::function<VLMenuModel()> build;
    std::function<void()> onOpen;
    std::function<void()> onClose;
    // When set, a right click (or Control-click) on the status item calls it instead of opening.
    std::function<void()> onRightClick;

    bool isOpen() const { return m_isOpen; }
    VLMenuStore *store() const { return m_store; }
    VLMenuWindow *window() const { return m_window; }
    VLMenuPanelView *host() const;
    VLWindow *settings() const;

    // The status item the panel opens under (held weakly).
    void setAnchor(VLStatusBarItem *anchor);
    VLStatusBarItem *anchor() const { return m_anchor; }

    // The status item's click: a right click (or Control-click) goes to onRightClick when set;
    // otherwise the panel opens or closes.
    void clicked(bool rightClick);
    void show();
    void close();
    void toggle();
    // While open: the model built again and the window fitted to it.
    void reload();
    void expand(const QString &submenuId);
    void scrollToEnd();
    bool scrolledNearEnd() const;
    int windowHeight() const;

    // The window's top-left corner under an anchor rectangle on a screen's visible frame: centred
    // under the anchor, 4 below it, at least 6 inside the left edge and 6 inside the right edge
    // (the right edge wins when both cannot hold).
    static QPoint place(const QRect &anchor, const QRect &visibleFrame, int width);
    // The height the screen allows: its visible height minus 12; 888 with no screen.
    static int screenLimit(const QRect &anchor);

    // The panel's content drawn off screen in the light or dark scheme, as high as it needs.
    static QImage render(const VLMenuModel &model, bool dark);
    static bool snapshot(const VLMenuModel &model, bool dark, const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void act(const VLMenuRow &row);
    void openLook();
    void makeWindow();
    QSize size();
    void resize();
    void scheduleResize();
    void startWatching();
    void stopWatching();
    void closed(); // what closing does once the window is gone
    QRect anchorRect() const;

    VLMenuStore *m_store;
    QPointer<VLMenuWindow> m_window;
    QPointer<VLMenuPanelView> m_host;
    QPointer<VLStatusBarItem> m_anchor;
    QPointer<VLWindow> m_settings;
    QTimer m_timer;
    bool m_isOpen = false;
    bool m_watching = false;
    QString m_measureKey;
    double m_measureFull = 0;
    double m_measureRowsH = 0;
    // A press outside closes the pop-up before the status item hears the same click.
    QElapsedTimer m_outsideClose;
};
