#include "Velmora/ui/Segmented.h"

#include "Velmora/look/Look.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Focus.h"
#include "Velmora/ui/KitGeometry.h"
#include "Velmora/ui/SystemColors.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr qreal trackRadius = 7;
constexpr int trackInset = 2;
constexpr int padX = 2; // the least room beside a text
constexpr int roomX = 12; // beside a text when there is room
constexpr int padY = 4;

} // namespace

VLSegmented::VLSegmented(QWidget *parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("vlSegmented"));
    m_group->setExclusive(true);
    // Buttons report only the person's clicks and key presses, never a programmatic check.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { emit picked(m_tags.value(id)); });
    // The chosen segment's text is bolder, so the widths are shared out again.
    connect(m_group, &QButtonGroup::idToggled, this, [this] {
        updateGeometry();
        relayout();
    });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    vlFollowLook(this);
}

QAbstractButton *VLSegmented::addSegment(const QString &text, const QVariant &tag, const QString &objectName)
{
    auto *segment = new VLSegment(text, this);
    segment->setObjectName(objectName);
    m_group->addButton(segment, int(m_tags.size()));
    m_tags << tag;
    segment->show();
    updateGeometry();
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
    // A thin divider between two segments that are both unchosen, over the middle of their height,
    // so that neighbouring texts never run together; the chosen segment needs none.
    const QList<QAbstractButton *> buttons = m_group->buttons();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(VLSystemColor::primary(dark, dividerOpacity(Look::shared().contrast())), 1));
    for (int i = 0; i + 1 < buttons.size(); ++i) {
        const QAbstractButton *left = buttons.at(i);
        const QAbstractButton *right = buttons.at(i + 1);
        if (left->isChecked() || right->isChecked())
            continue;
        const QRect g = left->geometry();
        const int inset = g.height() / 4;
        painter.drawLine(g.right(), g.top() + inset, g.right(), g.bottom() - inset);
    }
}

double VLSegmented::dividerOpacity(double contrast)
{
    return 0.2 + 0.3 * contrast;
}

VLSegment::VLSegment(const QString &text, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    vlPressOnReturn(this);
    // The control's height decides the segments' height.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    vlFollowLook(this, [this] { restyle(); });
}

void VLSegment::restyle()
{
    setFont(Look::shared().font(11, QFont::Medium));
}

QSize VLSegment::sizeHint() const
{
    const QFontMetrics metrics(drawFont());
    return { metrics.horizontalAdvance(text()) + roomX, metrics.height() + 2 * padY };
}

QSize VLSegment::minimumSizeHint() const
{
    // A narrow room wraps the text at its spaces rather than widen the window; only a word that
    // alone is too wide is elided.
    const QFontMetrics metrics(drawFont());
    int word = 0;
    for (const QString &w : text().split(u' ', Qt::SkipEmptyParts))
        word = std::max(word, metrics.horizontalAdvance(w));
    return { std::min(word, metrics.horizontalAdvance(QStringLiteral("MMMMMMMM"))) + padX + 1,
        metrics.height() + 2 * padY };
}

int VLSegment::heightFor(int width) const
{
    const QFontMetrics metrics(drawFont());
    const int lines = metrics.horizontalAdvance(text()) <= width - padX ? 1 : 2;
    return lines * metrics.height() + 2 * padY;
}

QFont VLSegment::drawFont() const
{
    QFont f = font();
    if (isChecked())
        f.setWeight(QFont::DemiBold);
    return f;
}

void VLSegment::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    const bool elided = QFontMetrics(drawFont()).horizontalAdvance(text()) > width() - padX;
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
    vlPaintFocus(painter, this, QRectF(rect()), radius);
    painter.setPen(ink);
    const QFont f = drawFont();
    painter.setFont(f);
    const QRect inner = rect().adjusted(padX / 2, 0, -padX / 2, 0);
    const QFontMetrics metrics(f);
    if (metrics.horizontalAdvance(text()) <= inner.width()) {
        painter.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, text());
        return;
    }
    // Two lines at most, each elided when a word alone is too wide.
    QStringList lines;
    QString line;
    for (const QString &word : text().split(u' ', Qt::SkipEmptyParts)) {
        const QString joined = line.isEmpty() ? word : line + u' ' + word;
        if (line.isEmpty() || metrics.horizontalAdvance(joined) <= inner.width()) {
            line = joined;
        } else {
            lines << line;
            line = word;
        }
    }
    lines << line;
    if (lines.size() > 2)
        lines = QStringList { lines.first(), lines.mid(1).join(u' ') };
    for (QString &l : lines)
        l = metrics.elidedText(l, Qt::ElideRight, inner.width());
    painter.drawText(inner, Qt::AlignCenter, lines.join(u'\n'));
}

QSize VLSegmented::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (QAbstractButton *button : m_group->buttons()) {
        width += button->sizeHint().width();
        height = std::max(height, button->sizeHint().height());
    }
    return { width + 2 * trackInset, std::max(m_height, height + 2 * trackInset) };
}

QSize VLSegmented::minimumSizeHint() const
{
    int width = 0;
    for (QAbstractButton *button : m_group->buttons())
        width += button->minimumSizeHint().width();
    return { width + 2 * trackInset, sizeHint().height() };
}

void VLSegmented::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void VLSegmented::relayout()
{
    // Each segment gets the width of its text when there is room; short of that, each keeps
    // its longest word and the rest is shared by what the texts still need, so the longer
    // texts wrap onto a second line.
    const QList<QAbstractButton *> buttons = m_group->buttons();
    if (buttons.isEmpty())
        return;
    const int room = width() - 2 * trackInset;
    QList<int> widths;
    int hints = 0;
    int mins = 0;
    for (QAbstractButton *button : buttons) {
        hints += button->sizeHint().width();
        mins += button->minimumSizeHint().width();
    }
    for (QAbstractButton *button : buttons) {
        const int hint = button->sizeHint().width();
        const int least = button->minimumSizeHint().width();
        if (hints <= room)
            widths << hint + (room - hints) / int(buttons.size());
        else if (mins <= room && hints > mins)
            widths << least + int(qint64(room - mins) * (hint - least) / (hints - mins));
        else
            widths << room / int(buttons.size());
    }
    int tallest = 0;
    for (int i = 0; i < buttons.size(); ++i)
        tallest = std::max(tallest, static_cast<VLSegment *>(buttons.at(i))->heightFor(widths.at(i)));
    int x = trackInset;
    for (int i = 0; i < buttons.size(); ++i) {
        // The last segment takes what rounding left over.
        const int w = i + 1 == buttons.size() ? width() - trackInset - x : widths.at(i);
        buttons.at(i)->setGeometry(x, trackInset, w, tallest);
        x += w;
    }
    const int wanted = tallest + 2 * trackInset;
    if (wanted != m_height) {
        m_height = wanted;
        updateGeometry();
    }
}
