/*
 * Shows a session's state as a card. build() makes the widgets once, and refresh() then writes the
 * state into them after new inputs, a change of look, a timer tick, a snooze or a fold. Each
 * refresh takes the time once, works out the stall from it and picks one colour, then hands these
 * to the header, the bar, the rows and the activity line, so the parts agree with each other.
 * Steps and log are rebuilt from the state, not edited, while button clicks leave the panel
 * through the callbacks.
 */
#include "Velmora/steps/views/StepsPanel.h"

#include "Velmora/core/Strings.h"
#include "Velmora/draw/Material.h"
#include "Velmora/draw/Shapes.h"
#include "Velmora/look/Look.h"
#include "Velmora/look/PaletteBox.h"
#include "Velmora/steps/views/PulseDot.h"
#include "Velmora/steps/views/StepIcon.h"
#include "Velmora/steps/views/StepsBar.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/SymbolIcons.h"
#include "Velmora/ui/SystemColors.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

bool finished(const QString &phase)
{
    // In these phases now() stands at the recorded end, the tick slows to once an hour, the bar is
    // full and the activity line is hidden. A new final phase must be added here and in
    // VLStepsState::running() alike.
    return phase == u"done" || phase == u"error" || phase == u"stopped";
}

QFont lookFont(double size, QFont::Weight weight = QFont::Normal, Look::FontDesign design = Look::FontDesign::Default)
{
    return Look::shared().font(size, weight, design);
}

