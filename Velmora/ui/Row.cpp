/*
 * Lays out a label and a value side by side and keeps their first lines on one baseline. The
 * constructor sets up both labels and the layout; restyle() derives the top margins from the two
 * fonts alone, so setValue() can change the text without calling it.
 */
#include "Velmora/ui/Row.h"

#include "Velmora/look/Look.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Label.h"

#include <QFontMetrics>
#include <QHBoxLayout>

#include <algorithm>

VLRow::VLRow(const QString &label, const QString &value, bool mono, QWidget *parent)
    : QWidget(parent)
    , m_label(new VLLabel(label, this))
    , m_value(new VLLabel(value, this))
    , m_mono(mono)
{
    setObjectName(QStringLiteral("vlRow"));
    m_label->setObjectName(QStringLiteral("vlRowLabel"));
    m_value->setObjectName(QStringLiteral("vlRowValue"));
    m_label->setTextFormat(Qt::PlainText);
    m_value->setTextFormat(Qt::PlainText);
    m_label->setInk(Look::dimColor());
    m_value->setWordWrap(true);
    m_value->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // QLabel changes its focus policy when the interaction flags are set, so this has to come
    // after them.
    m_value->setFocusPolicy(Qt::NoFocus);
    m_value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (mono)
        m_value->setLookFont(12, QFont::Normal, Look::FontDesign::Monospaced);
    else
        m_value->setLookFont(13);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_label, 0, Qt::AlignTop);
    row->addSpacing(12);
    // The value takes the rest of the line, so it wraps only when the line is full.
    row->addWidget(m_value, 1, Qt::AlignTop);
    vlFollowLook(this, [this] { restyle(); });
}

void VLRow::setValue(const QString &value)
{
    m_value->setText(value);
}

void VLRow::restyle()
{
    // One first baseline: the text with the smaller ascent moves down by the difference.
    const int a = QFontMetrics(m_label->font()).ascent();
    const int b = QFontMetrics(m_value->font()).ascent();
    // With ascents of 12 for the label and 10 for the value, the label gets 0 and the value 2.
    // This relies on both being aligned to the top of the row.
    m_label->setContentsMargins(0, std::max(0, b - a), 0, 0);
    m_value->setContentsMargins(0, std::max(0, a - b), 0, 0);
}
