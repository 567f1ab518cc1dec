/*
 * Takes files by drop or through the choose button and shows the sender's message beneath. A drag
 * with file URLs lights a dashed frame, and leaving or dropping puts it out; the dropped URLs go
 * to DropBatch, while the button goes through FilePicker. The frame is a sibling of the zone, not
 * a child, so the zone has to carry it along whenever it moves, resizes or changes parent.
 */
#include "Parcelo/main/DropZone.h"

#include "OrlinGlass/AccentButtonStyle.h"
#include "OrlinGlass/GlassLook.h"
#include "Parcelo/main/FilePicker.h"
#include "Parcelo/main/WindowStyle.h"
#include "Parcelo/main/engine/DropBatch.h"
#include "Parcelo/main/engine/Pasteboard.h"
#include "Parcelo/main/engine/Sender.h"
#include "Parcelo/main/engine/WindowTexts.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Focus.h"
#include "Velmora/ui/Label.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

// The dashed frame, 8 points beyond the zone on every side. It lies over the zone's parent, so
// that it may reach past the zone without taking room from the zone's content.
class DropHighlight : public QWidget
{
public:
    // Room for the frame around the zone; placeHighlight() adds it on all four sides.
    static constexpr int outset = 8;

    explicit DropHighlight(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("drop.highlight"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(GlassLook::shared().accent(), 2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        pen.setDashPattern({ 3, 3 }); // in pen widths: 6 points on, 6 off
        pen.setDashOffset(0);
        painter.setPen(pen);
        QPainterPath path;
        // The pen is 2 wide and centred on the path, so an inset of 1 lets the stroke run from the
        // edge to 2 points inside. Without it the outer half would be clipped.
        const QRectF inside = QRectF(rect()).adjusted(1, 1, -1, -1); // the stroke stays inside the edge
        path.addRoundedRect(inside, 13, 13);
        painter.drawPath(path);
    }
};

// The frame starts hidden and without a parent; event() hands it to the zone's parent when that
// changes.
DropZone::DropZone(Sender &sender, QWidget *parent)
    : QWidget(parent)
    , m_sender(sender)
    , m_highlight(new DropHighlight)
{
    setObjectName(QStringLiteral("drop"));
    setAcceptDrops(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(8);

    m_icon = new QLabel;
    m_icon->setObjectName(QStringLiteral("drop.icon"));
    m_icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_icon, 0, Qt::AlignHCenter);

    auto *headline = new VLLabel(WindowText::dropHeadline());
    headline->setObjectName(QStringLiteral("drop.headline"));
    headline->setFont(WindowStyle::font(WindowStyle::Text::headline));
    headline->setAlignment(Qt::AlignCenter);
    headline->setWordWrap(true);
    layout->addWidget(headline);

    auto *caption = new VLLabel(WindowText::dropCaption());
    caption->setObjectName(QStringLiteral("drop.caption"));
    caption->setFont(WindowStyle::font(WindowStyle::Text::caption));
    caption->setInk(VLInk(VLInkLevel::secondary));
    caption->setAlignment(Qt::AlignCenter);
    caption->setWordWrap(true);
    layout->addWidget(caption);

    m_choose = new QPushButton(WindowText::chooseFiles());
    m_choose->setObjectName(QStringLiteral("drop.choose"));
    m_choose->setStyle(AccentButtonStyle::accent());
    // The accent button is drawn by the glass style, which draws no focus: the kit rings it.
    vlPressOnReturn(m_choose);
    vlRingOnFocus(m_choose, 11);
    connect(m_choose, &QPushButton::clicked, this, [this] { FilePicker::pickAndSend(m_sender); });
    layout->addWidget(m_choose, 0, Qt::AlignHCenter);

    auto *message = new VLLabel;
    message->setObjectName(QStringLiteral("drop.message"));
    message->setFont(WindowStyle::font(WindowStyle::Text::caption));
    message->setInk(WindowStyle::status(WindowStyle::Status::bad));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    m_message = message;
    layout->addWidget(m_message);

    connect(&m_sender, &Sender::changed, this, &DropZone::refresh);
    connect(&GlassLook::shared(), &GlassLook::changed, this, &DropZone::restyle);
    vlFollowLook(this, [this] { restyle(); });
    // Shows a message the sender may already hold, without waiting for its next change.
    refresh();
}

DropZone::~DropZone()
{
    // The zone's parent owns the frame as its child and may already have deleted it. The pointer
    // is then null, and deleting null does nothing.
    delete m_highlight.data();
}

QWidget *DropZone::highlight() const
{
    return m_highlight;
}

void DropZone::refresh()
{
    const std::optional<QString> message = m_sender.message();
    m_message->setText(message.value_or(QString()));
    // The presence of a message decides, not its text: without one the label is hidden and takes
    // no room.
    m_message->setVisible(message.has_value());
}

void DropZone::restyle()
{
    m_icon->setPixmap(WindowStyle::symbol(QStringLiteral("arrow.down.doc"), 30, GlassLook::shared().accent(), this));
    // The frame reads the accent while painting, so a repaint is enough; the icon above is a
    // finished pixmap and must be made anew.
    if (m_highlight)
        m_highlight->update();
}

// Remembers the state even when there is no frame to show, so that event() can apply it again
// after a change of parent.
void DropZone::setTargeted(bool on)
{
    m_targeted = on;
    if (!m_highlight)
        return;
    placeHighlight();
    // Without a parent the frame would appear as a separate window, so it stays hidden until it
    // has one.
    m_highlight->setVisible(on && m_highlight->parentWidget());
    // Siblings created later would otherwise cover the part of the frame that reaches beyond the
    // zone.
    if (on)
        m_highlight->raise();
}

void DropZone::placeHighlight()
{
    if (!m_highlight)
        return;
    const int o = DropHighlight::outset;
    // geometry() is in the parent's coordinates, which the frame shares as a sibling. A zone at
    // (20, 30) of 300 by 100 gives a frame at (12, 22) of 316 by 116.
    m_highlight->setGeometry(geometry().adjusted(-o, -o, o, o));
}

void DropZone::dragEnterEvent(QDragEnterEvent *event)
{
    // Only file URLs: text and other content neither lights the frame nor can be dropped.
    if (Pasteboard::fileURLs(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setTargeted(true);
}

// Each move gets the same answer as the entry, so the drop stays possible for file URLs only.
void DropZone::dragMoveEvent(QDragMoveEvent *event)
{
    if (Pasteboard::fileURLs(event->mimeData()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void DropZone::dragLeaveEvent(QDragLeaveEvent *event)
{
    setTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void DropZone::dropEvent(QDropEvent *event)
{
    // A drop isn't followed by a leave event, so the frame must be put out here, before the early
    // return for a drop without files.
    setTargeted(false);
    const QList<QUrl> urls = Pasteboard::fileURLs(event->mimeData());
    if (urls.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Each URL joins the batch; one drop of several files becomes one send.
    for (const QUrl &url : urls)
        DropBatch::add(url);
}

bool DropZone::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange && m_highlight) {
        // setParent() hides the frame and resets its position; the call after it places the frame
        // in the new parent and shows it again if a drag is still over the zone.
        m_highlight->setParent(parentWidget());
        setTargeted(m_targeted);
    }
    return QWidget::event(event);
}

void DropZone::moveEvent(QMoveEvent *event)
{
    // The frame isn't a child, so it doesn't move with the zone by itself.
    placeHighlight();
    QWidget::moveEvent(event);
}

void DropZone::resizeEvent(QResizeEvent *event)
{
    placeHighlight();
    QWidget::resizeEvent(event);
}
