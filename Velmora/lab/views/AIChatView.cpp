#include "Velmora/lab/views/AIChatView.h"

#include "Velmora/draw/Shapes.h"
#include "Velmora/lab/AIConn.h"
#include "Velmora/lab/views/AIConnectView.h"
#include "Velmora/lab/views/DimmingButton.h"
#include "Velmora/look/Look.h"
#include "Velmora/ui/Buttons.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Field.h"
#include "Velmora/ui/KitFonts.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/Spinner.h"
#include "Velmora/ui/SystemColors.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A text on a tinted rounded rectangle with continuous corners.
class Tinted final : public VLLabel
{
public:
    Tinted(const QString &text, std::function<QColor(bool)> tint, qreal opacity, qreal radius, QWidget *parent)
        : VLLabel(text, parent)
        , m_tint(std::move(tint))
        , m_opacity(opacity)
        , m_radius(radius)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setMargin(8);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            QColor fill = m_tint(VLEnvironment::isDark(this));
            fill.setAlphaF(float(m_opacity));
            p.fillPath(VLKit::continuousRect(QRectF(rect()), m_radius), fill);
        }
        VLLabel::paintEvent(event);
    }

private:
    std::function<QColor(bool)> m_tint;
    qreal m_opacity;
    qreal m_radius;
};

// A plain widget drawing a tinted rounded rectangle behind its children.
class TintedBox final : public QWidget
{
public:
    explicit TintedBox(QWidget *parent)
        : QWidget(parent)
    { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = VLSystemColor::purple(VLEnvironment::isDark(this));
        fill.setAlphaF(0.1f);
        p.fillPath(VLKit::continuousRect(QRectF(rect()), 8), fill);
    }
};

} // namespace

VLAIChatView::VLAIChatView(const QString &context, const QString &rule, const QStringList &quick,
    std::function<void(const QString &)> onAnswer, QWidget *parent)
    : VLAIChatView(VLAIConn::shared(), context, rule, quick, std::move(onAnswer), parent)
{ }

VLAIChatView::VLAIChatView(VLAIConn &ai, const QString &context, const QString &rule, const QStringList &quick,
    std::function<void(const QString &)> onAnswer, QWidget *parent)
    : QWidget(parent)
    , m_ai(ai)
    , m_chat(context, rule)
    , m_quick(quick)
    , m_onAnswer(std::move(onAnswer))
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(8);

    m_chatPane = new QWidget(this);
    auto *pane = new QVBoxLayout(m_chatPane);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->setSpacing(8);

    m_scroll = new QScrollArea(m_chatPane);
    m_scroll->setObjectName(QStringLiteral("vlAIMessages"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget;
    m_bubbles = new QVBoxLayout(list);
    m_bubbles->setContentsMargins(0, 0, 0, 0);
    m_bubbles->setSpacing(8);
    m_bubbles->addStretch(1);
    m_scroll->setWidget(list);
    // Setting the widget fills its background; the bubbles sit on the page itself.
    list->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    pane->addWidget(m_scroll, 1);

    m_suggestionRow = new TintedBox(m_chatPane);
    m_suggestionRow->setObjectName(QStringLiteral("vlAISuggestionRow"));
    auto *suggestion = new QHBoxLayout(m_suggestionRow);
    suggestion->setContentsMargins(8, 8, 8, 8);
    m_suggestion = new VLLabel({}, m_suggestionRow);
    m_suggestion->setObjectName(QStringLiteral("vlAISuggestion"));
    m_suggestion->setTextFormat(Qt::PlainText);
    m_suggestion->setWordWrap(true);
    m_suggestion->setMaxLines(3);
    m_suggestion->setFont(VLKitFonts::system(12));
    auto *answer = new QPushButton(QStringLiteral("Ответить так"), m_suggestionRow);
    answer->setObjectName(QStringLiteral("vlAIAnswer"));
    VLPrimaryButtonStyle::apply(answer);
    connect(answer, &QPushButton::clicked, this, [this] {
        if (const auto line = m_chat.suggestion(); line && m_onAnswer)
            m_onAnswer(*line);
    });
    suggestion->addWidget(m_suggestion, 1, Qt::AlignVCenter);
    suggestion->addWidget(answer, 0, Qt::AlignVCenter);
    pane->addWidget(m_suggestionRow);

    m_quickRow = new QWidget(m_chatPane);
    auto *quickRow = new QHBoxLayout(m_quickRow);
    quickRow->setContentsMargins(0, 0, 0, 0);
    for (const QString &question : m_quick) {
        auto *button = new QPushButton(question, m_quickRow);
        button->setObjectName(QStringLiteral("vlAIQuick"));
        VLSecondaryButtonStyle::apply(button);
        connect(button, &QPushButton::clicked, this, [this, question] {
            if (const auto model = m_ai.model())
                m_chat.send(question, *model);
        });
        quickRow->addWidget(button, 0, Qt::AlignVCenter);
        m_quickButtons.append(button);
    }
    quickRow->addStretch(1);
    pane->addWidget(m_quickRow);

    auto *input = new QHBoxLayout;
    m_text = new QLineEdit(m_chatPane);
    VLField::follow(m_text);
    m_text->setObjectName(QStringLiteral("vlAIText"));
    m_text->setPlaceholderText(QStringLiteral("Спросить ИИ…"));
    connect(m_text, &QLineEdit::returnPressed, this, &VLAIChatView::sendTyped);
    connect(m_text, &QLineEdit::textChanged, this, &VLAIChatView::refresh);
    m_models = new QToolButton(m_chatPane);
    m_models->setObjectName(QStringLiteral("vlAIModels"));
    m_models->setPopupMode(QToolButton::InstantPopup);
    m_models->setMenu(new QMenu(m_models));
    m_send = new VLDimmingButton(QStringLiteral("Отправить"), m_chatPane);
    m_send->setObjectName(QStringLiteral("vlAISend"));
    VLSecondaryButtonStyle::apply(m_send);
    connect(m_send, &QPushButton::clicked, this, &VLAIChatView::sendTyped);
    input->addWidget(m_text, 1, Qt::AlignVCenter);
    input->addWidget(m_models, 0, Qt::AlignVCenter);
    input->addWidget(m_send, 0, Qt::AlignVCenter);
    pane->addLayout(input);
    root->addWidget(m_chatPane, 1);

    m_connect = new VLAIConnectView(m_ai, {}, this);
    root->addWidget(m_connect, 1);
    m_checking = new VLSpinner(16, this);
    m_checking->setObjectName(QStringLiteral("vlAIChecking"));
    root->addWidget(m_checking, 0, Qt::AlignHCenter);

    connect(&m_chat, &VLAIChat::changed, this, [this] {
        rebuildBubbles();
        refresh();
    });
    connect(&m_ai, &VLAIConn::changed, this, &VLAIChatView::refresh);
    rebuildBubbles();
    refresh();
}

void VLAIChatView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_ai.state() == VLAIConn::State::checking)
        m_ai.refresh();
}

