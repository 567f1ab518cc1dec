#include "Velmora/ui/LookGear.h"

#include "Velmora/core/Strings.h"
#include "Velmora/draw/Shapes.h"
#include "Velmora/look/Look.h"
#include "Velmora/ui/Background.h"
#include "Velmora/ui/Buttons.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/LookSettings.h"
#include "Velmora/ui/SymbolIcons.h"
#include "platform/SystemLook.h"

#include <QDateTime>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace {

// Seconds from 1970 to 1 January 2001 (UTC), the epoch the poses are counted from.
constexpr double referenceEpoch = 978307200.0;

// At most 15 frames a second.
constexpr int frameMs = 1000 / 15;

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

void disc(QPainter &p, double x, double y, double r, const QColor &color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(x - r, y - r, 2 * r, 2 * r));
}

// Keeps a gear 10 points inside the top trailing corner of the view it lies over.
class GearPlacer final : public QObject
{
public:
    GearPlacer(QWidget *view, VLLookGear *gear)
        : QObject(gear)
        , m_gear(gear)
    {
        view->installEventFilter(this);
        place(view);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange)
            place(static_cast<QWidget *>(watched));
        return false;
    }

private:
    void place(QWidget *view)
    {
        const int inset = 10;
        const int x = view->isRightToLeft() ? inset : view->width() - inset - m_gear->width();
        m_gear->move(x, inset);
        m_gear->raise();
    }

    VLLookGear *m_gear;
};

constexpr QSize popoverSize(400, 620);

} // namespace

VLWorking::VLWorking(const std::optional<QString> &kind, qreal size, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_size(size)
    , m_frames(new QTimer(this))
{
    setObjectName(QStringLiteral("vlWorking"));
    setAttribute(Qt::WA_TranslucentBackground);
    const int whole = int(std::ceil(std::max<qreal>(0, size)));
    setFixedSize(whole, whole);
    setAccessibleName(VL::t(QStringLiteral("look.working")));
    m_frames->setInterval(frameMs);
    connect(m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(&SystemLookSource::shared(), &SystemLookSource::changed, this, &VLWorking::follow);
    // A change of the look's style (or its accent) redraws every indicator that follows it.
    vlFollowLook(this);
    follow();
}

QString VLWorking::style() const
{
    return m_kind ? *m_kind : Look::shared().working();
}

bool VLWorking::isAnimating() const
{
    return m_frames->isActive();
}

QSize VLWorking::sizeHint() const
{
    return size();
}

double VLWorking::now()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - referenceEpoch;
}

void VLWorking::follow()
{
    if (SystemLookSource::shared().reduceMotion()) {
        if (!m_still)
            m_still = now();
        m_frames->stop();
    } else {
        m_still.reset();
        if (isVisible())
            m_frames->start();
    }
    update();
}

void VLWorking::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_still)
        m_frames->start();
}

void VLWorking::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_frames->stop();
}

void VLWorking::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.translate((width() - m_size) / 2, (height() - m_size) / 2);
    const QColor color = Look::accentColor().resolve(VLEnvironment::isDark(this));
    draw(style(), m_still.value_or(now()), painter, QSizeF(m_size, m_size), color);
}

