#include "Velmora/lab/views/DimmingButton.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionButton>
#include <QStylePainter>

VLDimmingButton::VLDimmingButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
    keepLabelColour();
}

void VLDimmingButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        keepLabelColour();
}

void VLDimmingButton::keepLabelColour()
{
    QPalette p = palette();
    bool changed = false;
    for (const QPalette::ColorRole role : { QPalette::ButtonText, QPalette::WindowText, QPalette::Text }) {
        const QColor enabled = p.color(QPalette::Active, role);
        if (p.color(QPalette::Disabled, role) != enabled) {
            p.setColor(QPalette::Disabled, role, enabled);
            changed = true;
        }
    }
    // Only a real change is set, so the change this makes brings no further one.
    if (changed)
        setPalette(p);
}

void VLDimmingButton::paintEvent(QPaintEvent *event)
{
    if (isEnabled()) {
        QPushButton::paintEvent(event);
        return;
    }
    // The style sets its own opacity as it draws, so it draws on a layer that is laid on dimmed.
    const qreal ratio = devicePixelRatioF();
    QPixmap layer(size() * ratio);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QStylePainter painter(&layer, this);
        QStyleOptionButton option;
        initStyleOption(&option);
        painter.drawControl(QStyle::CE_PushButton, option);
    }
    QPainter painter(this);
    painter.setOpacity(disabledOpacity);
    painter.drawPixmap(0, 0, layer);
}
