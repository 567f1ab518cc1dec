/*
 * Shows the state of the AI connection as a coloured dot with a line of text. refresh() turns the
 * connection's state into a tint and a string, and runs once at construction and again on every
 * change signal. The dot keeps its tint as a function of the dark flag, so the colour is worked
 * out at paint time and fits the current appearance.
 */
#include "Velmora/lab/views/AIStatusLine.h"

#include "Velmora/lab/AIConn.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/KitFonts.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/SystemColors.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {

// A plain filled circle of 6 × 6 points.
class Dot final : public QWidget
{
public:
    explicit Dot(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(6, 6);
    }
    // Takes whether the appearance is dark and returns the fill; while it is empty nothing is
    // painted.
    std::function<QColor(bool)> tint;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!tint)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tint(VLEnvironment::isDark(this)));
        p.drawEllipse(QRectF(rect()));
    }
};

} // namespace

VLAIStatusLine::VLAIStatusLine(QWidget *parent)
    : VLAIStatusLine(VLAIConn::shared(), parent)
{ }

VLAIStatusLine::VLAIStatusLine(VLAIConn &ai, QWidget *parent)
    : QWidget(parent)
    , m_ai(ai)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    m_dot = new Dot(this);
    m_dot->setObjectName(QStringLiteral("vlAIDot"));
    m_text = new VLLabel({}, this);
    m_text->setObjectName(QStringLiteral("vlAIStatusText"));
    // The model's label comes from the lab server.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(VLKitFonts::system(11));
    m_text->setInk(VLInk(VLInkLevel::secondary));
    m_text->setMaxLines(1);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    connect(&m_ai, &VLAIConn::changed, this, &VLAIStatusLine::refresh);
    refresh();
}

// isVisibleTo(this) asks about the label relative to this line, so the text is reported even while
// the line itself is not on screen.
QString VLAIStatusLine::text() const
{
    return m_text->isVisibleTo(this) ? m_text->text() : QString();
}

QColor VLAIStatusLine::dotColor() const
{
    // The cast holds because the constructor makes m_dot as a Dot and nothing here replaces it.
    auto *dot = static_cast<Dot *>(m_dot);
    return dot->isVisibleTo(this) && dot->tint ? dot->tint(VLEnvironment::isDark(this)) : QColor();
}

void VLAIStatusLine::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Asks only while the state is still unsettled; a known state is shown as it is, and later
    // changes come through the signal.
    if (m_ai.state() == VLAIConn::State::checking)
        m_ai.refresh();
}

void VLAIStatusLine::refresh()
{
    auto *dot = static_cast<Dot *>(m_dot);
    QString text;
    switch (m_ai.state()) {
    case VLAIConn::State::ready:
        dot->tint = VLSystemColor::green;
        text = QStringLiteral("ИИ подключён: ") + m_ai.label();
        break;
    case VLAIConn::State::none:
        dot->tint = VLSystemColor::orange;
        text = QStringLiteral("ИИ не подключён");
        break;
    case VLAIConn::State::offline:
        dot->tint = VLSystemColor::gray;
        text = QStringLiteral("ИИ: Nimbrel не запущен");
        break;
    // With no tint and no text both parts hide, so the line is blank until the check has a result.
    case VLAIConn::State::checking:
        dot->tint = {};
        break;
    }
    m_dot->setVisible(bool(dot->tint));
    m_text->setText(text);
    m_text->setVisible(!text.isEmpty());
    // Going from none to ready changes the tint but neither size nor visibility, so the repaint
    // has to be requested.
    m_dot->update();
}
