/*
 * Shows the wizard as three nested widgets: a window that owns its lifetime, a view with header,
 * list and footer, and one row per permission. Clicks go to the model or open a settings pane; the
 * model answers with changed(), and the view then copies the model's rows into its row widgets by
 * index. Colours take a separate path, so a change of scheme recolours without touching the state.
 * When the model reports that everything is granted, the window closes itself after a delay, and
 * closing stops the poll, refreshes the report and frees the window.
 */
#include "Velmora/access/AccessFirstRunWindow.h"

#include "Velmora/access/AccessCheck.h"
#include "Velmora/access/AccessFirstRun.h"
#include "Velmora/access/AccessReport.h"
#include "Velmora/access/AccessTexts.h"
#include "Velmora/look/Look.h"
#include "Velmora/ui/Divider.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/KitFonts.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/Spinner.h"
#include "Velmora/ui/SymbolIcons.h"
#include "Velmora/ui/SystemColors.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int windowWidth = 540;
// The least height; the window's constructor raises it when the rows need more.
constexpr int windowHeight = 420;
constexpr int statusWidth = 150;

// The platform's text styles in points (our logical pixels).
constexpr int title2 = 17;
constexpr int body = 13;
constexpr int callout = 12;
constexpr int caption = 10;

QColor tint(const QWidget *widget)
{
    return Look::accentColor().resolve(VLEnvironment::isDark(widget));
}

// The colour is baked into the pixmap, so a glyph must be made anew when the scheme changes; the
// recolor() methods do that.
QPixmap glyph(const QString &symbol, qreal points, const QColor &color)
{
    return QPixmap::fromImage(VLSymbolIcons::image(symbol, points, color, std::nullopt, 2));
}

VLLabel *text(const QString &words, int pixels, QFont::Weight weight, QWidget *parent)
{
    auto *label = new VLLabel(words, parent);
    label->setFont(VLKitFonts::system(pixels, weight));
    return label;
}

VLLabel *wrapping(const QString &words, int pixels, QWidget *parent)
{
    VLLabel *label = text(words, pixels, QFont::Normal, parent);
    label->setWordWrap(true);
    // With the Minimum policy the size hint is the lower bound, so the layout cannot squeeze a
    // wrapped text below the height it asks for.
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return label;
}

// Gives a function instead of a colour, so a label can resolve it for the scheme in force. When
// the ink level has no colour of its own, the primary colour at 0.55 stands in.
VLLabel::Ink secondary()
{
    return [](bool dark) {
        return VLInk(VLInkLevel::secondary).resolve(dark).value_or(VLSystemColor::primary(dark, 0.55));
    };
}

// The list's background: a rounded rectangle in the primary colour at 5 %.
class ListBox final : public QWidget
{
public:
    explicit ListBox(QWidget *parent)
        : QWidget(parent)
    { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        // The scheme is read at each paint, so a repaint is enough to follow a change.
        p.fillPath(path, VLSystemColor::primary(VLEnvironment::isDark(this), 0.05));
    }
};

} // namespace

// --- VLAccessFirstRunRow

