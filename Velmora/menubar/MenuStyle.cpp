#include "Velmora/menubar/MenuStyle.h"
#include "Velmora/ui/Field.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>

namespace {

class Style final : public QProxyStyle
{
public:
    static Style *shared()
    {
        // Without a base style the proxy draws with the application's style of the moment.
        static auto *made = new Style;
        return made;
    }

    void drawPrimitive(
        PrimitiveElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const override
    {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element != PE_IndicatorCheckBox || !qobject_cast<const QMenu *>(widget))
            return;
        // The menu is filled with the palette's base colour: the rim is the kit's field edge for
        // that background's scheme, laid over the rim the platform drew.
        const bool dark = option->palette.color(QPalette::Base).lightnessF() < 0.5;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(VLField::edge(dark), 1));
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
};

} // namespace

namespace VLMenuStyle {

void apply(QMenu *menu)
{
    if (!menu || menu->style() == Style::shared())
        return;
    menu->setStyle(Style::shared());
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        for (QAction *action : menu->actions())
            apply(action->menu());
    });
}

} // namespace VLMenuStyle
