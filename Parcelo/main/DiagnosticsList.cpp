/*
 * Shows the scan's checks as rows below a status line, with a button that switches between the
 * problems and all checks. A change of the state and a switch of the button both run refresh(),
 * which asks WindowModel what to show and then reuses, reorders or hides the rows it holds by
 * check id. Colours fixed in a pixmap or palette are renewed separately by restyle(). The state is
 * held by reference and must outlive the list.
 */
#include "Parcelo/main/DiagnosticsList.h"

#include "OrlinGlass/GlassLook.h"
#include "Parcelo/main/WindowStyle.h"
#include "Parcelo/main/engine/AirDropState.h"
#include "Parcelo/main/engine/WindowModel.h"
#include "Parcelo/main/engine/WindowTexts.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Focus.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/StatusDot.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

DiagnosticsList::DiagnosticsList(AirDropState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_showAll(WindowModel::showAll())
{
    setObjectName(QStringLiteral("diagnostics"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    // Status line: the progress indicator before the first scan, or the all-clear label.
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("diag.progress"));
    // A range of 0 to 0 turns the bar into a busy indicator without a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(96, 6);
    layout->addWidget(m_progress, 0, Qt::AlignLeft);

    m_noProblems = new QWidget;
    m_noProblems->setObjectName(QStringLiteral("diag.ok"));
    auto *okLayout = new QHBoxLayout(m_noProblems);
    okLayout->setContentsMargins(0, 0, 0, 0);
    okLayout->setSpacing(6);
    m_noProblemsIcon = new QLabel;
    m_noProblemsIcon->setObjectName(QStringLiteral("diag.ok.icon"));
    auto *okText = new VLLabel(WindowText::noProblems());
    okText->setObjectName(QStringLiteral("diag.ok.text"));
    okText->setFont(WindowStyle::font(WindowStyle::Text::callout));
    okText->setInk(WindowStyle::status(WindowStyle::Status::good));
    okText->setWordWrap(true);
    m_noProblemsText = okText;
    okLayout->addWidget(m_noProblemsIcon, 0, Qt::AlignTop);
    okLayout->addWidget(m_noProblemsText, 1);
    layout->addWidget(m_noProblems);

    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("diag.rows"));
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(8);
    layout->addWidget(rows);

    m_toggle = new QPushButton;
    m_toggle->setObjectName(QStringLiteral("diag.toggle"));
    m_toggle->setFlat(true);
    m_toggle->setCursor(Qt::PointingHandCursor);
    m_toggle->setFont(WindowStyle::font(WindowStyle::Text::caption));
    // A little room around the text for the focus ring.
    m_toggle->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px 4px; text-align: left; }"));
    vlPressOnReturn(m_toggle);
    vlRingOnFocus(m_toggle, 5);
    connect(m_toggle, &QPushButton::clicked, this, [this] { toggleAnimated(); });
    layout->addWidget(m_toggle, 0, Qt::AlignLeft);

    connect(&m_state, &AirDropState::changed, this, &DiagnosticsList::refresh);
    connect(&GlassLook::shared(), &GlassLook::changed, this, &DiagnosticsList::restyle);
    vlFollowLook(this, [this] { restyle(); });
    // Fills the list from the state as it is now; otherwise it would stay unfilled until the next
    // change signal.
    refresh();
}

// Switches without animation. toggleAnimated() also goes through here, so the stored setting and
// the rows stay in step.
void DiagnosticsList::setShowAll(bool on)
{
    m_showAll = on;
    WindowModel::setShowAll(on);
    refresh();
}