VLAccessFirstRunRow::VLAccessFirstRunRow(
    std::shared_ptr<VLAccessFirstRunModel> model, VLAccessKind kind, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_kind(kind)
{
    setObjectName(QStringLiteral("vl.access.firstrun.") + VLAccess::rawValue(kind));
    // The constructor only builds the widgets. The reason and the hint start empty, and which
    // status widget shows is settled by update(), so a row must be updated before it is shown.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(12);

    m_symbol = new QLabel(this);
    // A fixed width keeps the names of different rows in one line, however wide their symbols are.
    // The dividers in the view count on this 28.
    m_symbol->setFixedWidth(28);
    m_symbol->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(m_symbol, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    VLLabel *name = text(VLAccess::title(kind), body, QFont::DemiBold, this);
    name->setObjectName(QStringLiteral("name"));
    texts->addWidget(name);
    m_why = wrapping(QString(), callout, this);
    m_why->setObjectName(QStringLiteral("why"));
    m_why->setInk(secondary());
    texts->addWidget(m_why);
    m_hint = wrapping(QString(), caption, this);
    m_hint->setObjectName(QStringLiteral("hint"));
    texts->addWidget(m_hint);
    layout->addLayout(texts, 1);
    layout->addSpacing(8);

    // The status column: one of these shows at a time.
    auto *status = new QVBoxLayout;
    status->setSpacing(0);
    m_granted = new QWidget(this);
    auto *grantedLayout = new QHBoxLayout(m_granted);
    grantedLayout->setContentsMargins(0, 0, 0, 0);
    grantedLayout->setSpacing(4);
    m_grantedIcon = new QLabel(m_granted);
    m_grantedText = text(VLAccess::t(QStringLiteral("access.s.granted")), callout, QFont::Normal, m_granted);
    m_grantedText->setObjectName(QStringLiteral("granted"));
    m_grantedText->setInk([](bool dark) { return VLSystemColor::green(dark); });
    grantedLayout->addWidget(m_grantedIcon);
    grantedLayout->addWidget(m_grantedText);
    status->addWidget(m_granted, 0, Qt::AlignRight | Qt::AlignTop);

    m_asking = new QWidget(this);
    m_asking->setMaximumWidth(statusWidth);
    auto *askingLayout = new QHBoxLayout(m_asking);
    askingLayout->setContentsMargins(0, 0, 0, 0);
    askingLayout->setSpacing(6);
    askingLayout->addWidget(new VLSpinner(14, m_asking), 0, Qt::AlignVCenter);
    m_askingText = wrapping(QString(), caption, m_asking);
    m_askingText->setObjectName(QStringLiteral("asking"));
    m_askingText->setInk(secondary());
    // The 20 taken off is the spinner's 14 plus the spacing of 6, which leaves 130 of the 150 for
    // the text to wrap in.
    m_askingText->setWidthLimit(statusWidth - 20);
    askingLayout->addWidget(m_askingText, 1);
    status->addWidget(m_asking, 0, Qt::AlignRight | Qt::AlignTop);

    m_lanLater = wrapping(VLAccess::t(QStringLiteral("first.lan.later")), caption, this);
    m_lanLater->setObjectName(QStringLiteral("lanLater"));
    m_lanLater->setInk(secondary());
    m_lanLater->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_lanLater->setMaximumWidth(statusWidth);
    m_lanLater->setWidthLimit(statusWidth);
    status->addWidget(m_lanLater, 0, Qt::AlignRight | Qt::AlignTop);

    m_allow = new QPushButton(VLAccess::t(QStringLiteral("first.allow")), this);
    m_allow->setObjectName(QStringLiteral("allow"));
    // Return belongs to the "Done" button, so the buttons in the rows do not offer themselves as
    // the default.
    m_allow->setAutoDefault(false);
    status->addWidget(m_allow, 0, Qt::AlignRight | Qt::AlignTop);
    m_open = new QPushButton(VLAccess::t(QStringLiteral("access.open")), this);
    m_open->setObjectName(QStringLiteral("open"));
    m_open->setAutoDefault(false);
    status->addWidget(m_open, 0, Qt::AlignRight | Qt::AlignTop);
    // Takes up the spare height below, so the visible status widget stays level with the name.
    status->addStretch(1);
    layout->addLayout(status);

    // The row holds the model weakly, so a click after the model is gone does nothing. The outcome
    // is not handled here: it comes back through changed() and update().
    connect(m_allow, &QPushButton::clicked, this, [this] {
        if (const auto model = m_model.lock())
            model->ask(m_kind);
    });
    connect(m_open, &QPushButton::clicked, this, [this] {
        const auto model = m_model.lock();
        if (!model)
            return;
        // Full Disk Access goes through the model, which also copies the app's path, marks the row
        // as waiting and records the request. For the other kinds this just opens the pane and
        // leaves the row as it is.
        if (m_kind == VLAccessKind::fullDisk)
            model->ask(VLAccessKind::fullDisk);
        else
            VLAccess::open(m_kind, model->bundle());
    });

    vlFollowLook(this, [this] { recolor(); });
}

// Takes over a new state from the model. This overload hides QWidget::update(), so a plain repaint
// of a row has to name the base class.
void VLAccessFirstRunRow::update(const VLAccessFirstRunModel::Row &row)
{
    // Kept because recolor() needs the state too, and may run later without a new row.
    m_row = row;
    m_why->setText(row.why);

    // At most one hint under the reason.
    QString hint;
    // The order matters: a row that waits for its switch may also be denied. Screen recording
    // answered with denied keeps asking set, so it shows the restart hint and not the note on
    // refusal.
    if (row.asking && row.kind == VLAccessKind::fullDisk && row.state != VLAccessState::granted)
        hint = VLAccess::t(QStringLiteral("first.fda.hint"));
    else if (row.asking && row.kind == VLAccessKind::screen && row.state != VLAccessState::granted)
        hint = VLAccess::t(QStringLiteral("first.restart"));
    else if (row.state == VLAccessState::denied)
        hint = VLAccess::t(QStringLiteral("access.denied.note"));
    m_hint->setText(hint);
    m_hint->setVisible(!hint.isEmpty());

    // Each flag below excludes the ones before it, so exactly one of the five is true. A refused
    // camera that is not being asked fails granted, asking and lanLater, fails allow because it is
    // denied, and so ends at open. An idle local network with an unknown state stops at lanLater.
    const bool granted = row.state == VLAccessState::granted;
    const bool asking = !granted && row.asking;
    const bool lanLater
        = !granted && !asking && row.kind == VLAccessKind::localNetwork && row.state == VLAccessState::unknown;
    const bool allow
        = !granted && !asking && !lanLater && row.kind != VLAccessKind::fullDisk && row.state != VLAccessState::denied;
    // What remains is Full Disk Access, which has no question to show, and any refused kind.
    const bool open = !granted && !asking && !lanLater && !allow;
    // The same three kinds that the model polls; their switch is turned on in Settings, so the
    // text speaks of waiting and not of a question.
    const bool waitsForSwitch = row.kind == VLAccessKind::fullDisk || row.kind == VLAccessKind::screen
        || row.kind == VLAccessKind::accessibility;
    m_askingText->setText(VLAccess::t(waitsForSwitch ? QStringLiteral("first.wait") : QStringLiteral("first.asking")));
    m_granted->setVisible(granted);
    m_asking->setVisible(asking);
    m_lanLater->setVisible(lanLater);
    m_allow->setVisible(allow);
    m_open->setVisible(open);
    // Must follow the storing of m_row, since the hint's colour depends on the state as well as on
    // the scheme.
    recolor();
}

void VLAccessFirstRunRow::recolor()
{
    const bool dark = VLEnvironment::isDark(this);
    m_symbol->setPixmap(glyph(VLAccess::symbol(m_kind), 16, tint(this)));
    m_grantedIcon->setPixmap(glyph(QStringLiteral("checkmark.circle.fill"), callout, VLSystemColor::green(dark)));
    // Repeats the conditions of the first two hints in update(): a hint about a pending step is
    // orange, the note on refusal red. A new waiting hint has to be added in both places.
    const bool orange = m_row.asking && m_row.state != VLAccessState::granted
        && (m_row.kind == VLAccessKind::fullDisk || m_row.kind == VLAccessKind::screen);
    m_hint->setInk([orange](bool dark) { return orange ? VLSystemColor::orange(dark) : VLSystemColor::red(dark); });
}

// --- VLAccessFirstRunView

VLAccessFirstRunView::VLAccessFirstRunView(
    std::shared_ptr<VLAccessFirstRunModel> model, std::function<void()> close, QWidget *parent)
    : QWidget(parent)
    , m_model(std::move(model))
{
    setObjectName(QStringLiteral("vl.access.firstrun"));
    setFixedWidth(windowWidth);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(22, 22, 22, 22);
    outer->setSpacing(14);

    // Header: the lock, the title and the app.
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    m_lock = new QLabel(this);
    header->addWidget(m_lock, 0, Qt::AlignVCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    VLLabel *title = text(VLAccess::t(QStringLiteral("first.title")), title2, QFont::Bold, this);
    title->setObjectName(QStringLiteral("title"));
    titles->addWidget(title);
    VLLabel *app = text(m_model->app(), body, QFont::Normal, this);
    app->setObjectName(QStringLiteral("app"));
    app->setInk(secondary());
    titles->addWidget(app);
    header->addLayout(titles, 1);
    outer->addLayout(header);

    QString introText = VLAccess::t(QStringLiteral("first.intro"));
    // The translated sentence carries %@ where the app's name belongs.
    introText.replace(QStringLiteral("%@"), m_model->app());
    VLLabel *intro = wrapping(introText, body, this);
    intro->setObjectName(QStringLiteral("intro"));
    intro->setInk(secondary());
    // The window's width less both side margins: 540 - 44 = 496.
    intro->setWidthLimit(windowWidth - 2 * 22);
    outer->addWidget(intro);

    // The list: one row per kind, dividers between them.
    auto *list = new ListBox(this);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(10, 4, 10, 4);
    rows->setSpacing(0);
    // The row widgets are built once, in the model's order. refresh() pairs them by index, so the
    // model's list must keep its length and order while the view lives.
    const QList<VLAccessFirstRunModel::Row> &modelRows = m_model->rows();
    for (qsizetype i = 0; i < modelRows.size(); ++i) {
        auto *row = new VLAccessFirstRunRow(m_model, modelRows.at(i).kind, list);
        m_rows << row;
        rows->addWidget(row);
        if (i + 1 < modelRows.size()) {
            auto *line = new QHBoxLayout;
            // 40 is the symbol column of 28 plus the spacing of 12, so the line starts under the
            // names and not under the symbols.
            line->setContentsMargins(40, 0, 0, 0);
            line->addWidget(new VLDivider(0.12, list));
            rows->addLayout(line);
        }
    }
    outer->addWidget(list);

    // Footer: all set or busy on the left, the buttons on the right.
    auto *footer = new QHBoxLayout;
    m_all = new QWidget(this);
    auto *allLayout = new QHBoxLayout(m_all);
    allLayout->setContentsMargins(0, 0, 0, 0);
    allLayout->setSpacing(4);
    m_allIcon = new QLabel(m_all);
    m_allText = text(VLAccess::t(QStringLiteral("first.all")), body, QFont::Normal, m_all);
    m_allText->setObjectName(QStringLiteral("all"));
    m_allText->setInk([](bool dark) { return VLSystemColor::green(dark); });
    allLayout->addWidget(m_allIcon);
    allLayout->addWidget(m_allText);
    footer->addWidget(m_all);
    m_spinner = new VLSpinner(16, this);
    m_spinner->setObjectName(QStringLiteral("running"));
    footer->addWidget(m_spinner);
    // Keeps the buttons at the right edge even when both widgets on the left are hidden.
    footer->addStretch(1);
    m_later = new QPushButton(VLAccess::t(QStringLiteral("first.later")), this);
    m_later->setObjectName(QStringLiteral("later"));
    m_later->setAutoDefault(false);
    footer->addWidget(m_later);
    m_done = new QPushButton(VLAccess::t(QStringLiteral("first.done")), this);
    m_done->setObjectName(QStringLiteral("done"));
    // Outside a QDialog this does not bring the Return key to the button; the window adds
    // shortcuts for that.
    m_done->setDefault(true);
    footer->addWidget(m_done);
    outer->addLayout(footer);

    // "Later" and "Done" do the same: they close the window. Neither cancels the questions still
    // to come, because the model's pending steps keep it alive.
    connect(m_later, &QPushButton::clicked, this, [close] { close(); });
    connect(m_done, &QPushButton::clicked, this, [close] { close(); });
    connect(m_model.get(), &VLAccessFirstRunModel::changed, this, [this] { refresh(); });
    vlFollowLook(this, [this] { recolor(); });
    // changed() only tells of later changes, so the first state has to be fetched here. The window
    // also measures its height after this.
    refresh();
}

void VLAccessFirstRunView::refresh()
{
    const QList<VLAccessFirstRunModel::Row> &rows = m_model->rows();
    // The double bound keeps the index inside both lists.
    for (qsizetype i = 0; i < rows.size() && i < m_rows.size(); ++i)
        m_rows.at(i)->update(rows.at(i));
    const bool all = m_model->allGranted();
    m_all->setVisible(all);
    // Testing all first matters after the last answer: the model stays running for one more pause
    // (600 ms by default), and without the test the spinner would show beside the "all set" text.
    m_spinner->setVisible(!all && m_model->running());
    m_later->setVisible(!all);
}

void VLAccessFirstRunView::recolor()
{
    const bool dark = VLEnvironment::isDark(this);
    m_lock->setPixmap(glyph(QStringLiteral("lock.shield.fill"), 30, tint(this)));
    m_allIcon->setPixmap(glyph(QStringLiteral("checkmark.seal.fill"), body, VLSystemColor::green(dark)));
}

// --- VLAccessFirstRunWindow

VLAccessFirstRunWindow::VLAccessFirstRunWindow(std::shared_ptr<VLAccessFirstRunModel> model)
    : QWidget(nullptr,
        Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint
            | Qt::CustomizeWindowHint)
    , m_model(std::move(model))
{
    setWindowTitle(VLAccess::t(QStringLiteral("first.title")) + QStringLiteral(" — ") + m_model->app());
    // The callbacks below may be called after the window is gone, so they hold a guarded pointer
    // and test it before use.
    QPointer<VLAccessFirstRunWindow> self(this);
    m_view = new VLAccessFirstRunView(m_model, [self] {
        if (self)
            self->close();
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // With its twin below the view, this centres a view that is shorter than the window.
    layout->addStretch(1);
    layout->addWidget(m_view);
    layout->addStretch(1);

    // Return presses "Done" wherever the focus is.
    for (const int key : { Qt::Key_Return, Qt::Key_Enter }) {
        // Two shortcuts are needed because Qt reports the keypad's Enter as a key of its own.
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, m_view->doneButton(), &QPushButton::click);
    }

    // 540 × 420; a long list of rows may make it taller, never wider.
    const int needed
        = layout->hasHeightForWidth() ? layout->totalHeightForWidth(windowWidth) : layout->totalSizeHint().height();
    // A needed height of 380 gives 540 × 420, one of 510 gives 540 × 510. The size is fixed, so
    // the user cannot resize the window.
    setFixedSize(windowWidth, std::max(windowHeight, needed));

    // The model may call this more than once, as it does so after each check that finds nothing
    // left to grant.
    m_model->onAllGranted = [self] {
        if (!self)
            return;
        // The delay leaves the finished list on screen for a moment. With the window as the
        // timer's context, the timer is dropped if the window is destroyed first.
        QTimer::singleShot(self->m_closeDelayMs, self, [self] {
            if (self)
                self->close();
        });
    };
    vlFollowLook(this, [this] { applyScheme(); });
}

VLAccessFirstRunWindow::~VLAccessFirstRunWindow()
{
    // The model can outlive the window, since a sequence of questions holds it, so it must not
    // keep a callback that belongs to this window.
    if (m_model)
        m_model->onAllGranted = nullptr;
    // Covers a window destroyed without being closed; after a normal close this changes nothing.
    VLAccessFirstRun::forget(this);
}

void VLAccessFirstRunWindow::applyScheme()
{
    // The platform's buttons take their colours from the palette: give them the scheme's.
    const bool dark = VLEnvironment::isDark(this);
    QPalette p = palette();
    const QColor window = dark ? QColor(30, 30, 32) : QColor(236, 236, 236);
    const QColor button = dark ? QColor(72, 72, 76) : QColor(252, 252, 252);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, VLSystemColor::label(dark));
    p.setColor(QPalette::WindowText, VLSystemColor::label(dark));
    // Child widgets inherit the palette, which is how the colours reach the buttons in the rows
    // and the footer.
    setPalette(p);
    update();
}

void VLAccessFirstRunWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Reads the colour that applyScheme() put into the palette. The list's translucent box is
    // drawn over this ground.
    p.fillRect(rect(), palette().color(QPalette::Window));
}

void VLAccessFirstRunWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // If the close is refused, the window stays usable: the poll goes on and the wizard stays
    // remembered.
    if (!event->isAccepted())
        return;
    // Requests under way still come and are still recorded; only the poll stops with the window.
    m_model->stopPolling();
    VLAccess::report();
    // Done at once because the deletion comes later. Otherwise a start in between would find this
    // closed window and bring it forward instead of opening a new one.
    VLAccessFirstRun::forget(this);
    // Deleting directly would destroy the window inside its own event handler, often while a click
    // on one of its buttons is still being handled.
    deleteLater();
}