void VLWorking::draw(const QString &kind, double t, QPainter &p, const QSizeF &size, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width();
    const double cx = w / 2;
    const double cy = size.height() / 2;

    if (kind == QLatin1String("arc")) {
        // Angles grow clockwise on screen here; Qt counts degrees the other way round, and loses
        // the angle when it is as large as the seconds since 2001 make it, so it is taken modulo
        // a turn first.
        const double r = 0.38 * w;
        const QRectF box(cx - r, cy - r, 2 * r, 2 * r);
        const double start = -qRadiansToDegrees(std::fmod(5 * t, 2 * M_PI));
        QPainterPath arc;
        arc.arcMoveTo(box, start);
        arc.arcTo(box, start, -qRadiansToDegrees(4.4));
        QPen pen(color, 0.13 * w, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(arc);
    } else if (kind == QLatin1String("orbit")) {
        // The ring keeps a 1-point line at every size.
        p.setPen(QPen(withOpacity(color, 0.25), 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(0.12 * w, 0.12 * w, 0.76 * w, 0.76 * w));
        disc(p, cx, cy, 0.13 * w, color);
        disc(p, cx + 0.38 * w * std::cos(4 * t), cy + 0.38 * w * std::sin(4 * t), 0.09 * w, color);
    } else if (kind == QLatin1String("pulse")) {
        const double phase = std::fmod(t, 1.6) / 1.6;
        disc(p, cx, cy, w * (0.12 + 0.38 * phase), withOpacity(color, 0.45 * (1 - phase)));
        disc(p, cx, cy, w * (0.17 + 0.05 * std::sin(4 * t)), color);
    } else if (kind == QLatin1String("wave")) {
        static constexpr std::array<double, 4> xs { 0.16, 0.386, 0.612, 0.838 };
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (int k = 0; k < 4; ++k) {
            const double h = w * (0.3 + 0.32 * (0.5 + 0.5 * std::sin(6 * t - 0.9 * k)));
            const QRectF bar(w * xs[k] - 0.06 * w, cy - h, 0.12 * w, 1.5 * h);
            p.drawPath(VLKit::continuousRect(bar, 0.06 * w));
        }
    } else if (kind == QLatin1String("bounce")) {
        static constexpr std::array<double, 3> xs { 0.2, 0.5, 0.8 };
        for (int k = 0; k < 3; ++k)
            disc(p, xs[k] * w, cy + 0.14 * w - 0.26 * w * std::abs(std::sin(4 * t - 0.7 * k)), 0.11 * w, color);
    } else {
        for (int k = 0; k < 4; ++k) {
            const double a = 3.2 * t + k * M_PI / 2;
            disc(p, cx + 0.32 * w * std::cos(a), cy + 0.32 * w * std::sin(a), 0.13 * w,
                withOpacity(color, 1 - 0.22 * k));
        }
    }
    p.restore();
}

VLLookPanel::VLLookPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("vlLookPanel"));
    // The look's background fills the panel under its content.
    auto *stack = new QStackedLayout(this);
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(14, 14, 14, 14);
    m_title = new VLLabel(VL::t(QStringLiteral("look.title.panel")));
    m_title->setObjectName(QStringLiteral("lookPanelTitle"));
    m_title->setLookFont(15, QFont::Bold);
    m_title->setInk(Look::textColor());
    header->addWidget(m_title);
    header->addStretch(1);
    m_undo = new QPushButton(VL::t(QStringLiteral("look.undo")));
    m_undo->setObjectName(QStringLiteral("lookUndo"));
    VLSecondaryButtonStyle::apply(m_undo);
    connect(m_undo, &QPushButton::clicked, this, [] { Look::shared().undo(); });
    header->addWidget(m_undo);
    column->addLayout(header);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("lookPanelScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto *inner = new QWidget;
    auto *padding = new QVBoxLayout(inner);
    padding->setContentsMargins(14, 0, 14, 14);
    m_settings = new VLLookSettings(true, true, QStringLiteral("themes"));
    padding->addWidget(m_settings);
    scroll->setWidget(inner);
    // The scroll area would fill its content with the window colour; the look shows through.
    inner->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    stack->addWidget(new VLBackground);
    stack->addWidget(content);
    stack->setCurrentWidget(content);

    connect(&Look::shared(), &Look::changed, this, &VLLookPanel::refresh);
    refresh();
}

bool VLLookPanel::canUndo() const
{
    return Look::shared().canUndo();
}

void VLLookPanel::refresh()
{
    // The panel is drawn in the look's own theme, or the system's when the look follows it.
    VLEnvironment::setColorScheme(this, Look::shared().colorScheme());
    m_undo->setVisible(canUndo());
}

VLLookGear::VLLookGear(QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("vlLookGear"));
    setFixedSize(30, 30);
    setCursor(Qt::PointingHandCursor);
    setToolTip(VL::t(QStringLiteral("look.gear")));
    setAccessibleName(VL::t(QStringLiteral("look.gear")));
    connect(this, &QAbstractButton::clicked, this, &VLLookGear::open);
    vlFollowLook(this);
}

QSize VLLookGear::sizeHint() const
{
    return { 30, 30 };
}

void VLLookGear::open()
{
    // The whole look as it is now becomes the point to go back to.
    Look::shared().markUndo();
    if (m_popover)
        m_popover->close();
    auto *popover = new QWidget(this, Qt::Popup | Qt::FramelessWindowHint);
    popover->setObjectName(QStringLiteral("lookPopover"));
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFixedSize(popoverSize);
    auto *layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new VLLookPanel);
    // Below the gear, centred on it, kept on the gear's screen.
    QPoint at = mapToGlobal(QPoint(width() / 2 - popoverSize.width() / 2, height() + 4));
    if (const QScreen *screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - popoverSize.width())));
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - popoverSize.height())));
    }
    popover->move(at);
    m_popover = popover;
    popover->show();
}

void VLLookGear::paintEvent(QPaintEvent *)
{
    const bool dark = VLEnvironment::isDark(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 0, width(), height());
    // A thin veil of the look's raised colour stands in for the ultra-thin material.
    QColor material = Look::raisedColor().resolve(dark);
    material.setAlphaF(isDown() ? 0.85f : 0.6f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(material);
    painter.drawEllipse(circle);
    QColor rim = Look::lineColor().resolve(dark);
    rim.setAlphaF(0.5f);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(rim, 1));
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    const QImage glyph = VLSymbolIcons::image(
        QStringLiteral("gearshape.fill"), 14, Look::textColor().resolve(dark), std::nullopt, devicePixelRatioF());
    const QSizeF size = glyph.deviceIndependentSize();
    painter.drawImage(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), glyph);
}

VLLookGear *vlLookGear(QWidget *view)
{
    auto *gear = new VLLookGear(view);
    new GearPlacer(view, gear);
    gear->show();
    return gear;
}
