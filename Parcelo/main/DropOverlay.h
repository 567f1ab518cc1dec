#pragma once

#include <QEvent>
#include <QWidget>

// A transparent layer over the menu-bar icon's button that takes dropped files and sends them.
// Clicks, hovering and the menu stay with the button below: mouse events pass through.
class DropOverlay final : public QWidget
{
    Q_OBJECT
public:
    explicit DropOverlay(QWidget *button);

    // Only a drag lands here; every other mouse event belongs to the button.
    static bool takesMouseEvent(QEvent::Type type, Qt::MouseButtons buttons);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
