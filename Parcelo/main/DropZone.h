#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class Sender;
class DropHighlight;

// The send section's drop zone: files dropped on it go, batched, to the sender; its button lets
// the user pick files; under it, the sender's last failure text in red. Only file URLs are
// accepted, and a dashed accent frame shows while they hover over the zone.
class DropZone : public QWidget
{
    Q_OBJECT
public:
    explicit DropZone(Sender &sender, QWidget *parent = nullptr);
    ~DropZone() override;

    bool targeted() const { return m_targeted; }
    QWidget *highlight() const;
    QLabel *messageLabel() const { return m_message; }
    QPushButton *chooseButton() const { return m_choose; }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool event(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void restyle();
    void setTargeted(bool on);
    void placeHighlight();

    Sender &m_sender;
    bool m_targeted = false;
    QLabel *m_icon;
    QLabel *m_message;
    QPushButton *m_choose;
    QPointer<QWidget> m_highlight; // a DropHighlight, owned by the zone's parent once it has one
};
