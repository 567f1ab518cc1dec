#include "Velmora/ui/Focus.h"

#include "Velmora/draw/FocusRing.h"
#include "Velmora/look/Look.h"
#include "Velmora/ui/Environment.h"

#include <QAbstractButton>
#include <QApplication>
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

} // namespace

void vlPressOnReturn(QAbstractButton *button)
{
    button->installEventFilter(ReturnPresses::shared());
}

void vlPaintFocus(QPainter &painter, const QWidget *widget, const QRectF &rect, qreal radius)
{
    if (!widget->hasFocus())
        return;
    VLKit::paintFocusRing(painter, rect, radius, Look::accentColor().resolve(VLEnvironment::isDark(widget)));
}