VLLabel *plainLabel(const QString &name, QWidget *parent)
{
    auto *label = new VLLabel({}, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The platform's secondary label colour, which rows use for times beside the look's own inks.
QColor secondaryLabel(bool dark)
{
    return VLSystemColor::primary(dark, dark ? 0.55 : 0.5);
}

// A one-line text cut to its width where its mode says: the tail of the headline, the middle of
// the activity.
class CutLabel final : public VLLabel
{
public:
    CutLabel(const QString &name, Qt::TextElideMode mode, QWidget *parent)
        : VLLabel({}, parent)
        , m_mode(mode)
    {
        setObjectName(name);
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    void setFull(const QString &text)
    {
        // text() holds only the cut version, so the whole text is kept apart and the size hint is
        // measured from it. Measured from the cut text, the hint would shrink with the label and
        // the layout would have no reason to widen it again.
        m_full = text;
        setToolTip({});
        recut();
        updateGeometry();
    }
    QString full() const { return m_full; }
    QSize sizeHint() const override { return { fontMetrics().horizontalAdvance(m_full) + 2, fontMetrics().height() }; }
    QSize minimumSizeHint() const override
    {
        // Room for three ellipses lets the layout squeeze a long text instead of widening the
        // whole panel.
        return { fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, fontMetrics().height() };
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        VLLabel::resizeEvent(event);
        recut();
    }
    void changeEvent(QEvent *event) override
    {
        VLLabel::changeEvent(event);
        // A new font changes the width of the same text, so the old cut no longer fits even though
        // the label kept its size.
        if (event->type() == QEvent::FontChange)
            recut();
    }

private:
    void recut()
    {
        // Cuts from the full text each time, so a label that grows gets its letters back. Setting
        // the text only when it differs spares needless work, as this runs at each resize.
        const QString shown = fontMetrics().elidedText(m_full, m_mode, std::max(0, width()));
        if (shown != text())
            setText(shown);
    }
    QString m_full;
    Qt::TextElideMode m_mode;
};

// The header's one line: the headline in semibold, then the counter in the dim colour, cut at
// the tail as one text when the line is too long.
class HeadLine final : public QWidget
{
public:
    explicit HeadLine(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("headline"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    void set(const QString &head, const QString &counter)
    {
        m_head = head;
        m_counter = counter;
        updateGeometry();
        update();
    }
    QString head() const { return m_head; }
    QString counter() const { return m_counter; }
    QFont headFont() const { return lookFont(13, QFont::DemiBold); }
    QFont counterFont() const { return lookFont(13); }
    QSize sizeHint() const override
    {
        const QFontMetrics h(headFont());
        // The two parts are measured in their own fonts, as semibold letters are wider than
        // regular ones; the taller font sets the height.
        return { h.horizontalAdvance(m_head) + QFontMetrics(counterFont()).horizontalAdvance(m_counter) + 2,
            std::max(h.height(), QFontMetrics(counterFont()).height()) };
    }
    QSize minimumSizeHint() const override
    {
        return { QFontMetrics(headFont()).horizontalAdvance(QStringLiteral("W…")), sizeHint().height() };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const bool dark = VLEnvironment::isDark(this);
        const QFontMetrics h(headFont());
        const QFontMetrics c(counterFont());
        // Centres the taller font's line and puts both fonts on one baseline. With a height of 20,
        // a line height of 16 and an ascent of 12 the baseline lies at 2 + 12 = 14.
        const int base = (height() - std::max(h.height(), c.height())) / 2 + std::max(h.ascent(), c.ascent());
        const int headWidth = h.horizontalAdvance(m_head);
        p.setFont(headFont());
        p.setPen(VLSystemColor::label(dark));
        // A headline that does not fit by itself takes the whole width and the counter is left
        // out. Otherwise the counter gets what remains: on 100 points, a headline of 80 leaves 20
        // to cut it to.
        if (headWidth > width()) {
            p.drawText(0, base, h.elidedText(m_head, Qt::ElideRight, width()));
            return;
        }
        p.drawText(0, base, m_head);
        if (m_counter.isEmpty())
            return;
        p.setFont(counterFont());
        p.setPen(vlDim().resolve(dark));
        // No gap is added here, because refresh() puts two spaces at the front of the counter.
        p.drawText(headWidth, base, c.elidedText(m_counter, Qt::ElideRight, width() - headWidth));
    }

private:
    QString m_head;
    QString m_counter;
};

// A borderless button of text or a symbol that draws keyboard focus as a ring.
class PlainButton final : public QAbstractButton
{
public:
    PlainButton(const QString &name, QWidget *parent)
        : QAbstractButton(parent)
    {
        setObjectName(name);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    void setSymbol(const QString &symbol)
    {
        m_symbol = symbol;
        updateGeometry();
        update();
    }
    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override
    {
        const QFontMetrics m(font());
        // A symbol takes precedence over text, here and in paintEvent(). Its box follows the
        // font's height, so refresh() sizes it by setting the font; the 6 extra points of the text
        // form are the 3 on each side in painting.
        if (!m_symbol.isEmpty())
            return { m.height() + 6, m.height() + 4 };
        return { m.horizontalAdvance(text()) + 6, m.height() + 4 };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = VLEnvironment::isDark(this);
        const QColor ink = VLInk(VLInkLevel::secondary).resolve(dark).value_or(VLSystemColor::label(dark));
        if (!m_symbol.isEmpty()) {
            // pixelSize() is -1 for a font set in points, and the point size is used then.
            const qreal size = font().pixelSize() > 0 ? font().pixelSize() : font().pointSizeF();
            const QImage glyph
                = VLSymbolIcons::image(m_symbol, size, ink, {}, devicePixelRatioF(), VLSymbolIcons::Theme::knownOnly);
            // The image has device pixels, so its size is taken in logical points; otherwise the
            // symbol would be drawn twice as large on a display with a scale of 2.
            const QSizeF s = glyph.deviceIndependentSize();
            p.drawImage(QRectF(QRectF(rect()).center() - QPointF(s.width() / 2, s.height() / 2), s), glyph);
        } else {
            p.setFont(font());
            p.setPen(ink);
            p.drawText(rect().adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
        }
        if (hasFocus()) {
            const QColor ring = palette().color(QPalette::Highlight);
            p.setPen(QPen(ring, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
        }
    }

private:
    QString m_symbol;
};

// A banner button: small, tinted with the host's accent; the prominent one filled with it.
class BannerButton final : public QPushButton
{
public:
    BannerButton(const QString &name, const QString &text, bool prominent, QWidget *parent)
        : QPushButton(text, parent)
        , m_prominent(prominent)
    {
        setObjectName(name);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    void setTint(const QColor &tint)
    {
        m_tint = tint;
        update();
    }
    bool prominent() const { return m_prominent; }
    QSize sizeHint() const override
    {
        const QFontMetrics m(font());
        return { m.horizontalAdvance(text()) + 16, m.height() + 8 };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = VLEnvironment::isDark(this);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        const QPainterPath shape = VLKit::continuousRect(r, 6);
        QColor fill = m_tint;
        // Being pressed shows only in the opacity of the fill: a prominent button goes down from 1
        // to 0.75, a plain one up from 0.16 to 0.3.
        if (m_prominent) {
            fill.setAlphaF(isDown() ? 0.75f : 1.f);
        } else {
            fill.setAlphaF(isDown() ? 0.3f : 0.16f);
        }
        p.fillPath(shape, fill);
        if (hasFocus()) {
            // A ring in the tint would vanish on a prominent button, which is filled with that
            // tint, so it takes the primary colour there.
            p.setPen(QPen(m_prominent ? VLSystemColor::primary(dark) : m_tint, 2));
            p.drawPath(VLKit::continuousRect(r.adjusted(1, 1, -1, -1), 5));
        }
        p.setFont(font());
        p.setPen(m_prominent ? QColor(Qt::white) : (dark ? m_tint.lighter(135) : m_tint.darker(125)));
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_prominent;
    QColor m_tint;
};

} // namespace

// One step of the window: its icon, its title with the detail under it, and its duration.
class VLStepsPanel::Row final : public QWidget
{
public:
    explicit Row(QWidget *parent)
        : QWidget(parent)
    {
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(9);
        // The icon's column puts its centre 4 points above the title's first baseline; set() moves
        // the icon or the texts down, whichever is higher.
        m_iconColumn = new QVBoxLayout;
        m_iconColumn->setSpacing(0);
        m_icon = new VLStepIcon(QStringLiteral("wait"), Qt::gray, this);
        m_icon->setObjectName(QStringLiteral("icon"));
        m_iconColumn->addWidget(m_icon);
        m_iconColumn->addStretch(1);
        line->addLayout(m_iconColumn);
        auto *texts = new QVBoxLayout;
        m_texts = texts;
        texts->setSpacing(1);
        texts->setContentsMargins(0, 0, 0, 0);
        m_title = plainLabel(QStringLiteral("title"), this);
        m_title->setWordWrap(true);
        m_detail = plainLabel(QStringLiteral("detail"), this);
        m_detail->setWordWrap(true);
        m_detail->setMaxLines(2);
        m_detail->setInk(VLInk(VLInkLevel::secondary));
        m_skip = plainLabel(QStringLiteral("skipNote"), this);
        m_skip->setInk(VLInk(VLInkLevel::secondary));
        texts->addWidget(m_title);
        texts->addWidget(m_detail);
        texts->addWidget(m_skip);
        line->addLayout(texts, 1);
        line->addSpacing(4);
        m_duration = plainLabel(QStringLiteral("duration"), this);
        line->addWidget(m_duration, 0, Qt::AlignTop);
        // One effect fades the whole row, so icon and texts dim together; set() chooses how much.
        m_opacity = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(m_opacity);
    }

    void set(const VLStep &step, double now, const QColor &color)
    {
        // Rows are reused for other steps, so everything that depends on the step is written again
        // here, the object name included. Whatever a call left unset would keep showing the step
        // that stood in this row before.
        setObjectName(QStringLiteral("step:") + step.id);
        const bool running = step.status == u"now";
        const bool skip = step.status == u"skip";
        m_icon->set(step.status, color);
        QFont title = lookFont(13, running ? QFont::DemiBold : QFont::Normal);
        // The strike-out belongs to the title's font and is set both ways, so a row that showed a
        // skipped step loses the line with the next one.
        title.setStrikeOut(skip);
        m_title->setFont(title);
        m_title->setText(step.title);
        m_detail->setFont(lookFont(11.5));
        m_detail->setText(step.detail);
        m_detail->setVisible(!step.detail.isEmpty());
        m_skip->setFont(lookFont(11.5));
        m_skip->setText(VL::t(QStringLiteral("не понадобилось")));
        m_skip->setVisible(skip);

        QString duration;
        // A running step counts up to `now`. A finished or failed one needs both times in the
        // right order, so equal, reversed or missing times leave the duration empty, as do waiting
        // and skipped steps.
        if (running && step.start)
            duration = VLSteps::fmtDur(now - *step.start);
        else if ((step.status == u"done" || step.status == u"error") && step.start && step.end
            && *step.start < *step.end)
            duration = VLSteps::fmtDur(*step.end - *step.start);
        // The icon's centre (8 points down its 16) lies 4 points above the title's first baseline.
        const int ascent = QFontMetrics(title).ascent();
        // At most one of the two offsets is above zero. An ascent of 13 gives the icon 1 and the
        // texts 0; an ascent of 10 gives the icon 0 and the texts 2. Without the lower limit of 0,
        // a margin would go negative and pull the part out of the row.
        const int iconTop = std::max(0, ascent - 4 - 8);
        const int textTop = std::max(0, 4 + 8 - ascent);
        m_iconColumn->setContentsMargins(0, iconTop, 0, 0);
        m_texts->setContentsMargins(0, textTop, 0, 0);
        // Must come before the margin below, which measures this font. With a title ascent of 13,
        // a duration ascent of 11 and no text offset, the duration moves down by 2.
        m_duration->setFont(lookFont(11.5, running ? QFont::DemiBold : QFont::Normal));
        // On the title's first baseline.
        m_duration->setContentsMargins(0, textTop + ascent - QFontMetrics(m_duration->font()).ascent(), 0, 0);
        m_duration->setText(duration);
        // The running step's time takes the colour of its icon in light and dark alike, while the
        // other times are resolved for the theme when the label asks.
        if (running)
            m_duration->setInk([color](bool) { return color; });
        else
            m_duration->setInk([](bool dark) { return secondaryLabel(dark); });
        m_opacity->setOpacity(step.status == u"done" || skip ? 0.62 : step.status == u"wait" ? 0.8 : 1);
        // An enabled effect draws the row through an offscreen picture, so it is switched off
        // where it would change nothing.
        m_opacity->setEnabled(m_opacity->opacity() < 1);
    }

    // The running step's halo reaches beyond the icon's box onto `host`.
    void setSpillHost(QWidget *host) { m_icon->setSpillHost(host); }

private:
    QVBoxLayout *m_iconColumn;
    QVBoxLayout *m_texts;
    VLStepIcon *m_icon;
    VLLabel *m_title;
    VLLabel *m_detail;
    VLLabel *m_skip;
    VLLabel *m_duration;
    QGraphicsOpacityEffect *m_opacity;
};

// The banner's frame: the message over a row of buttons, on its colour at 0.1 inside a rounded
// shape with a border of the colour at 0.7.
class VLStepsPanel::BannerBox final : public QWidget
{
public:
    explicit BannerBox(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("banner"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(10, 7, 10, 7);
        column->setSpacing(6);
        m_text = plainLabel(QStringLiteral("bannerText"), this);
        m_text->setWordWrap(true);
        column->addWidget(m_text);
        m_buttons = new QHBoxLayout;
        m_buttons->setSpacing(6);
        m_buttons->setContentsMargins(0, 0, 0, 0);
        column->addLayout(m_buttons);
        // All five buttons exist from the start, in the order in which they appear; set() only
        // shows and hides them. The panel connects their clicks once, in build().
        m_waitMore = add(QStringLiteral("waitMore"), QStringLiteral("Жду ещё"), false);
        m_stopRetry = add(QStringLiteral("stopRetry"), QStringLiteral("Остановить и повторить"), true);
        m_stop = add(QStringLiteral("stop"), QStringLiteral("Стоп"), false);
        m_retry = add(QStringLiteral("retry"), QStringLiteral("Повторить"), true);
        m_continue = add(QStringLiteral("continue"), QStringLiteral("Продолжить с этого места"), false);
        m_buttons->addStretch(1);
    }

    BannerButton *add(const QString &name, const QString &key, bool prominent)
    {
        auto *button = new BannerButton(name, VL::t(key), prominent, this);
        m_buttons->addWidget(button, 0, Qt::AlignVCenter);
        return button;
    }

    // `color` belongs to the message's cause and paints the frame, while `tint` is the accent for
    // the buttons. A button that is not in `shown` is hidden, so the list must be complete at each
    // call.
    void set(const QString &message, const QColor &color, const QColor &tint, const QList<QAbstractButton *> &shown)
    {
        m_color = color;
        m_text->setFont(lookFont(12.5));
        m_text->setText(message);
        for (BannerButton *b : { m_waitMore, m_stopRetry, m_stop, m_retry, m_continue }) {
            b->setFont(lookFont(11, b->prominent() ? QFont::DemiBold : QFont::Normal));
            b->setTint(tint);
            b->setVisible(shown.contains(b));
        }
        update();
    }

    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_color;
        fill.setAlphaF(0.1f);
        p.fillPath(VLKit::continuousRect(rect(), 10), fill);
        // The outline is moved inwards so that its 1-point pen stays inside the widget, where it
        // would otherwise be cut by half at the edges.
        const VLKit::InsetShape border = VLKit::strokeInside(rect(), 10, 1);
        QColor line = m_color;
        line.setAlphaF(0.7f);
        p.setPen(QPen(line, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(VLKit::continuousRect(border.rect, border.radius));
    }

public:
    // The panel reaches the buttons directly: build() connects their clicks and fillBanner() names
    // the ones to show.
    VLLabel *m_text;
    QHBoxLayout *m_buttons;
    BannerButton *m_waitMore;
    BannerButton *m_stopRetry;
    BannerButton *m_stop;
    BannerButton *m_retry;
    BannerButton *m_continue;
    QColor m_color;
};

VLStepsPanel::VLStepsPanel(const VLStepsState &state, const std::optional<QString> &title, const QColor &accent,
    qint64 maxSteps, bool collapsed, Callbacks callbacks, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_title(title)
    , m_accent(accent)
    , m_maxSteps(maxSteps)
    , m_callbacks(std::move(callbacks))
    , m_collapsed(collapsed)
{
    // Must run before the look is followed, since refresh() writes to widgets that are created
    // here.
    build();
    vlFollowLook(this, [this] { refresh(); });
}

void VLStepsPanel::setInputs(const VLStepsState &state, const std::optional<QString> &title, const QColor &accent,
    qint64 maxSteps, Callbacks callbacks)
{
    m_state = state;
    m_title = title;
    m_accent = accent;
    m_maxSteps = maxSteps;
    m_callbacks = std::move(callbacks);
    // A single refresh after the last assignment, so that no mix of old and new inputs is drawn.
    // Folding, the open log and the snooze are not inputs and stay as the user left them.
    refresh();
}

QColor VLStepsPanel::phaseColor() const
{
    // Gives the colour of the phase alone; refresh() puts a stall's colour before it. "thinking",
    // "running" and any unknown word get the accent.
    const QString &phase = m_state.phase;
    if (phase == u"done")
        return ok();
    if (phase == u"error")
        return bad();
    if (phase == u"stopped")
        return off();
    if (phase == u"waiting")
        return wait();
    return m_accent;
}

QString VLStepsPanel::headerText() const
{
    // The cast holds because build() makes m_headline a HeadLine, a type known only in this source
    // file.
    return static_cast<HeadLine *>(m_headline)->head();
}

QString VLStepsPanel::counterText() const
{
    return static_cast<HeadLine *>(m_headline)->counter();
}

QString VLStepsPanel::hms(double t)
{
    // A log line's time comes from the session's file. It is held to a hundred million days either
    // side of 1970 before it becomes an integer (past 64 bits the conversion is undefined) and a
    // date (which has no clock time far beyond); not a number is 1970 itself.
    constexpr double farthest = 8.64e15;
    // NaN is tested first, as clamp() compares it with both limits, finds neither passed and hands
    // it back.
    const double held = std::isnan(t) ? 0 : std::clamp(t, -farthest, farthest);
    return QDateTime::fromMSecsSinceEpoch(qint64(held)).toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

QString VLStepsPanel::headline(const VLStepsState &state, const std::optional<VLSteps::Stall> &stall)
{
    // The order is the priority: a final or waiting phase hides a stall, and a stall hides the
    // title of the current step. The fixed text at the end is for a session without a current
    // step.
    if (state.phase == u"done")
        return QStringLiteral("✓ Готово");
    if (state.phase == u"error")
        return QStringLiteral("✗ Ошибка");
    if (state.phase == u"stopped")
        return QStringLiteral("■ Остановлено");
    if (state.phase == u"waiting")
        return QStringLiteral("✋ Ждёт тебя");
    if (stall)
        return stall->level == u"stuck" ? QStringLiteral("Похоже, завис") : QStringLiteral("Долго не двигается");
    const std::optional<VLStep> cur = state.current();
    return cur ? cur->title : QStringLiteral("Разбираюсь в задаче");
}

namespace {

// Position of the current step in the list, or -1.
qsizetype currentIndex(const VLStepsState &state)
{
    // current() hands back a copy, not a position, so the step is found again by its id. If an id
    // occurs twice, the first one counts.
    const std::optional<VLStep> cur = state.current();
    if (!cur)
        return -1;
    for (qsizetype i = 0; i < state.steps.size(); ++i) {
        if (state.steps[i].id == cur->id)
            return i;
    }
    return -1;
}

} // namespace

QString VLStepsPanel::counter(const VLStepsState &state)
{
    // A finished session shows only its total, with the noun in the form that the number asks for.
    const qsizetype n = state.steps.size();
    if (state.phase == u"done")
        return QString::number(n) + u' '
            + VLSteps::plural(n, QStringLiteral("этап"), QStringLiteral("этапа"), QStringLiteral("этапов"));
    if (state.phase == u"error" || state.phase == u"stopped" || n == 0)
        return {};
    const qsizetype i = currentIndex(state);
    // An automatic list shows a position without a total: the third of four steps gives "этап 3".
    // With no current step the last position stands in.
    if (state.source == u"auto")
        return QStringLiteral("этап ") + QString::number(i >= 0 ? i + 1 : n);
    // Other sources show the position out of the total, so index 2 of 5 gives "этап 3 из 5". With
    // no step in progress or failed, the number of done steps is used: two done out of five give
    // "этап 2 из 5".
    qsizetype k = i + 1;
    if (i < 0)
        k = std::count_if(state.steps.begin(), state.steps.end(), [](const VLStep &s) { return s.status == u"done"; });
    return QStringLiteral("этап ") + QString::number(k) + QStringLiteral(" из ") + QString::number(n);
}

VLStepsPanel::Window VLStepsPanel::window(const VLStepsState &state, qint64 maxSteps)
{
    // Keeps up to two steps before the current one in view and moves the window back near the end
    // so that it stays full. With 10 steps, a limit of 5 and index 6, start is min(5, 4) = 4,
    // leaving 4 before and 1 after; index 9 gives start 5. The parts add up to all the steps, also
    // for a limit of 0 or an empty list.
    const qsizetype n = state.steps.size();
    const qsizetype m = std::max<qint64>(0, maxSteps);
    qsizetype i = currentIndex(state);
    // Without a current step the window is placed around the last one; the limit of 0 keeps an
    // empty list from giving index -1.
    if (i < 0)
        i = std::max<qsizetype>(0, n - 1);
    Window w;
    w.start = std::max<qsizetype>(0, std::min(n - m, i - 2));
    w.count = std::min(m, n - w.start);
    w.before = w.start;
    w.after = n - w.start - w.count;
    return w;
}

VLStepsPanel::Banner VLStepsPanel::banner(const std::optional<VLSteps::Stall> &stall) const
{
    const std::optional<VLStep> cur = m_state.current();
    // Reads `cur` without a test, so it may be called only where a current step is known to exist.
    const auto titled = [&cur] { return VLSteps::cut(cur->title, 60); };
    // A stall comes first, ahead of the phase. The text is put together from the step or a general
    // word, the idle time and, if a tool known to take long is running, a hint that this may be
    // normal.
    if (stall) {
        const bool stuck = stall->level == u"stuck";
        QString text = stuck ? QStringLiteral("⚠ Похоже, завис: ") : QStringLiteral("⏳ Долго: ");
        text += cur ? QStringLiteral("этап «") + titled() + QStringLiteral("»") : QStringLiteral("ИИ");
        text += QStringLiteral(" не двигается уже ") + VLSteps::fmtDur(stall->idle);
        text += m_state.activity && VLSteps::longTools().contains(m_state.activity->tool)
            ? QStringLiteral(" — идёт команда, это может быть долгая сборка.")
            : QStringLiteral(".");
        return { text, stuck ? bad() : warn() };
    }
    if (m_state.phase == u"waiting")
        return { QStringLiteral("✋ Ждёт твоего разрешения — ответь в карточке ниже."), wait() };
    const bool error = m_state.phase == u"error";
    // Without a retry or continue callback there is nothing to offer, so an ended session gets no
    // banner and the headline alone tells the outcome.
    if ((error || m_state.phase == u"stopped") && (m_callbacks.onRetry || m_callbacks.onContinue)) {
        QString text = error
            ? QStringLiteral("✗ ") + (m_state.error.isEmpty() ? QStringLiteral("Ошибка") : m_state.error)
            : QStringLiteral("■ Остановлено");
        text += cur ? QStringLiteral(" на этапе «") + titled() + QStringLiteral("».") : QStringLiteral(".");
        return { text, error ? bad() : off() };
    }
    // The empty message is the sign for fillBanner() to hide the box.
    return {};
}

double VLStepsPanel::now() const
{
    // Holds the time at the end of a finished session, so that later refreshes show the same
    // durations. If no end was recorded, the clock goes on.
    if (finished(m_state.phase) && m_state.ended)
        return *m_state.ended;
    return double(m_clock.now().toMSecsSinceEpoch());
}

int VLStepsPanel::tickInterval() const
{
    // A second suits the durations that count up while the session runs; afterwards an hourly
    // refresh is enough.
    return finished(m_state.phase) ? 3600 * 1000 : 1000;
}

void VLStepsPanel::build()
{
    // Widgets are created in the order from top to bottom, with no state in them yet. The
    // refresh() at the end fills them and needs each of them, the timer included, so new parts
    // belong before it.
    auto *card = new QVBoxLayout(this);
    card->setContentsMargins(12, 10, 12, 10);
    card->setSpacing(7);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    // The dot takes its own 10 points; its ripple spreads over the card around it.
    m_dot = new VLPulseDot(m_accent, true, false, this);
    m_dot->setObjectName(QStringLiteral("dot"));
    m_dot->setSpillHost(this);
    header->addWidget(m_dot);
    m_headline = new HeadLine(this);
    header->addWidget(m_headline, 0);
    header->addStretch(1);
    header->addSpacing(4 - 8);
    m_percent = plainLabel(QStringLiteral("percent"), this);
    header->addWidget(m_percent);
    m_elapsed = plainLabel(QStringLiteral("elapsed"), this);
    m_elapsed->setInk(VLInk(VLInkLevel::secondary));
    m_elapsed->setToolTip(VL::t(QStringLiteral("Сколько идёт вся задача")));
    header->addWidget(m_elapsed);
    auto *collapse = new PlainButton(QStringLiteral("collapse"), this);
    collapse->setToolTip(VL::t(QStringLiteral("Свернуть / развернуть этапы")));
    connect(collapse, &QAbstractButton::clicked, this, &VLStepsPanel::toggleCollapsed);
    m_collapse = collapse;
    header->addWidget(collapse);
    card->addLayout(header);

    // 32 is also what refresh() passes while the percent is unknown, so in that case the bar has
    // nothing to ease. Its colours come with the refresh.
    m_bar = new VLStepsBar(32, false, {}, this);
    m_bar->setObjectName(QStringLiteral("bar"));
    card->addWidget(m_bar);

    m_stepList = new QWidget(this);
    m_stepList->setObjectName(QStringLiteral("stepList"));
    auto *list = new QVBoxLayout(m_stepList);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(5);
    m_before = plainLabel(QStringLiteral("before"), m_stepList);
    m_before->setInk(VLInk(VLInkLevel::secondary));
    // 25 is the icon's 16 points plus the row's spacing of 9, which lines this text up with the
    // step titles. The label after the rows and the activity line use the same indent.
    m_before->setContentsMargins(25, 0, 0, 0);
    list->addWidget(m_before);
    // The rows have a layout of their own, so fillSteps() can append to it and they still stay
    // between the two labels.
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(5);
    list->addLayout(m_rowsLayout);
    m_after = plainLabel(QStringLiteral("after"), m_stepList);
    m_after->setInk(VLInk(VLInkLevel::secondary));
    m_after->setContentsMargins(25, 0, 0, 0);
    list->addWidget(m_after);
    card->addWidget(m_stepList);

    m_activity = new QWidget(this);
    m_activity->setObjectName(QStringLiteral("activity"));
    auto *activity = new QHBoxLayout(m_activity);
    activity->setContentsMargins(25, 0, 0, 0);
    activity->setSpacing(6);
    m_activityTitle = new CutLabel(QStringLiteral("activityTitle"), Qt::ElideMiddle, m_activity);
    activity->addWidget(m_activityTitle, 1);
    m_activityTime = plainLabel(QStringLiteral("activityTime"), m_activity);
    m_activityTime->setInk(VLInk(VLInkLevel::secondary));
    activity->addWidget(m_activityTime);
    card->addWidget(m_activity);

    m_banner = new BannerBox(this);
    connect(m_banner->m_waitMore, &QAbstractButton::clicked, this, &VLStepsPanel::snooze);
    // Takes a pointer to the member, not the callback itself, and reads it at the click. The
    // connections are made once and still reach the callbacks that setInputs() brought later; an
    // unset one does nothing.
    const auto call = [this](Callback Callbacks::*which) {
        return [this, which] {
            // Copied: the callback may hand the panel new inputs.
            const Callback f = m_callbacks.*which;
            if (f)
                f();
        };
    };
    // Both retry buttons report through onRetry; onStop is not called for the one that stops and
    // retries.
    connect(m_banner->m_stopRetry, &QAbstractButton::clicked, this, call(&Callbacks::onRetry));
    connect(m_banner->m_retry, &QAbstractButton::clicked, this, call(&Callbacks::onRetry));
    connect(m_banner->m_stop, &QAbstractButton::clicked, this, call(&Callbacks::onStop));
    connect(m_banner->m_continue, &QAbstractButton::clicked, this, call(&Callbacks::onContinue));
    card->addWidget(m_banner);

    m_logView = new QWidget(this);
    m_logView->setObjectName(QStringLiteral("logView"));
    auto *logColumn = new QVBoxLayout(m_logView);
    logColumn->setContentsMargins(0, 0, 0, 0);
    logColumn->setSpacing(4);
    auto *logButton = new PlainButton(QStringLiteral("logButton"), m_logView);
    connect(logButton, &QAbstractButton::clicked, this, &VLStepsPanel::toggleLog);
    m_logButton = logButton;
    logColumn->addWidget(logButton, 0, Qt::AlignLeft);
    m_log = new QTextEdit(m_logView);
    m_log->setObjectName(QStringLiteral("log"));
    m_log->setReadOnly(true);
    m_log->setAcceptRichText(false);
    m_log->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_log->setFrameShape(QFrame::NoFrame);
    m_log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_log->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_log->setLineWrapMode(QTextEdit::WidgetWidth);
    m_log->document()->setDocumentMargin(6);
    // The editor leaves its background clear, because the panel's paintEvent() draws a rounded
    // tint beneath it.
    m_log->viewport()->setAutoFillBackground(false);
    m_log->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    m_logFrame = m_log;
    logColumn->addWidget(m_log);
    card->addWidget(m_logView);
    // Takes up any spare height, so the parts stay together at the top of a panel that is taller
    // than they need.
    card->addStretch(1);

    m_tick = new QTimer(this);
    connect(m_tick, &QTimer::timeout, this, &VLStepsPanel::refresh);
    refresh();
}

void VLStepsPanel::refresh()
{
    // One reading of the time serves the whole refresh, so that the stall, the elapsed time and
    // the durations of the steps cannot differ by a second.
    const double t = now();
    const std::optional<VLSteps::Stall> sl = VLSteps::stallOf(m_state, t, m_snoozed);
    const QColor color = sl ? (sl->level == u"stuck" ? bad() : warn()) : phaseColor();
    const std::optional<VLStep> cur = m_state.current();
    const bool done = finished(m_state.phase);

    // Restarted only for a new interval or when idle. A restart at each refresh would push the
    // next tick back whenever inputs arrive more often than once a second, and it would never
    // come.
    if (m_tick->interval() != tickInterval() || !m_tick->isActive())
        m_tick->start(tickInterval());

    // The dot is still once the session is finished or stuck. A milder stall keeps it rippling at
    // the slow period.
    m_dot->set(color, !done && !(sl && sl->level == u"stuck"), sl.has_value());
    const QString head = headline(m_state, sl);
    const QString count = counter(m_state);
    // The session's title, if given, goes before the headline with a dot between; the spaces
    // before the counter are its gap.
    static_cast<HeadLine *>(m_headline)
        ->set(m_title ? *m_title + QStringLiteral(" · ") + head : head,
            count.isEmpty() ? QString() : QStringLiteral("  ") + count);

    m_percent->setVisible(m_state.percent.has_value());
    m_percent->setFont(lookFont(12.5, QFont::Bold));
    m_percent->setText(VLSteps::fmtPercent(m_state.percent));
    m_percent->setInk([color](bool) { return color; });
    // A missing start or end is replaced by this refresh's time, so a session with neither shows a
    // duration of zero.
    const double elapsed = m_state.ended.value_or(t) - m_state.started.value_or(t);
    m_elapsed->setFont(lookFont(12));
    m_elapsed->setText(done ? VLSteps::fmtDur(elapsed) : QStringLiteral("идёт ") + VLSteps::fmtDur(elapsed));
    m_collapse->setFont(lookFont(10, QFont::DemiBold));
    static_cast<PlainButton *>(m_collapse)
        ->setSymbol(m_collapsed ? QStringLiteral("chevron.down") : QStringLiteral("chevron.up"));

    // An undisturbed session gets the two-colour gradient. The other cases pass one colour twice,
    // which the bar draws as a plain fill matching the headline's state.
    QList<QColor> colors { m_accent, second() };
    if (m_state.phase == u"done")
        colors = { ok(), ok() };
    else if (sl || m_state.phase == u"error" || m_state.phase == u"stopped" || m_state.phase == u"waiting")
        colors = { color, color };
    // The bar is full for each final phase, failed and stopped ones included. It sweeps only when
    // the percent is unknown and nothing stalls; a stalled session without a percent shows a
    // standing fill of 32.
    m_bar->set(done ? std::optional<double>(100) : std::optional<double>(m_state.percent.value_or(32)),
        !done && !m_state.percent && !sl, colors);

    fillSteps(t, color, cur);

    // An activity with the same title as the current step is left out, since its row already says
    // it.
    const bool activity = !done && m_state.activity && !(cur && cur->title == m_state.activity->title);
    if (activity) {
        m_activityTitle->setFont(lookFont(12));
        static_cast<CutLabel *>(m_activityTitle)->setFull(QStringLiteral("↳ ") + m_state.activity->title);
        m_activityTime->setFont(lookFont(12));
        m_activityTime->setText(VLSteps::fmtDur(t - m_state.activity->start));
    }
    m_activity->setVisible(!m_collapsed && activity);

    fillBanner(sl);
    // Not forced, so a tick that brings no new line leaves the open log as it is.
    fillLog(false);
    // Lay out now, so that cut texts fit the widths of this refresh.
    layout()->activate();
}

void VLStepsPanel::fillSteps(double now, const QColor &color, const std::optional<VLStep> &cur)
{
    Q_UNUSED(cur);
    QList<VLStep> shown;
    // Only the steps of the window get rows; the ones outside it are counted in the two labels.
    const Window w = window(m_state, m_maxSteps);
    for (qsizetype i = w.start; i < w.start + w.count; ++i)
        shown << m_state.steps[i];
    // A session that runs without steps yet gets a made-up one in progress. It starts with the
    // session, so its icon breathes and its time counts like those of a real step.
    if (m_state.steps.isEmpty() && !finished(m_state.phase))
        shown << VLStep { QStringLiteral("_"), QStringLiteral("Разбираюсь в задаче"), {}, QStringLiteral("now"),
            m_state.started, {} };
    // Rows are added when needed and kept for later refreshes, which avoids building widgets at
    // each tick. The panel is the spill host, so the halo can spread over the card past the list's
    // edges.
    while (m_rows.size() < shown.size()) {
        auto *row = new Row(m_stepList);
        row->setSpillHost(this);
        m_rowsLayout->addWidget(row);
        m_rows << row;
    }
    // Surplus rows are hidden and lose their name, so that a search for a step's object name does
    // not find a row that no longer shows it.
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (i < shown.size())
            m_rows[i]->set(shown[i], now, color);
        else
            m_rows[i]->setObjectName(QString());
        m_rows[i]->setVisible(i < shown.size());
    }
    // The count goes into the text and also picks the form of the words after it, so both must
    // come from the same number.
    m_before->setFont(lookFont(11.5));
    m_before->setText(VL::t(QStringLiteral("… ещё %1 %2"))
                          .arg(w.before)
                          .arg(VL::t(VLSteps::plural(w.before, QStringLiteral("этап готов"),
                              QStringLiteral("этапа готово"), QStringLiteral("этапов готово")))));
    m_before->setVisible(w.before >= 1);
    m_after->setFont(lookFont(11.5));
    m_after->setText(VL::t(QStringLiteral("… впереди ещё %1")).arg(w.after));
    m_after->setVisible(w.after >= 1);
    // The list goes away as a whole when it has nothing to show, as for a finished session without
    // steps; an empty one would still cost the card's spacing.
    m_stepList->setVisible(!m_collapsed && (!shown.isEmpty() || w.before >= 1 || w.after >= 1));
}

void VLStepsPanel::fillBanner(const std::optional<VLSteps::Stall> &stall)
{
    const Banner b = banner(stall);
    QList<QAbstractButton *> buttons;
    // The wait button needs no callback, because snooze() works within the panel. The others
    // appear only if a click would do something.
    if (stall) {
        buttons << m_banner->m_waitMore;
        if (m_callbacks.onRetry)
            buttons << m_banner->m_stopRetry;
        if (m_callbacks.onStop)
            buttons << m_banner->m_stop;
    } else if (m_state.phase != u"waiting") {
        // This branch also runs for a session in good order; its buttons are not seen then, as the
        // empty message hides the whole box.
        if (m_callbacks.onRetry)
            buttons << m_banner->m_retry;
        if (m_callbacks.onContinue)
            buttons << m_banner->m_continue;
    }
    m_banner->set(b.message, b.color, m_accent, buttons);
    m_banner->setVisible(!b.message.isEmpty());
}

void VLStepsPanel::fillLog(bool force)
{
    const bool any = !m_state.log.isEmpty();
    m_logView->setVisible(!m_collapsed && any);
    if (!any)
        return;
    // Line numbers are not reused, so the last one serves as the mark of change and as the count
    // in the button, which goes on including lines already dropped. Reading it needs the test for
    // an empty log above.
    const qint64 last = m_state.log.last().n;
    auto *button = static_cast<PlainButton *>(m_logButton);
    button->setFont(lookFont(12));
    button->setText((m_showLog ? QStringLiteral("▾ ") : QStringLiteral("▸ "))
        + QStringLiteral("Что делает помощник — журнал (") + QString::number(last) + QStringLiteral(")"));
    button->updateGeometry();
    m_log->setVisible(m_showLog);
    if (!m_showLog)
        return;
    const bool dark = VLEnvironment::isDark(this);
    // The text depends on the last line, the theme and the accent; if none changed it is left
    // alone. Rebuilding would clear the reader's selection and jump to the end at each tick.
    if (!force && last == m_logShownLast && dark == m_logDark && m_accent == m_logAccent)
        return;
    m_logShownLast = last;
    m_logDark = dark;
    m_logAccent = m_accent;

    // Lines go in as plain runs: what the agent and its tools wrote is never read as markup.
    QTextDocument *doc = m_log->document();
    doc->clear();
    doc->setDefaultFont(lookFont(11.5, QFont::Normal, Look::FontDesign::Monospaced));
    QTextCursor cursor(doc);
    QTextBlockFormat block;
    block.setBottomMargin(2);
    QTextCharFormat time;
    time.setForeground(vlDim().resolve(dark));
    const QColor secondary = secondaryLabel(dark);
    const QColor primary = VLSystemColor::label(dark);
    // Shows the newest 200 lines at most: of 250 lines the first 50 are skipped.
    const qsizetype from = std::max<qsizetype>(0, m_state.log.size() - 200);
    for (qsizetype i = from; i < m_state.log.size(); ++i) {
        const VLStepLog &line = m_state.log[i];
        // A cleared document still holds one empty block. The first line takes that block over,
        // since inserting another would leave a blank line at the top.
        if (i > from)
            cursor.insertBlock(block);
        else
            cursor.setBlockFormat(block);
        cursor.insertText(hms(line.t) + QStringLiteral("  "), time);
        QTextCharFormat text;
        // The colour is resolved now and stored in the text, which is why a change of theme or
        // accent calls for a rebuild. An unknown kind is shown like plain text.
        text.setForeground(line.kind == u"ok" ? ok()
                : line.kind == u"err"         ? bad()
                : line.kind == u"tool"        ? m_accent
                : line.kind == u"note"        ? secondary
                                              : primary);
        cursor.insertText(line.text, text);
    }
    const int height = int(doc->size().height()) + 2;
    // The log is as tall as its text up to 200 points and scrolls beyond that. The height is set
    // before scrolling, because the end of the scroll range depends on it.
    m_log->setFixedHeight(std::min(200, height));
    m_log->verticalScrollBar()->setValue(m_log->verticalScrollBar()->maximum());
}

void VLStepsPanel::toggleCollapsed()
{
    m_collapsed = !m_collapsed;
    const QList<QWidget *> foldable { m_stepList, m_activity, m_logView };
    if (m_fold) {
        m_fold->stop();
        delete m_fold;
    }
    // Lifts the limits that an interrupted fold left behind; its finishing handler, which would do
    // so, does not run for an animation stopped halfway.
    for (QWidget *w : foldable)
        w->setMaximumHeight(QWIDGETSIZE_MAX);
    // Folding eases the parts' heights down before they hide; unfolding shows them first.
    QList<QPair<QWidget *, int>> heights;
    // Unfolding has to show the parts first, as only visible ones are measured below. When folding
    // they are still visible, and the refresh that hides them waits for the end.
    if (!m_collapsed)
        refresh();
    for (QWidget *w : foldable) {
        // Parts with wrapped text are measured at their present width, where the size hint alone
        // could give a wrong height. Parts that have nothing to show are skipped.
        if (w->isVisible())
            heights << qMakePair(w, w->hasHeightForWidth() ? w->heightForWidth(w->width()) : w->sizeHint().height());
    }
    // With nothing on screen to move, the new state is applied at once.
    if (!isVisible() || heights.isEmpty()) {
        refresh();
        return;
    }
    m_fold = new QVariantAnimation(this);
    m_fold->setDuration(200);
    m_fold->setEasingCurve(QEasingCurve::OutCubic);
    m_fold->setStartValue(0.0);
    m_fold->setEndValue(1.0);
    const bool folding = m_collapsed;
    connect(m_fold, &QVariantAnimation::valueChanged, this, [heights, folding](const QVariant &value) {
        // Folding runs the share from 1 to 0, unfolding from 0 to 1. For a part 120 points high,
        // an eased value of 0.25 gives a limit of 90 when folding and 30 when unfolding.
        const double v = folding ? 1 - value.toDouble() : value.toDouble();
        for (const auto &[w, h] : heights)
            w->setMaximumHeight(int(h * v));
    });
    // The limits must go, or a list that grows later would be cut at its old height. The animation
    // is deleted later because this runs inside its own signal, and the refresh then hides the
    // folded parts.
    connect(m_fold, &QVariantAnimation::finished, this, [this, foldable] {
        for (QWidget *w : foldable)
            w->setMaximumHeight(QWIDGETSIZE_MAX);
        m_fold->deleteLater();
        m_fold = nullptr;
        refresh();
    });
    m_fold->start();
}

void VLStepsPanel::toggleLog()
{
    m_showLog = !m_showLog;
    // Forced, so that opening the log builds its text and stands at the newest line even if
    // nothing was added since it was last open.
    fillLog(true);
}

void VLStepsPanel::snooze()
{
    // Takes the clock itself, not now(), which may stand at the session's end. The refresh judges
    // the stall again with the new snooze before the callback runs, and the callback is copied
    // because it may replace the inputs.
    m_snoozed = double(m_clock.now().toMSecsSinceEpoch());
    refresh();
    const Callback f = m_callbacks.onWait;
    if (f)
        f();
}

bool VLStepsPanel::event(QEvent *event)
{
    // The log's colours are fixed in its text, so they do not follow the theme by themselves. The
    // rebuild waits until this event has been handled, and is dropped if the panel is destroyed
    // before.
    if (event->type() == VLEnvironment::changeEvent() && m_showLog)
        QTimer::singleShot(0, this, [this] { fillLog(true); });
    return QWidget::event(event);
}

void VLStepsPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = VLEnvironment::isDark(this);
    // The order matters: material first, then the border, then the log's tint, so that each lies
    // over the one before. The child widgets are drawn above all three.
    VLMaterial::paint(p, VLKit::continuousRect(rect(), 14), VLMaterial::Kind::thin, dark);
    const VLKit::InsetShape border = VLKit::strokeInside(rect(), 14, 1);
    p.setPen(QPen(VLSystemColor::primary(dark, 0.1), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(VLKit::continuousRect(border.rect, border.radius));
    if (m_log->isVisible()) {
        // The log lies inside m_logView, so its corner is mapped into the panel's coordinates
        // before the tint is drawn there.
        const QRect area(m_log->mapTo(this, QPoint(0, 0)), m_log->size());
        p.setPen(Qt::NoPen);
        p.fillPath(VLKit::continuousRect(area, 8), VLSystemColor::primary(dark, 0.05));
    }
}
