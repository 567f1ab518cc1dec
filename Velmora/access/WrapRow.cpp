#include "Velmora/access/WrapRow.h"

#include <QWidget>

#include <cmath>
#include <limits>

VLWrapRow::VLWrapRow(qreal spacing, QWidget *parent)
    : QLayout(parent)
    , m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

VLWrapRow::~VLWrapRow()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

QSizeF VLWrapRow::sizeThatFits(std::optional<qreal> width, const QList<QSizeF> &sizes, qreal spacing)
{
    const qreal limit = width ? *width : std::numeric_limits<qreal>::infinity();
    qreal x = 0;
    qreal lineHeight = 0;
    qreal finished = 0;
    qreal widest = 0;
    for (const QSizeF &size : sizes) {
        if (x > 0 && x + size.width() > limit) {
            finished += lineHeight + spacing;
            x = 0;
            lineHeight = 0;
        }
        x += size.width() + spacing;
        widest = std::max(widest, x - spacing);
        lineHeight = std::max(lineHeight, size.height());
    }
    return { width ? *width : widest, finished + lineHeight };
}

QList<QRectF> VLWrapRow::place(const QRectF &bounds, const QList<QSizeF> &sizes, qreal spacing)
{
    QList<QRectF> frames;
    qreal x = bounds.left();
    qreal y = bounds.top();
    qreal lineHeight = 0;
    for (const QSizeF &size : sizes) {
        if (x > bounds.left() && x + size.width() > bounds.right()) {
            x = bounds.left();
            y += lineHeight + spacing;
            lineHeight = 0;
        }
        frames << QRectF(QPointF(x, y), size);
        lineHeight = std::max(lineHeight, size.height());
        x += size.width() + spacing;
    }
    return frames;
}

void VLWrapRow::addItem(QLayoutItem *item)
{
    m_items << item;
    invalidate();
}

int VLWrapRow::count() const
{
    return int(m_items.size());
}

QLayoutItem *VLWrapRow::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *VLWrapRow::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations VLWrapRow::expandingDirections() const
{
    return {};
}

bool VLWrapRow::hasHeightForWidth() const
{
    return true;
}

QList<QLayoutItem *> VLWrapRow::shown() const
{
    QList<QLayoutItem *> items;
    for (QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            items << item;
    }
    return items;
}

QList<QSizeF> VLWrapRow::idealSizes(const QList<QLayoutItem *> &items)
{
    QList<QSizeF> sizes;
    for (const QLayoutItem *item : items)
        sizes << QSizeF(item->sizeHint());
    return sizes;
}

QSize VLWrapRow::withMargins(const QSizeF &size) const
{
    const QMargins m = contentsMargins();
    return { int(std::ceil(size.width())) + m.left() + m.right(),
        int(std::ceil(size.height())) + m.top() + m.bottom() };
}

int VLWrapRow::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const qreal inner = width - m.left() - m.right();
    return withMargins(sizeThatFits(inner, idealSizes(shown()), m_spacing)).height();
}

QSize VLWrapRow::sizeHint() const
{
    return withMargins(sizeThatFits(std::nullopt, idealSizes(shown()), m_spacing));
}

QSize VLWrapRow::minimumSize() const
{
    // The widest widget on a line of its own; the height follows the width given.
    QSizeF widest;
    for (const QSizeF &size : idealSizes(shown()))
        widest = widest.expandedTo(size);
    return withMargins(widest);
}

void VLWrapRow::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QList<QLayoutItem *> items = shown();
    const QList<QRectF> frames = place(QRectF(contentsRect()), idealSizes(items), m_spacing);
    for (qsizetype i = 0; i < items.size(); ++i)
        items.at(i)->setGeometry(frames.at(i).toRect());
}
