#include "Parcelo/main/DropOverlay.h"

#include "Parcelo/main/engine/Pasteboard.h"
#include "Parcelo/main/engine/Sender.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>

DropOverlay::DropOverlay(QWidget *button)
    : QWidget(button)
{
    setObjectName(QStringLiteral("dropOverlay"));
    setAcceptDrops(true);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    if (button) {
        setGeometry(button->rect());
        button->installEventFilter(this);
    }
}

bool DropOverlay::takesMouseEvent(QEvent::Type type, Qt::MouseButtons buttons)
{
    return type == QEvent::MouseMove && buttons != Qt::NoButton;
}

bool DropOverlay::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        if (!takesMouseEvent(event->type(), static_cast<QMouseEvent *>(event)->buttons())) {
            event->ignore(); // handed on to the button below
            return false;
        }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool DropOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // Keep covering the button when the item changes size.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void DropOverlay::dragEnterEvent(QDragEnterEvent *event)
{
    // Only drags that carry file URLs are offered here; for those the answer is always a copy.
    if (Pasteboard::fileURLs(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void DropOverlay::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = Pasteboard::fileURLs(event->mimeData());
    // The send runs after the drop has completed, so the drag is never held up.
    QTimer::singleShot(0, &Sender::shared(), [urls] { Sender::shared().send(urls); });
    event->setDropAction(Qt::CopyAction);
    if (urls.isEmpty())
        event->ignore();
    else
        event->accept();
}
