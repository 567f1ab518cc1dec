#include "Velmora/ui/Focus.h"

#include "Velmora/draw/FocusRing.h"
#include "Velmora/look/Look.h"
#include "Velmora/ui/Environment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>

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
        if (event->type() == QEvent::FocusIn && watched->isWidgetType())
            watched->setProperty(reasonProperty, int(static_cast<QFocusEvent *>(event)->reason()));
        return false;
    }
};

} // namespace

void vlPressOnReturn(QAbstractButton *button)
{
    FocusReasons::watch();
    button->installEventFilter(ReturnPresses::shared());
}

void vlPaintFocus(QPainter &painter, const QWidget *widget, const QRectF &rect, qreal radius)
{
    if (!widget->hasFocus())
        return;
    const QVariant reason = widget->property(reasonProperty);
    if (reason.isValid() && reason.toInt() == int(Qt::ActiveWindowFocusReason))
        return;
    VLKit::paintFocusRing(painter, rect, radius, Look::accentColor().resolve(VLEnvironment::isDark(widget)));
}
