#include "Velmora/ui/Segmented.h"

#include "Velmora/look/Look.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/KitGeometry.h"
#include "Velmora/ui/SystemColors.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal trackRadius = 7;
constexpr int trackInset = 2;
constexpr int padX = 10;
constexpr int padY = 4;

} // namespace

VLSegmented::VLSegmented(QWidget *parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("vlSegmented"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(trackInset, trackInset, trackInset, trackInset);
    layout->setSpacing(0);
    m_group->setExclusive(true);
    // Buttons report only the person's clicks and key presses, never a programmatic check.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { emit picked(m_tags.value(id)); });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    vlFollowLook(this);
}

QAbstractButton *VLSegmented::addSegment(const QString &text, const QVariant &tag, const QString &objectName)
{
    auto *segment = new VLSegment(text, this);
    segment->setObjectName(objectName);
    m_group->addButton(segment, int(m_tags.size()));
    m_tags << tag;
    static_cast<QHBoxLayout *>(layout())->addWidget(segment, 1);
    return segment;
}

void VLSegmented::setSegmentText(int index, const QString &text)
{
    if (QAbstractButton *button = segment(index)) {
        button->setText(text);
        button->updateGeometry();
    }
}

void VLSegmented::select(const QVariant &tag)
{
    const int index = int(m_tags.indexOf(tag));
    // An exclusive group keeps one button checked; to show no choice it must let go for a moment.
    m_group->setExclusive(false);
    for (QAbstractButton *button : m_group->buttons())
        button->setChecked(m_group->id(button) == index);
    m_group->setExclusive(true);
}

QVariant VLSegmented::selected() const
{
    return m_group->checkedId() < 0 ? QVariant() : m_tags.value(m_group->checkedId());
}

int VLSegmented::count() const
{
    return int(m_tags.size());
}

QAbstractButton *VLSegmented::segment(int index) const
{
    return m_group->button(index);
}

void VLSegmented::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = VLEnvironment::isDark(this);
    const qreal radius = VLKit::corner(trackRadius, Look::shared().radiusScale());
    const QPainterPath track = VLKit::continuousRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius);
    painter.fillPath(track, VLSystemColor::primary(dark, 0.07));
    painter.strokePath(track, QPen(VLSystemColor::primary(dark, 0.1 + 0.3 * Look::shared().contrast()), 1));
}

VLSegment::VLSegment(const QString &text, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    vlFollowLook(this, [this] { restyle(); });
}

void VLSegment::restyle()
{
    setFont(Look::shared().font(12, QFont::Medium));
}

QSize VLSegment::sizeHint() const
{
    const QFontMetrics metrics(font());
    return { metrics.horizontalAdvance(text()) + 2 * padX, metrics.height() + 2 * padY };
}

QSize VLSegment::minimumSizeHint() const
{
    // Narrow rooms elide the text rather than widen the window.
    const QFontMetrics metrics(font());
    return { metrics.horizontalAdvance(QStringLiteral("…")) + 2 * padX, metrics.height() + 2 * padY };
}

void VLSegment::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    const bool elided = QFontMetrics(font()).horizontalAdvance(text()) > width() - 2 * padX;
    setToolTip(elided ? text() : QString());
}

void VLSegment::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = VLEnvironment::isDark(this);
    const qreal radius = VLKit::corner(trackRadius - trackInset, Look::shared().radiusScale());
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor ink = Look::textColor().resolve(dark);
    if (isChecked()) {
        const QPainterPath chosen = VLKit::continuousRect(area, radius);
        painter.fillPath(chosen.translated(0, 1), QColor(0, 0, 0, dark ? 60 : 24));
        painter.fillPath(chosen, Look::shared().gradient(dark));
        ink = VLSystemColor::white();
    } else if (isDown()) {
        painter.fillPath(
            VLKit::continuousRect(area.adjusted(0.5, 0.5, -0.5, -0.5), radius), VLSystemColor::primary(dark, 0.08));
    }
    painter.setPen(ink);
    QFont f = font();
    if (isChecked())
        f.setWeight(QFont::DemiBold);
    painter.setFont(f);
    const QRect inner = rect().adjusted(padX / 2, 0, -padX / 2, 0);
    painter.drawText(
        inner, Qt::AlignCenter | Qt::TextSingleLine, QFontMetrics(f).elidedText(text(), Qt::ElideRight, inner.width()));
}
