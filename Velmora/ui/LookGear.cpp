#include "Velmora/ui/LookGear.h"

#include "Velmora/core/ReferenceDate.h"
#include "Velmora/core/Strings.h"
#include "Velmora/draw/Material.h"
#include "Velmora/draw/Shapes.h"
#include "Velmora/look/Look.h"
#include "Velmora/ui/Background.h"
#include "Velmora/ui/Buttons.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Focus.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/LookSettings.h"
#include "Velmora/ui/Skins.h"
#include "Velmora/ui/SymbolIcons.h"
#include "Velmora/ui/SystemColors.h"
#include "platform/SystemLook.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// At most 15 frames a second.
constexpr int frameMs = 1000 / 15;

// How far the tallest wave bar reaches above the square, as a share of its side.
constexpr double waveOvershoot = 0.12;

std::optional<double> g_fixedClock;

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

// The open look panel: a frameless window below the gear. It stays up while the person works in it
// and in any chooser or file dialog it opened (those are its own windows), and closes on a press in
// any other window of the app, on Esc, or when the app goes to the background with none of its
// dialogs up. A pop-up window would close at the first press in such a dialog and take the dialog
// with it.
class LookPopover final : public QWidget
{
public:
    explicit LookPopover(QWidget *gear)
        : QWidget(gear, Qt::Tool | Qt::FramelessWindowHint)
    {
        setObjectName(QStringLiteral("lookPopover"));
        setAttribute(Qt::WA_DeleteOnClose);
        qApp->installEventFilter(this);
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive && !hasDialogUp())
                dismiss();
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()
            && !owns(static_cast<QWidget *>(watched)))
            dismiss();
        return false;
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape) {
            dismiss();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    // Whether a widget lies in this window or in a window opened from it (its dialogs).
    bool owns(const QWidget *widget) const
    {
        for (const QWidget *window = widget->window(); window;
             window = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
            if (window == this)
                return true;
        }
        return false;
    }

    bool hasDialogUp() const
    {
        const auto windows = QApplication::topLevelWidgets();
        return std::any_of(windows.cbegin(), windows.cend(),
            [this](const QWidget *window) { return window != this && window->isVisible() && owns(window); });
    }

    void dismiss()
    {
        if (m_closing)
            return;
        m_closing = true;
        close();
    }

    bool m_closing = false;
};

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
    setFixedSize(whole, whole + 2 * headroom());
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

int VLWorking::headroom() const
{
    // One more pixel for the antialiased edge.
    return m_size > 0 ? int(std::ceil(waveOvershoot * m_size)) + 1 : 0;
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
    if (g_fixedClock)
        return *g_fixedClock;
    // The poses are counted from 2001.
    return VLReferenceDate::seconds(QDateTime::currentDateTimeUtc());
}

void VLWorking::setClockForTesting(std::optional<double> t)
{
    g_fixedClock = t;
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

    // The whole look reaches the panel: its font and font design, its tint (sliders, selections),
    // its control size and its scheme, or the scheme around the gear when the look follows the system.
    vlLook(this, false);
    connect(&Look::shared(), &Look::changed, this, &VLLookPanel::refresh);
    refresh();
}

bool VLLookPanel::canUndo() const
{
    return Look::shared().canUndo();
}

void VLLookPanel::refresh()
{
    m_undo->setVisible(canUndo());
}

VLLookGear::VLLookGear(QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("vlLookGear"));
    setFixedSize(30, 30);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    vlPressOnReturn(this);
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
    auto *popover = new LookPopover(this);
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
    popover->activateWindow();
}

void VLLookGear::paintEvent(QPaintEvent *)
{
    const bool dark = VLEnvironment::isDark(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 0, width(), height());
    QPainterPath disc;
    disc.addEllipse(circle);
    VLMaterial::paint(painter, disc, VLMaterial::Kind::thin, dark);
    if (isDown())
        painter.fillPath(disc, VLSystemColor::primary(dark, 0.08));
    QColor rim = Look::lineColor().resolve(dark);
    rim.setAlphaF(0.5f);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(rim, 1));
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    const QImage glyph = VLSymbolIcons::image(
        QStringLiteral("gearshape.fill"), 14, Look::textColor().resolve(dark), std::nullopt, devicePixelRatioF());
    const QSizeF size = glyph.deviceIndependentSize();
    painter.drawImage(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), glyph);
    vlPaintFocus(painter, this, circle, circle.width() / 2);
}

VLLookGear *vlLookGear(QWidget *view)
{
    auto *gear = new VLLookGear(view);
    new GearPlacer(view, gear);
    gear->show();
    return gear;
}
