#include "Velmora/ui/Focus.h"

#include "Velmora/draw/FocusRing.h"
#include "Velmora/look/Look.h"
#include "Velmora/ui/Environment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace {

class ReturnPresses final : public QObject
{
public:
    using QObject::QObject;

    static ReturnPresses *shared()
    {
        static QPointer<ReturnPresses> filter;
        if (!filter)
            filter = new ReturnPresses(qApp);
        return filter;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto *button = static_cast<QAbstractButton *>(watched);
        if (!button->isEnabled())
            return false;
        button->click();
        return true;
    }
};

constexpr const char *reasonProperty = "vlFocusReason";

// Notes on each widget why it last took the focus. A window that opens hands its first control the
// focus on its own; that control waits for the keyboard before it shows its ring.
class FocusReasons final : public QObject
{
public:
    using QObject::QObject;

    static void watch()
    {
        static QPointer<FocusReasons> filter;
        if (!filter) {
            filter = new FocusReasons(qApp);
            qApp->installEventFilter(filter);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType())
            return false;
        if (event->type() == QEvent::FocusOut) {
            m_left = static_cast<QWidget *>(watched);
            return false;
        }
        if (event->type() != QEvent::FocusIn)
            return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // A control that is disabled or hidden while it holds the focus passes it on as Tab would;
        // the next one takes the focus as the keyboard or the mouse had given it to the first.
        auto *widget = static_cast<QWidget *>(watched);
        if (reason == Qt::TabFocusReason && m_left && m_left != widget && m_left->window() == widget->window()
            && (!m_left->isEnabled() || !m_left->isVisible())) {
            const QVariant passed = m_left->property(reasonProperty);
            if (passed.isValid()) {
                m_left = nullptr;
                watched->setProperty(reasonProperty, passed);
                return false;
            }
        }
        m_left = nullptr;
        // Focus that comes back as the window is reactivated or a popup closes keeps the reason
        // it was first given, so a ringed control is ringed again and a clicked one is not.
        const bool returns = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
        if (!returns || !watched->property(reasonProperty).isValid())
            watched->setProperty(reasonProperty, int(reason));
        return false;
    }

private:
    QPointer<QWidget> m_left;
};

// Paints the ring after the widget has painted itself.
class RingAfterPaint final : public QObject
{
public:
    RingAfterPaint(QWidget *widget, qreal radius)
        : QObject(widget)
        , m_radius(radius)
    { }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_painting)
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        m_painting = true;
        QCoreApplication::sendEvent(widget, event); // the widget's own painting, through us again
        m_painting = false;
        if (vlShowsFocus(widget)) {
            QPainter painter(widget);
            painter.setRenderHint(QPainter::Antialiasing);
            vlPaintFocus(painter, widget, QRectF(widget->rect()), std::min(m_radius, widget->height() / 2.0));
        }
        return true;
    }

private:
    qreal m_radius;
    bool m_painting = false;
};

} // namespace

void vlWatchFocus()
{
    FocusReasons::watch();
}

bool vlShowsFocus(const QWidget *widget)
{
    if (!widget->hasFocus())
        return false;
    const QVariant reason = widget->property(reasonProperty);
    return !reason.isValid()
        || (reason.toInt() != int(Qt::ActiveWindowFocusReason) && reason.toInt() != int(Qt::MouseFocusReason));
}

void vlRingOnFocus(QWidget *widget, qreal radius)
{
    FocusReasons::watch();
    widget->installEventFilter(new RingAfterPaint(widget, radius));
}

void vlPressOnReturn(QAbstractButton *button)
{
    FocusReasons::watch();
    button->installEventFilter(ReturnPresses::shared());
}

void vlPaintFocus(QPainter &painter, const QWidget *widget, const QRectF &rect, qreal radius)
{
    if (!vlShowsFocus(widget))
        return;
    VLKit::paintFocusRing(painter, rect, radius, Look::accentColor().resolve(VLEnvironment::isDark(widget)));
}