QWidget *VLAIChatView::bubble(const VLAIChat::Msg &msg)
{
    const bool owner = msg.role == QStringLiteral("user");
    QString shown = owner ? msg.text : VLAI::split(msg.text).body;
    if (shown.isEmpty() && msg.streaming)
        shown = QStringLiteral("…");
    std::function<QColor(bool)> tint;
    if (owner)
        tint = [](bool dark) { return Look::accentColor().resolve(dark); };
    else if (msg.error)
        tint = VLSystemColor::red;
    else
        tint = VLSystemColor::purple;

    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *text = new Tinted(shown, tint, 0.12, 10, row);
    text->setObjectName(owner ? QStringLiteral("vlAIBubbleOwner") : QStringLiteral("vlAIBubbleAnswer"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (owner)
        layout->addSpacing(40);
    if (owner)
        layout->addStretch(1);
    layout->addWidget(text, 0, Qt::AlignVCenter);
    if (!owner)
        layout->addSpacing(40);
    if (!owner)
        layout->addStretch(1);
    return row;
}

void VLAIChatView::rebuildBubbles()
{
    while (m_bubbles->count() > 1) {
        QLayoutItem *item = m_bubbles->takeAt(0);
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    int at = 0;
    for (const VLAIChat::Msg &msg : m_chat.msgs()) {
        QWidget *row = bubble(msg);
        m_bubbles->insertWidget(at++, row);
        row->show();
    }
}

void VLAIChatView::sendTyped()
{
    const QString typed = m_text->text();
    m_text->clear();
    if (const auto model = m_ai.model())
        m_chat.send(typed, *model);
}

void VLAIChatView::refresh()
{
    const VLAIConn::State state = m_ai.state();
    const std::optional<VLAIModel> model = m_ai.model();
    const bool chatting = state == VLAIConn::State::ready && model;
    m_chatPane->setVisible(chatting);
    m_connect->setVisible(!chatting && state != VLAIConn::State::checking);
    m_checking->setVisible(state == VLAIConn::State::checking);
    if (!chatting)
        return;

    const std::optional<QString> suggestion = m_chat.suggestion();
    m_suggestionRow->setVisible(suggestion && m_onAnswer);
    m_suggestion->setText(QStringLiteral("Совет: ") + suggestion.value_or(QString()));
    m_quickRow->setVisible(m_chat.msgs().isEmpty());
    for (QPushButton *button : m_quickButtons)
        button->setEnabled(!m_chat.busy());
    m_send->setEnabled(!m_chat.busy() && !m_text->text().trimmed().isEmpty());

    m_models->setText(model->label);
    QMenu *menu = m_models->menu();
    menu->clear();
    for (const VLAIModel &offered : VLAI::rank(m_ai.models())) {
        menu->addAction(offered.label, this, [this, offered] { m_ai.choose(offered); });
    }
}
