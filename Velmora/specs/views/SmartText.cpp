#include "Velmora/specs/views/SmartText.h"

#include "Velmora/specs/Smart.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/KitFonts.h"
#include "Velmora/ui/SystemColors.h"

#include <QResizeEvent>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>

#include <cmath>
#include <memory>

VLSmartText::VLSmartText(const QString &text, double size, bool calm, QWidget *parent)
    : QTextEdit(parent)
    , m_text(text)
    , m_size(size)
    , m_calm(calm)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFocusPolicy(Qt::ClickFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setViewportMargins(0, 0, 0, 0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    vlFollowLook(this, [this] { fill(false); });
}

void VLSmartText::fill(bool force)
{
    const bool dark = VLEnvironment::isDark(this);
    if (m_filled && !force && dark == m_dark)
        return;
    m_dark = dark;
    m_filled = true;

    const QFont base = VLKitFonts::system(int(std::lround(m_size)));
    setFont(base);
    QTextDocument *doc = document();
    doc->setDefaultFont(base);
    doc->clear();

    const QColor foreground = m_calm ? VLSystemColor::secondaryLabel(dark) : VLSystemColor::label(dark);
    const VLSmartString smart = VLSmart::attributed(m_text);
    QTextCursor cursor(doc);
    for (const VLSmartRun &run : smart.runs) {
        QTextCharFormat format;
        format.setFont(base);
        format.setForeground(run.color ? run.color->resolved(dark) : foreground);
        if (run.font) {
            format.setFont(VLKitFonts::system(VLKitFonts::pixels(VLKitFonts::TextStyle::Body),
                *run.font == VLSmartFont::bold ? QFont::Bold : QFont::DemiBold));
        }
        cursor.insertText(smart.piece(run), format);
    }
    updateGeometry();
}

bool VLSmartText::hasHeightForWidth() const
{
    return true;
}

int VLSmartText::heightForWidth(int width) const
{
    const std::unique_ptr<QTextDocument> doc(document()->clone());
    const int frame = 2 * frameWidth();
    doc->setTextWidth(std::max(1, width - frame));
    return int(std::ceil(doc->size().height())) + frame;
}

QSize VLSmartText::sizeHint() const
{
    // It asks for the width the text takes with each paragraph on one line, and for the height it
    // needs at the width it has: a layout holds it at that height, which follows every new width.
    const std::unique_ptr<QTextDocument> doc(document()->clone());
    doc->setTextWidth(-1);
    const int width = int(std::ceil(doc->idealWidth())) + 2 * frameWidth();
    return { width, heightForWidth(this->width()) };
}

QSize VLSmartText::minimumSizeHint() const
{
    // Narrower than that the text still shows, one character a line; the height it then needs is
    // the layout's to ask through heightForWidth, never a minimum of its own.
    return { fontMetrics().averageCharWidth() * 4, sizeHint().height() };
}

void VLSmartText::changeEvent(QEvent *event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        fill(true);
}

void VLSmartText::paintEvent(QPaintEvent *event)
{
    // A host may have set the scheme above a parent the text joined later.
    fill(false);
    QTextEdit::paintEvent(event);
}

void VLSmartText::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    // A new width may need a new height: ask the layout again once it is known.
    const int height = heightForWidth(event->size().width());
    if (height != m_lastHeight) {
        m_lastHeight = height;
        updateGeometry();
    }
}

void VLSmartText::wheelEvent(QWheelEvent *event)
{
    event->ignore();
}