// With an old height of 120 and a new hint of 200, the list is pinned at 120, gets its new rows,
// then grows through 160 at half time to 200. A list that isn't visible, or whose height stays the
// same, changes without an animation.
void DiagnosticsList::toggleAnimated()
{
    // The list changes at once; its height eases from the old size to the new one in 0.2 s.
    const int from = height();
    if (isVisible())
        setFixedHeight(from); // holds the old height while the content changes
    setShowAll(!m_showAll);
    // Asked only after setShowAll(), because the target is the height of the new content.
    const int to = sizeHint().height();
    if (!isVisible() || from == to) {
        // setFixedHeight() pins both the minimum and the maximum, so both are released on this
        // early way out too.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        return;
    }
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(200);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(from);
    animation->setEndValue(to);
    connect(animation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { setFixedHeight(value.toInt()); });
    connect(animation, &QVariantAnimation::finished, this, [this] {
        // Without this release the list would keep the final height of the animation when a later
        // scan adds or removes rows.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QStringList DiagnosticsList::shownIds() const
{
    QStringList ids;
    for (int i = 0; i < m_rowsLayout->count(); ++i) {
        auto *row = qobject_cast<DiagnosticsRow *>(m_rowsLayout->itemAt(i)->widget());
        // isHidden() tells whether the row itself was hidden. isVisible() would also be false for
        // each row while the window is closed, and the result would be empty.
        if (row && !row->isHidden())
            ids << row->id();
    }
    return ids;
}

void DiagnosticsList::refresh()
{
    using Status = WindowModel::Diagnostics::Status;
    const WindowModel::Diagnostics content = WindowModel::diagnostics(m_state.checks(), m_showAll);

    m_progress->setVisible(content.status == Status::progress);
    m_noProblems->setVisible(content.status == Status::noProblems);

    // Rows are kept per id; the shown ones are put in the scan's order, the others hidden.
    QSet<QString> shown;
    int index = 0;
    for (const Check &check : content.rows) {
        // A row made for an earlier scan is reused, hidden or not; rows are not deleted when their
        // check disappears.
        DiagnosticsRow *row = m_rows.value(check.id);
        if (!row) {
            row = new DiagnosticsRow(check.id);
            m_rows.insert(check.id, row);
        }
        // Taking the row out and inserting it at the running index sorts the layout step by step.
        // With rows a, b, c and a scan of c, a, the layout becomes c, a, b, and b is then hidden
        // below. For a new row the removal does nothing.
        m_rowsLayout->removeWidget(row);
        m_rowsLayout->insertWidget(index++, row);
        row->fill(check);
        // Shown only after the insertion has given a new row its parent; a widget without one
        // would open as a window of its own.
        row->setVisible(true);
        shown.insert(check.id);
    }
    for (DiagnosticsRow *row : std::as_const(m_rows)) {
        if (!shown.contains(row->id()))
            row->setVisible(false);
    }

    m_toggle->setVisible(content.toggle.has_value());
    // The text is cleared when there is no toggle, while the button is hidden.
    m_toggle->setText(content.toggle.value_or(QString()));
}

// The icon is a finished pixmap with its colour drawn in, so it has to be made again for each
// scheme. The toggle's style sheet names no text colour, which leaves that to the palette.
void DiagnosticsList::restyle()
{
    const bool dark = WindowStyle::dark(this);
    m_noProblemsIcon->setPixmap(WindowStyle::symbol(QStringLiteral("checkmark.circle.fill"), 12,
        WindowStyle::status(WindowStyle::Status::good).resolve(dark), this));
    QPalette palette = m_toggle->palette();
    palette.setColor(QPalette::ButtonText, GlassLook::shared().accent());
    m_toggle->setPalette(palette);
    m_toggle->update();
}

DiagnosticsRow::DiagnosticsRow(const QString &id, QWidget *parent)
    : QWidget(parent)
    , m_id(id)
{
    setObjectName(QStringLiteral("diag.row.") + id);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    // The dot sits 5 points down, level with the title's first line.
    auto *dotColumn = new QVBoxLayout;
    dotColumn->setContentsMargins(0, 5, 0, 0);
    auto *dot = new VLStatusDot(WindowStyle::status(WindowStyle::Status::idle), 9);
    dot->setObjectName(QStringLiteral("diag.row.dot"));
    m_dot = dot;
    dotColumn->addWidget(m_dot);
    dotColumn->addStretch();
    layout->addLayout(dotColumn);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new VLLabel;
    title->setObjectName(QStringLiteral("diag.row.title"));
    title->setFont(WindowStyle::font(13, QFont::Medium));
    title->setWordWrap(true);
    m_title = title;
    auto *detail = new VLLabel;
    detail->setObjectName(QStringLiteral("diag.row.detail"));
    detail->setFont(WindowStyle::font(WindowStyle::Text::caption));
    detail->setInk(VLInk(VLInkLevel::secondary));
    detail->setWordWrap(true);
    m_detail = detail;
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    layout->addLayout(texts, 1);

    m_fixButton = new QPushButton;
    m_fixButton->setObjectName(QStringLiteral("diag.row.fix"));
    WindowStyle::bordered(m_fixButton, WindowStyle::ControlSize::small);
    m_fixButton->setVisible(false);
    // The action is looked up at the click, so this single connection serves whatever fix the
    // latest fill() stored.
    connect(m_fixButton, &QPushButton::clicked, this, [this] {
        if (m_fix)
            m_fix();
    });
    layout->addWidget(m_fixButton, 0, Qt::AlignTop);
}

// Sets every part of the row, since the same row is filled again on later scans and must not keep
// anything of the previous check.
void DiagnosticsRow::fill(const Check &check)
{
    m_level = check.level;
    m_dot->setColor(WindowStyle::status(WindowStyle::statusFor(check.level)));
    m_title->setText(check.title);
    m_detail->setText(check.detail);
    // Hiding the empty label also saves the 2-point gap above it.
    m_detail->setVisible(!check.detail.isEmpty());
    // A fix shows only with both its title and its action.
    const bool fixable = check.fixTitle.has_value() && bool(check.fix);
    // A title without an action, or an action without a title, leaves this empty and the button
    // hidden, even if the previous check had a fix.
    m_fix = fixable ? check.fix : std::function<void()>();
    m_fixButton->setText(check.fixTitle.value_or(QString()));
    m_fixButton->setVisible(fixable);
}
