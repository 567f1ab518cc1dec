/*
 * Joins checkable buttons into one exclusive choice and maps each to a tag through a shared
 * number: a segment's id in the button group is its index in m_tags. A click travels from the
 * button through the group to picked(), while select() sets the checked states directly and stays
 * silent. The picker paints the track and dividers, and the segments, being its children, paint
 * the chosen plate and the texts over them.
 */
#include "OrlinGlass/SegmentedPicker.h"

#include "OrlinGlass/GlassLook.h"
#include "OrlinGlass/VisualEffect.h"
#include "Velmora/draw/FocusRing.h"
#include "Velmora/draw/Shapes.h"
#include "Velmora/ui/Focus.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// The track's corner radius and its margin around the segments; the plates use the difference, 5,
// so that their corners run parallel to the track's.
constexpr qreal trackRadius = 7;
constexpr int trackInset = 2;

} // namespace

SegmentedPicker::SegmentedPicker(QWidget *parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(trackInset, trackInset, trackInset, trackInset);
    layout->setSpacing(0);
    m_group->setExclusive(true);
    // idClicked reports clicks, not changes of the checked state. Clicking the segment already
    // chosen therefore emits picked() again with the same tag.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { emit picked(m_tags.value(id)); });
    redrawOnGlassChanges(this);
}

QAbstractButton *SegmentedPicker::addSegment(const QString &text, const QVariant &tag, const QString &objectName)
{
    auto *segment = new PickerSegment(text, this);
    segment->setObjectName(objectName);
    // The id is the tag count before the new tag is appended, so the first segment gets 0.
    // Appending first would shift each id one past its tag.
    m_group->addButton(segment, int(m_tags.size()));
    m_tags << tag;
    layout()->addWidget(segment);
    return segment;
}

void SegmentedPicker::setSegmentText(int index, const QString &text)
{
    // An index with no segment yields null and is ignored.
    if (QAbstractButton *button = segment(index)) {
        button->setText(text);
        button->updateGeometry();
    }
}

// An unknown tag has index -1, which matches no id, so all segments end up unchecked. If two
// segments share a tag, the first one is chosen.
void SegmentedPicker::select(const QVariant &tag)
{
    const int index = int(m_tags.indexOf(tag));
    // An exclusive group keeps one button checked; to show no choice it must let go for a moment.
    m_group->setExclusive(false);
    for (QAbstractButton *button : m_group->buttons())
        button->setChecked(m_group->id(button) == index);
    m_group->setExclusive(true);
}

QVariant SegmentedPicker::selected() const
{
    return m_group->checkedId() < 0 ? QVariant() : m_tags.value(m_group->checkedId());
}

int SegmentedPicker::count() const
{
    return int(m_tags.size());
}

QAbstractButton *SegmentedPicker::segment(int index) const
{
    return m_group->button(index);
}

void SegmentedPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = glassScheme() == GlassScheme::dark;
    const QPainterPath track = VLKit::continuousRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), trackRadius);
    painter.fillPath(track, dark ? QColor(255, 255, 255, 28) : QColor(0, 0, 0, 20));
    painter.strokePath(track, QPen(dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 14), 1));
    // A thin divider between two unchosen segments, over the middle of their height, so that
    // neighbouring texts never run together.
    const QList<QAbstractButton *> buttons = m_group->buttons();
    // Smoothing is turned off so that the straight 1-wide dividers fill whole pixels.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(dark ? QColor(255, 255, 255, 56) : QColor(0, 0, 0, 51), 1));
    for (int i = 0; i + 1 < buttons.size(); ++i) {
        if (buttons.at(i)->isChecked() || buttons.at(i + 1)->isChecked())
            continue;
        const QRect g = buttons.at(i)->geometry();
        // A quarter of the height is left free at each end: a segment 28 high has its divider from
        // row 7 to row 20.
        const int inset = g.height() / 4;
        painter.drawLine(g.right(), g.top() + inset, g.right(), g.bottom() - inset);
    }
}

PickerSegment::PickerSegment(const QString &text, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // A click takes the focus too, so the ring never stays on a segment the mouse has left.
    setFocusPolicy(Qt::StrongFocus);
    vlWatchFocus();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PickerSegment::keyPressEvent(QKeyEvent *event)
{
    // Enter on the number pad carries the keypad modifier, so that one is masked out; with another
    // modifier held the key goes to the base class. click() takes the same path as the mouse, so
    // picked() is emitted.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

QSize PickerSegment::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Leaves 14 on each side of the text and 5 above and below: a text 40 wide and 16 high asks
    // for 68 by 26.
    return { metrics.horizontalAdvance(text()) + 28, metrics.height() + 10 };
}

void PickerSegment::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = glassScheme() == GlassScheme::dark;
    if (isChecked()) {
        const QPainterPath chosen
            = VLKit::continuousRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), trackRadius - trackInset);
        // The shadow is the same shape moved down by 1, and must be painted first so that only its
        // lower edge shows under the plate.
        painter.fillPath(chosen.translated(0, 1), QColor(0, 0, 0, dark ? 60 : 18));
        painter.fillPath(chosen, dark ? QColor(0x63, 0x63, 0x66) : Qt::white);
    } else if (isDown()) {
        const QPainterPath pressed
            = VLKit::continuousRect(QRectF(rect()).adjusted(1, 1, -1, -1), trackRadius - trackInset);
        painter.fillPath(pressed, QColor(dark ? 255 : 0, dark ? 255 : 0, dark ? 255 : 0, 20));
    }
    // The Active colours are used whether or not the window is active, so the text does not dim
    // when another window comes forward.
    QColor ink = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    painter.setPen(ink);
    QFont f = font();
    if (isChecked())
        f.setWeight(QFont::Medium);
    painter.setFont(f);
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (vlShowsFocus(this))
        VLKit::paintFocusRing(painter, QRectF(rect()), trackRadius - trackInset, GlassLook::shared().accent());
}
