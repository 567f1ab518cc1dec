/*
 * Builds the home screen once, in the constructor, and from then on only rewrites the contents of
 * widgets that already exist. Button presses and picker choices go out as calls on the AirDrop
 * state, and their results come back through its change signal. On that signal refresh() copies
 * the published values to the dot, summary, picker, hint and note. The sender is only handed on to
 * the drop zone and the history list, which deal with it themselves.
 */
#include "Parcelo/main/MainView.h"

#include "OrlinGlass/SegmentedPicker.h"
#include "Parcelo/main/DiagnosticsList.h"
#include "Parcelo/main/DropZone.h"
#include "Parcelo/main/GlassSection.h"
#include "Parcelo/main/HistoryList.h"
#include "Parcelo/main/WindowStyle.h"
#include "Parcelo/main/engine/AirDropState.h"
#include "Parcelo/main/engine/Sender.h"
#include "Parcelo/main/engine/WindowTexts.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/StatusDot.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Fixed English words for the segments' identifiers, such as "visibility.contacts"; the text the
// user sees comes from title() instead. The everyone case leaves the switch, so the last return
// also serves a value outside the enumeration.
QString visibilityName(Visibility v)
{
    switch (v) {
    case Visibility::off:
        return QStringLiteral("off");
    case Visibility::contacts:
        return QStringLiteral("contacts");
    case Visibility::everyone:
        break;
    }
    return QStringLiteral("everyone");
}

// The label comes back without a parent, so the caller has to place it in a section. It wraps,
// which lets a long translation grow downwards instead of widening the window.
VLLabel *caption(const QString &text, const char *name)
{
    auto *label = new VLLabel(text);
    label->setObjectName(QLatin1String(name));
    label->setFont(WindowStyle::font(WindowStyle::Text::caption));
    label->setInk(VLInk(VLInkLevel::secondary));
    label->setWordWrap(true);
    return label;
}

} // namespace

MainView::MainView(QWidget *parent)
    : MainView(AirDropState::shared(), Sender::shared(), parent)
{ }

