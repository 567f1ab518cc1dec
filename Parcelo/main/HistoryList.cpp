/*
 * Shows the sender's history as a fixed set of rows, built once and then filled, shown or hidden.
 * Sender::changed leads to refresh(), which reads the history anew and passes entries to the rows
 * by position. Actions go the other way: a row emits its paths to be sent again, and the clear
 * button stores an empty history in the sender. The list keeps no copy of the history, while each
 * row holds the fields it needs to redraw itself.
 */
#include "Parcelo/main/HistoryList.h"

#include "Parcelo/main/WindowStyle.h"
#include "Parcelo/main/engine/HistoryEntry.h"
#include "Parcelo/main/engine/Sender.h"
#include "Parcelo/main/engine/WindowModel.h"
#include "Parcelo/main/engine/WindowTexts.h"
#include "Velmora/core/Strings.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Focus.h"
#include "Velmora/ui/Label.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

HistoryList::HistoryList(Sender &sender, QWidget *parent)
    : QWidget(parent)
    , m_sender(sender)
{
    setObjectName(QStringLiteral("history"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto *empty = new VLLabel(WindowText::nothingSent());
    empty->setObjectName(QStringLiteral("history.empty"));
    empty->setFont(WindowStyle::font(WindowStyle::Text::caption));
    empty->setInk(VLInk(VLInkLevel::secondary));
    empty->setWordWrap(true);
    m_empty = empty;
    layout->addWidget(m_empty);

    // The rows stay for the list's lifetime, so their connections are made once and a refresh
    // creates no widgets.
    for (int i = 0; i < WindowModel::historyRows; ++i) {
        auto *row = new HistoryRow(i);
        connect(row, &HistoryRow::again, this, [this](const QStringList &paths) {
            // The paths are copied into URLs before send() is called, so a refresh that refills
            // this row during the call can't alter the batch.
            QList<QUrl> urls;
            for (const QString &path : paths)
                urls << QUrl::fromLocalFile(path);
            m_sender.send(urls);
        });
        m_rows << row;
        layout->addWidget(row);
    }

    m_clear = new QPushButton(WindowText::clearHistory());
    m_clear->setObjectName(QStringLiteral("history.clear"));
    m_clear->setFlat(true);
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setFont(WindowStyle::font(WindowStyle::Text::caption));
    // A little room around the text for the focus ring.
    m_clear->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px 4px; text-align: left; }"));
    vlPressOnReturn(m_clear);
    vlRingOnFocus(m_clear, 5);
    connect(m_clear, &QPushButton::clicked, this, [this] {
        m_sender.setHistory({}); // stores the empty history too
    });
    layout->addWidget(m_clear, 0, Qt::AlignLeft);

    connect(&m_sender, &Sender::changed, this, &HistoryList::refresh);
    vlFollowLook(this, [this] {
        QPalette palette = m_clear->palette();
        // The ink is resolved to one fixed colour for the dark or light look, so it has to be set
        // again when the look changes.
        palette.setColor(QPalette::ButtonText, *VLInk(VLInkLevel::secondary).resolve(WindowStyle::dark(this)));
        m_clear->setPalette(palette);
    });
    // Fills the list for the first time; it comes last because refresh() uses the rows, the empty
    // text and the clear button.
    refresh();
}

int HistoryList::shownRows() const
{
    // isHidden() tells whether a row itself was hidden, so the count also holds while the window
    // isn't on screen, when isVisible() would be false for every row.
    return int(std::count_if(m_rows.begin(), m_rows.end(), [](const HistoryRow *row) { return !row->isHidden(); }));
}

void HistoryList::refresh()
{
    const QList<HistoryEntry> &history = m_sender.history();
    const QList<HistoryEntry> shown = WindowModel::history(history);
    // The empty text and the clear button go by the whole history, the rows by the part
    // WindowModel picks from it.
    m_empty->setVisible(history.isEmpty());
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (i < shown.size())
            m_rows.at(i)->fill(shown.at(i));
        // With two entries to show, rows 0 and 1 are filled and the rest hidden. A hidden row
        // keeps its old content until it is filled again.
        m_rows.at(i)->setVisible(i < shown.size());
    }
    m_clear->setVisible(!history.isEmpty());
}

HistoryRow::HistoryRow(int index, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("history.row.") + QString::number(index));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_icon = new QLabel;
    m_icon->setObjectName(QStringLiteral("history.row.icon"));
    layout->addWidget(m_icon);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new VLLabel;
    name->setObjectName(QStringLiteral("history.row.summary"));
    name->setFont(WindowStyle::font(13, QFont::Normal));
    name->setMinimumWidth(40);
    // The text's own width is ignored, so a long summary can't widen the window; the label takes
    // what the row leaves it, down to 40 pixels.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_name = name;
    auto *date = new VLLabel;
    date->setObjectName(QStringLiteral("history.row.date"));
    date->setFont(WindowStyle::font(WindowStyle::Text::caption2));
    date->setInk(VLInk(VLInkLevel::secondary));
    m_date = date;
    texts->addWidget(m_name);
    texts->addWidget(m_date);
    layout->addLayout(texts, 1);

    m_again = new QPushButton(WindowText::sendAgain());
    m_again->setObjectName(QStringLiteral("history.row.again"));
    WindowStyle::bordered(m_again, WindowStyle::ControlSize::small);
    // m_paths is read at the moment of the click, so a row that has been refilled sends its
    // present entry.
    connect(m_again, &QPushButton::clicked, this, [this] { emit again(m_paths); });
    layout->addWidget(m_again);

    vlFollowLook(this, [this] { restyle(); });
}

void HistoryRow::fill(const HistoryEntry &entry)
{
    // The fields are stored first, because elide() and restyle() read them and also run later
    // without an entry at hand.
    m_done = entry.done;
    m_paths = entry.paths;
    m_summary = entry.summary();
    m_name->setToolTip(m_summary);
    m_date->setText(VL::date(entry.date, true));
    elide();
    restyle();
}

void HistoryRow::restyle()
{
    const WindowStyle::Status status = m_done ? WindowStyle::Status::good : WindowStyle::Status::idle;
    const QString symbol = m_done ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("clock");
    // The pixmap has its colour drawn in, so a new state or a new look needs a new one.
    m_icon->setPixmap(
        WindowStyle::symbol(symbol, 14, WindowStyle::status(status).resolve(WindowStyle::dark(this)), this));
}

// The summary takes one line; a longer one ends in an ellipsis.
void HistoryRow::elide()
{
    const int width = std::max(m_name->width(), 40);
    // Cut from m_summary, not from the label's text, so that a widened row gets back the words it
    // had lost; the full text stays in the tooltip.
    m_name->setText(m_name->fontMetrics().elidedText(m_summary, Qt::ElideRight, width));
}

void HistoryRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The width available to the summary may have changed with the row.
    elide();
}
