/*
 * Shows one conversation with an AI model: message bubbles, a suggested answer, quick questions
 * and an input row, or in their place a connect pane or a spinner while there is nothing to chat
 * with. A typed or quick question goes to VLAIChat::send() with the current model, and the chat's
 * changed signal comes back through chatChanged(), which rebuilds the rows when the message ids
 * differ and otherwise refreshes their contents, at most once a frame while the chat is busy.
 * m_shown mirrors the rows on screen in message order and remembers what each was last given, so
 * unchanged bubbles are left alone. refresh() follows the connection, refreshChat() the chat and
 * the input field.
 */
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

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {

// The longest a streamed answer's bubble lags behind the answer: one frame.
constexpr int frameMs = 16;

// Gives a function instead of a colour so that the bubble can ask for the light or dark shade at
// each paint. The role is tested first: a user's message keeps the accent colour even if its error
// flag is set.
std::function<QColor(bool)> tintOf(const VLAIChat::Msg &msg)
{
    if (msg.role == QStringLiteral("user"))
        return [](bool dark) { return Look::accentColor().resolve(dark); };
    if (msg.error)
        return VLSystemColor::red;
    return VLSystemColor::purple;
}

// The text a bubble shows: an answer without its answer line, "…" while nothing has come.
QString shownText(const VLAIChat::Msg &msg)
{
    QString text = msg.role == QStringLiteral("user") ? msg.text : VLAI::split(msg.text).body;
    // The test is on the body, not on the whole message: an answer of which split() leaves no body
    // shows "…" as well while it streams, and an empty bubble once it has ended.
    if (text.isEmpty() && msg.streaming)
        text = QStringLiteral("…");
    return text;
}

// A message's text on a tinted rounded rectangle with continuous corners.
//
// An answer may run to thousands of characters and grow every frame while it streams, so the
// bubble lays its text out itself, a paragraph at a time, and keeps each paragraph's layout until
// that paragraph changes: a growing answer lays out only its last paragraph again, and a paint
// draws only the paragraphs in view. The label's own sizing would lay the whole text out several
// times for every question a layout asks. Selecting needs the label's text document, which lays
// out the whole text once more; a whole text becomes selectable when the pointer comes over it.
class BubbleText final : public VLLabel
{
public:
    // The base class starts with no text; setShownText() puts it in, so that the label and
    // m_paragraphs hold the same text from the start.
    BubbleText(const QString &text, std::function<QColor(bool)> tint, QWidget *parent)
        : VLLabel(QString(), parent)
        , m_tint(std::move(tint))
    {
        // Without this the label would guess the format, and an answer with tags in it could be
        // shown as rich text.
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setMargin(8);
        setShownText(text);
    }

    void setTint(std::function<QColor(bool)> tint)
    {
        m_tint = std::move(tint);
        update();
    }

    void setShownText(const QString &text)
    {
        // The second test is for an empty first text: it equals the label's initial text, yet
        // m_paragraphs still has to get its one empty paragraph, or the bubble would have no line
        // to measure.
        if (text == this->text() && !m_paragraphs.isEmpty())
            return;
        m_paragraphs = text.split(QLatin1Char('\n'));
        // Raised before setText(), so that any size asked for from within that call already finds
        // the old wrapping out of date.
        ++m_version;
        setText(text);
    }

    // A whole text may be selected; one still arriving may not.
    void setWhole(bool whole)
    {
        m_whole = whole;
        // When the pointer already rests on the bubble as the answer ends, no enter event will
        // follow, so the text is made selectable here.
        if (!whole)
            setTextInteractionFlags(Qt::NoTextInteraction);
        else if (underMouse())
            becomeSelectable();
    }

    // The text gets the width less the frame. With the margin of 8 and no contents margins, a
    // bubble 300 wide wraps its text at 284 and adds 16 to the height.
    int heightForWidth(int width) const override
    {
        const QMargins frame = this->frame();
        return wrapped(width - frame.left() - frame.right()).height + frame.top() + frame.bottom();
    }

    QSize sizeHint() const override
    {
        // As wide as its longest line, up to about 80 characters, and as high as that takes: every
        // line fits its widest, so the text wraps there as it does at the full 80.
        const QMargins frame = this->frame();
        // The reference points into the cache and holds only until the next call of wrapped(),
        // which may empty the cache or move its entries.
        const Wrapped &at = wrapped(80 * fontMetrics().averageCharWidth());
        return { at.widest + frame.left() + frame.right(), at.height + frame.top() + frame.bottom() };
    }

    // Lets a layout squeeze the bubble to about four characters by one line. A text narrower than
    // that, such as "ok", asks for no more than its own width.
    QSize minimumSizeHint() const override
    {
        const QMargins frame = this->frame();
        const int narrow = 4 * fontMetrics().averageCharWidth() + frame.left() + frame.right();
        return { std::min(sizeHint().width(), narrow), lineHeight() + frame.top() + frame.bottom() };
    }

protected:
    void changeEvent(QEvent *event) override
    {
        // The kept layouts were made with the old font, and m_version does not count font changes.
        // They go before the base class sees the event, in case it asks for a size.
        if (event->type() == QEvent::FontChange)
            m_wrapped.clear();
        VLLabel::changeEvent(event);
    }

    void enterEvent(QEnterEvent *event) override
    {
        if (m_whole)
            becomeSelectable();
        VLLabel::enterEvent(event);
    }

    void paintEvent(QPaintEvent *event) override
    {
        {
            // The block ends this painter before the text is drawn: Qt allows one active painter
            // on a widget at a time, and both VLLabel::paintEvent() and the code below open their
            // own.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            QColor fill = m_tint(VLEnvironment::isDark(this));
            fill.setAlphaF(0.12f);
            p.fillPath(VLKit::continuousRect(QRectF(rect()), 10), fill);
        }
        // A selectable text is drawn by the label itself, which knows the selection; the paragraph
        // layouts then serve only to measure.
        if (textInteractionFlags() != Qt::NoTextInteraction) {
            VLLabel::paintEvent(event);
            return;
        }
        QPainter p(this);
        p.setPen(inkColor());
        const QMargins frame = this->frame();
        const QRect area = rect().marginsRemoved(frame);
        qreal y = area.top();
        for (const Paragraph &paragraph : wrapped(area.width()).paragraphs) {
            const qreal height = paragraph.lines * lineHeight();
            if (y + height >= event->rect().top() && y <= event->rect().bottom())
                paragraph.layout->draw(&p, QPointF(area.left(), y));
            y += height;
        }
    }

private:
    struct Paragraph {
        QString text;
        // Shared because a QTextLayout cannot be copied: taking over an unchanged paragraph into a
        // new list copies just the pointer.
        std::shared_ptr<QTextLayout> layout;
        int lines = 1;
        qreal widest = 0;
    };
    // The text wrapped at one width.
    struct Wrapped {
        // The m_version this wrapping was made for. The constructor's setShownText() has already
        // raised m_version to 1, so a new entry with 0 is never taken for a current one.
        quint64 version = 0;
        QList<Paragraph> paragraphs;
        int height = 0;
        int widest = 0;
    };

    // Used for measuring and for painting alike; if the two differed, the text would be wrapped at
    // one width and drawn at another.
    QMargins frame() const { return contentsMargins() + QMargins(margin(), margin(), margin(), margin()); }
    // Rounded up to whole pixels. Line positions in layOut(), the heights in wrapped() and the
    // steps in paintEvent() all count in this unit and so agree.
    int lineHeight() const { return int(std::ceil(QFontMetricsF(font()).lineSpacing())); }

    void becomeSelectable()
    {
        if (textInteractionFlags() == Qt::NoTextInteraction)
            setTextInteractionFlags(Qt::TextSelectableByMouse);
    }

    // Wraps one paragraph with line positions relative to its own top, so that it can be kept and
    // drawn anywhere when the paragraphs above it grow.
    Paragraph layOut(const QString &text, int width) const
    {
        Paragraph made;
        made.text = text;
        made.layout = std::make_shared<QTextLayout>(text, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        made.layout->setTextOption(option);
        made.lines = 0;
        made.layout->beginLayout();
        for (QTextLine line = made.layout->createLine(); line.isValid(); line = made.layout->createLine()) {
            // The width has to be set before the line is measured and before the next one is
            // created: it decides how much text this line takes and where the next begins.
            line.setLineWidth(width);
            line.setPosition(QPointF(0, made.lines * lineHeight()));
            made.widest = std::max(made.widest, line.naturalTextWidth());
            ++made.lines;
        }
        made.layout->endLayout();
        // Even a paragraph that yields no line keeps the height of one, so blank lines in an
        // answer stay visible.
        made.lines = std::max(1, made.lines);
        return made;
    }

    // The text wrapped at `width`, laying out again only the paragraphs that changed since.
    const Wrapped &wrapped(int width) const
    {
        // A bubble narrower than its frame would otherwise ask for a zero or negative width.
        width = std::max(1, width);
        auto at = m_wrapped.find(width);
        if (at == m_wrapped.end()) {
            // A layout asks about a handful of widths; a resized window brings new ones.
            if (m_wrapped.size() >= 4)
                m_wrapped.clear();
            at = m_wrapped.insert(width, Wrapped { 0, {}, 0, 0 });
        }
        Wrapped &w = *at;
        // Within one version the answer comes straight from the cache, which is what makes the
        // repeated questions of a layout cheap.
        if (w.version == m_version)
            return w;
        QList<Paragraph> fresh;
        fresh.reserve(m_paragraphs.size());
        int lines = 0;
        qreal widest = 0;
        for (qsizetype i = 0; i < m_paragraphs.size(); ++i) {
            // Compared by position and text. When "a\nb" grows to "a\nbc\nd", "a" keeps its layout
            // while "bc" and "d" are laid out. Because the text decides and not the version, a
            // width that was not asked about for several versions can still reuse its unchanged
            // paragraphs.
            if (i < w.paragraphs.size() && w.paragraphs.at(i).text == m_paragraphs.at(i))
                fresh.append(w.paragraphs.at(i));
            else
                fresh.append(layOut(m_paragraphs.at(i), width));
            lines += fresh.last().lines;
            widest = std::max(widest, fresh.last().widest);
        }
        w.paragraphs = std::move(fresh);
        w.height = lines * lineHeight();
        // Rounded up with a pixel to spare, so that a bubble given exactly this width does not
        // break its widest line: 211.3 becomes 213. It never exceeds the width the text was
        // wrapped at.
        w.widest = std::min(width, int(std::ceil(widest)) + 1);
        w.version = m_version;
        return w;
    }

    std::function<QColor(bool)> m_tint;
    QStringList m_paragraphs;
    quint64 m_version = 0;
    bool m_whole = false;
    mutable QHash<int, Wrapped> m_wrapped; // by the text's width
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

// The connection is held by reference and has to outlive the view. onAnswer may be empty; the
// suggestion row then stays hidden.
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
    // Takes up the free height below the bubbles, so that a few of them stay at the top instead of
    // being spread out. rebuildBubbles() relies on it being the last item.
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
        // The suggestion is read at the click, not captured, because it changes as the
        // conversation goes on.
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
            // The model is likewise asked for at the click, as another may have been chosen since
            // the button was made; with none, the click does nothing.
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
    // The send button depends on the typed text, so each edit has to bring it up to date.
    connect(m_text, &QLineEdit::textChanged, this, &VLAIChatView::refreshChat);
    m_models = new QToolButton(m_chatPane);
    m_models->setObjectName(QStringLiteral("vlAIModels"));
    m_models->setPopupMode(QToolButton::InstantPopup);
    // The menu starts empty; refresh() fills it whenever the chat pane is shown or the connection
    // changes while it is.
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

    // One shot per burst: chatChanged() arms the timer again when more of an answer arrives.
    m_frame.setSingleShot(true);
    m_frame.setInterval(frameMs);
    connect(&m_frame, &QTimer::timeout, this, &VLAIChatView::updateBubbles);
    connect(&m_chat, &VLAIChat::changed, this, &VLAIChatView::chatChanged);
    connect(&m_ai, &VLAIConn::changed, this, &VLAIChatView::refresh);
    // The signals tell only of later changes, so the present state of the chat and the connection
    // is taken over once by hand.
    rebuildBubbles();
    refresh();
}

void VLAIChatView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Asks the connection again only while its state is still open; showing the view with a
    // settled state starts nothing.
    if (m_ai.state() == VLAIConn::State::checking)
        m_ai.refresh();
}

// The row has no parent yet: it gets one, and with it an owner, when rebuildBubbles() inserts it
// into the list's layout.
VLAIChatView::Bubble VLAIChatView::bubble(const VLAIChat::Msg &msg)
{
    const bool owner = msg.role == QStringLiteral("user");
    Bubble made;
    made.id = msg.id;
    made.row = new QWidget;
    auto *layout = new QHBoxLayout(made.row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *text = new BubbleText(shownText(msg), tintOf(msg), made.row);
    text->setObjectName(owner ? QStringLiteral("vlAIBubbleOwner") : QStringLiteral("vlAIBubbleAnswer"));
    text->setWhole(!msg.streaming);
    made.text = text;
    // The stretch pushes the user's bubbles to the right and the answers to the left; the fixed 40
    // keeps that side visibly free even when a long text takes all the width.
    if (owner)
        layout->addSpacing(40);
    if (owner)
        layout->addStretch(1);
    layout->addWidget(text, 0, Qt::AlignVCenter);
    if (!owner)
        layout->addSpacing(40);
    if (!owner)
        layout->addStretch(1);
    // The message's raw text, not the shown one: fill() can then tell that nothing changed without
    // splitting the answer again.
    made.drawn = msg.text;
    made.streaming = msg.streaming;
    made.error = msg.error;
    return made;
}

void VLAIChatView::fill(Bubble &shown, const VLAIChat::Msg &msg)
{
    if (shown.drawn == msg.text && shown.streaming == msg.streaming && shown.error == msg.error)
        return;
    // Relies on bubble() having put a BubbleText there.
    auto *text = static_cast<BubbleText *>(shown.text);
    // The tint depends on the role and the error flag; the role is taken as fixed for an id, so
    // only the flag is compared.
    if (shown.error != msg.error)
        text->setTint(tintOf(msg));
    text->setShownText(shownText(msg));
    text->setWhole(!msg.streaming);
    shown.drawn = msg.text;
    shown.streaming = msg.streaming;
    shown.error = msg.error;
}

void VLAIChatView::chatChanged()
{
    const QList<VLAIChat::Msg> msgs = m_chat.msgs();
    // With both ends given, std::equal also compares the lengths, so a message added at the end
    // counts as a difference. Only ids are looked at; changed texts are left to fill().
    const bool same = std::equal(msgs.begin(), msgs.end(), m_shown.begin(), m_shown.end(),
        [](const VLAIChat::Msg &msg, const Bubble &shown) { return msg.id == shown.id; });
    if (!same) {
        rebuildBubbles();
    } else if (!m_chat.busy()) {
        // A turn that ended shows its last word at once, with the suggestion it brings.
        updateBubbles();
    } else if (!m_frame.isActive()) {
        // A running timer is not started again: pieces arriving faster than every 16 ms would keep
        // putting it off, and nothing would be drawn until they paused.
        m_frame.start();
    }
    refreshChat();
}

void VLAIChatView::rebuildBubbles()
{
    // Every bubble is brought up to date below, so a waiting frame has nothing left to do.
    m_frame.stop();
    QList<Bubble> kept;
    const QList<VLAIChat::Msg> msgs = m_chat.msgs();
    for (const VLAIChat::Msg &msg : msgs) {
        const auto found
            = std::find_if(m_shown.begin(), m_shown.end(), [&msg](const Bubble &shown) { return shown.id == msg.id; });
        if (found != m_shown.end()) {
            // Copied before the erase, which makes `found` invalid. The copy refers to the same
            // widgets, so the bubble keeps its layouts and its selection state.
            kept.append(*found);
            fill(kept.last(), msg);
            m_shown.erase(found);
        } else {
            kept.append(bubble(msg));
        }
    }
    // The rows still in m_shown belong to messages that are gone. They are hidden at once because
    // deleteLater() waits for the event loop.
    for (const Bubble &gone : std::as_const(m_shown)) {
        m_bubbles->removeWidget(gone.row);
        gone.row->hide();
        gone.row->deleteLater();
    }
    m_shown = kept;
    // The rows in the messages' order, above the closing stretch.
    for (qsizetype at = 0; at < m_shown.size(); ++at) {
        QWidget *row = m_shown.at(at).row;
        // The layout index equals the message index because the stretch comes last. With rows a, b
        // and messages b, c: a has been removed, b is already at 0 and is left alone, and c, whose
        // index is -1, is inserted at 1.
        if (m_bubbles->indexOf(row) != at) {
            m_bubbles->removeWidget(row);
            m_bubbles->insertWidget(int(at), row);
        }
        row->show();
    }
}

void VLAIChatView::updateBubbles()
{

    // When called directly at the end of a turn, this drops the frame that was still waiting.
    m_frame.stop();
    const QList<VLAIChat::Msg> msgs = m_chat.msgs();
    // The loop indexes both lists together, so they must match first. rebuildBubbles() also fills
    // each bubble, so nothing is lost by leaving here or in the middle of the loop.
    if (msgs.size() != m_shown.size())
        return rebuildBubbles();
    for (qsizetype i = 0; i < msgs.size(); ++i) {
        if (msgs.at(i).id != m_shown.at(i).id)
            return rebuildBubbles();
        fill(m_shown[i], msgs.at(i));
    }
}

void VLAIChatView::sendTyped()
{
    // Taken before clear(), which empties the field and, through textChanged, updates the send
    // button.
    const QString typed = m_text->text();
    m_text->clear();
    if (const auto model = m_ai.model())
        m_chat.send(typed, *model);
}

void VLAIChatView::refresh()
{
    const VLAIConn::State state = m_ai.state();
    const std::optional<VLAIModel> model = m_ai.model();
    // Exactly one of the chat pane, the connect pane and the spinner is visible. A ready
    // connection without a model counts as not chatting and shows the connect pane.
    const bool chatting = state == VLAIConn::State::ready && model;
    m_chatPane->setVisible(chatting);
    m_connect->setVisible(!chatting && state != VLAIConn::State::checking);
    m_checking->setVisible(state == VLAIConn::State::checking);
    if (!chatting)
        return;

    m_models->setText(model->label);
    QMenu *menu = m_models->menu();
    // Rebuilt from scratch on each change, as the offered models may differ. Each action keeps its
    // own copy of the model, since the loop's variable is gone by the time it is chosen.
    menu->clear();
    for (const VLAIModel &offered : VLAI::rank(m_ai.models())) {
        menu->addAction(offered.label, this, [this, offered] { m_ai.choose(offered); });
    }
    refreshChat();
}

void VLAIChatView::refreshChat()
{

    const std::optional<QString> suggestion = m_chat.suggestion();
    // Without a handler the answer button would have nothing to call, so a suggestion alone does
    // not show the row.
    m_suggestionRow->setVisible(suggestion && m_onAnswer);
    m_suggestion->setText(QStringLiteral("Совет: ") + suggestion.value_or(QString()));
    // Quick questions are openers: the row goes away with the first message and comes back if the
    // chat is emptied.
    m_quickRow->setVisible(m_chat.msgs().isEmpty());
    for (QPushButton *button : m_quickButtons)
        button->setEnabled(!m_chat.busy());
    // Spaces alone count as nothing typed.
    m_send->setEnabled(!m_chat.busy() && !m_text->text().trimmed().isEmpty());
}