// References are kept, not copies, so the state and the sender must both outlive the view. The
// other constructor meets this with the shared objects.
MainView::MainView(AirDropState &state, Sender &sender, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_sender(sender)
{
    setObjectName(QStringLiteral("home"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    // makeHeader() and makeVisibility() also set the dot, summary, picker, hint and note members.
    // refresh() uses these without a null test, so both calls have to come before it.
    layout->addWidget(makeHeader());

    auto *send = new GlassSection(WindowText::sendTitle());
    send->setObjectName(QStringLiteral("section.send"));
    m_drop = new DropZone(m_sender);
    send->addWidget(m_drop);
    layout->addWidget(send);

    layout->addWidget(makeVisibility());

    auto *diagnostics = new GlassSection(WindowText::diagnosticsTitle());
    diagnostics->setObjectName(QStringLiteral("section.diagnostics"));
    m_diagnostics = new DiagnosticsList(m_state);
    diagnostics->addWidget(m_diagnostics);
    layout->addWidget(diagnostics);

    auto *history = new GlassSection(WindowText::historyTitle());
    history->setObjectName(QStringLiteral("section.history"));
    m_history = new HistoryList(m_sender);
    history->addWidget(m_history);
    layout->addWidget(history);

    auto *footnote = new VLLabel(WindowText::footnote());
    footnote->setObjectName(QStringLiteral("home.footnote"));
    footnote->setFont(WindowStyle::font(WindowStyle::Text::caption2));
    footnote->setInk(VLInk(VLInkLevel::tertiary));
    footnote->setWordWrap(true);
    layout->addWidget(footnote);

    // The signal reports later changes only, so the first values are filled in by hand. With this
    // view as the receiver, the connection ends when the view is destroyed.
    connect(&m_state, &AirDropState::changed, this, &MainView::refresh);
    refresh();
}

QWidget *MainView::makeHeader()
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("home.header"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    // Idle is a placeholder colour: the refresh() at the end of the constructor replaces it with
    // the state's own.
    m_dot = new VLStatusDot(WindowStyle::status(WindowStyle::Status::idle), 9);
    m_dot->setObjectName(QStringLiteral("home.dot"));
    row->addWidget(m_dot, 0, Qt::AlignVCenter);

    auto *summary = new VLLabel;
    summary->setObjectName(QStringLiteral("home.summary"));
    summary->setFont(WindowStyle::font(20, QFont::DemiBold));
    // A long summary wraps within the row; it takes the room between the dot and the button, which
    // keeps to the trailing edge.
    summary->setWordWrap(true);
    summary->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_summary = summary;
    row->addWidget(m_summary, 1, Qt::AlignVCenter);

    auto *check = new QPushButton(WindowText::check());
    check->setObjectName(QStringLiteral("home.check"));
    WindowStyle::bordered(check);
    // The dot and summary change when the refresh publishes; the press does nothing else.
    connect(check, &QPushButton::clicked, this, [this] { m_state.refresh(); });
    row->addWidget(check, 0, Qt::AlignVCenter);
    return header;
}

GlassSection *MainView::makeVisibility()
{
    auto *section = new GlassSection(WindowText::visibilityTitle());
    section->setObjectName(QStringLiteral("section.visibility"));

    m_picker = new SegmentedPicker;
    m_picker->setObjectName(QStringLiteral("visibility.picker"));
    // The tag is the enumeration's integer. The picked handler casts it back to a Visibility and
    // refresh() selects by the same number, so these places have to agree.
    for (const Visibility::Value v : Visibility::allCases)
        m_picker->addSegment(Visibility(v).title(), int(v), QStringLiteral("visibility.") + visibilityName(v));
    // The picker stores nothing: it shows the published visibility, which changes only when the
    // refresh that ends the switch reads the setting back.
    connect(m_picker, &SegmentedPicker::picked, this, [this](const QVariant &tag) {
        m_state.set(Visibility(Visibility::Value(tag.toInt())));
        // set() only starts the switch, so the published value is still the old one here. With
        // contacts published and everyone picked, the picker goes back to contacts and moves to
        // everyone once the state has read that back.
        m_picker->select(int(m_state.visibility()));
    });
    section->addWidget(m_picker);

    m_hint = caption(QString(), "visibility.hint");
    section->addWidget(m_hint);

    // The ink is set through this VLLabel pointer because the member that keeps the label is a
    // plain QLabel.
    auto *note = new VLLabel;
    note->setObjectName(QStringLiteral("visibility.note"));
    note->setFont(WindowStyle::font(WindowStyle::Text::caption));
    note->setInk(WindowStyle::status(WindowStyle::Status::warn));
    note->setWordWrap(true);
    m_note = note;
    section->addWidget(m_note);

    section->addWidget(caption(WindowText::receiveText(), "visibility.receive"));

    auto *buttons = new QWidget;
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    auto *finder = new QPushButton(WindowText::finderAirDrop());
    finder->setObjectName(QStringLiteral("visibility.finder"));
    WindowStyle::bordered(finder);
    connect(finder, &QPushButton::clicked, this, [this] { m_state.openFinderAirDrop(); });
    auto *downloads = new QPushButton(WindowText::openDownloads());
    downloads->setObjectName(QStringLiteral("visibility.downloads"));
    WindowStyle::bordered(downloads);
    connect(downloads, &QPushButton::clicked, this, [this] { m_state.openDownloadsFolder(); });
    row->addWidget(finder);
    row->addWidget(downloads);
    // The stretch takes the spare width, so the two buttons keep their own size at the leading
    // edge.
    row->addStretch(1);
    section->addWidget(buttons);
    return section;
}

void MainView::refresh()
{
    // The colour takes two steps: the state's dot becomes a status, and the status selects the
    // colour.
    m_dot->setColor(WindowStyle::status(WindowStyle::statusFor(m_state.dot())));
    m_summary->setText(m_state.summary());
    m_picker->select(int(m_state.visibility()));
    m_hint->setText(m_state.visibility().hint());
    const std::optional<QString> note = m_state.note();
    m_note->setText(note.value_or(QString()));
    m_note->setVisible(note.has_value()); // no empty line without a note
}
