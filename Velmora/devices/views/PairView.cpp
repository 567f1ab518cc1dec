/*
 * Shows the state of a pairing model as one of two screens, success or waiting, both built once in
 * the constructor and then shown or hidden. Model signals and the show event lead to refresh(),
 * which copies the model's state into the widgets, and a one-second timer leads to tick(), which
 * rewrites the countdown alone. Button clicks go straight to the model, and the panel changes when
 * the model announces the result. The QR image, the help lines and the phone rows are remembered
 * between refreshes, so they are rebuilt only when their content differs.
 */
#include "Velmora/devices/views/PairView.h"

#include "Velmora/devices/views/PairPieces.h"
#include "Velmora/draw/Material.h"
#include "Velmora/draw/Shapes.h"
#include "Velmora/ui/Divider.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Glyph.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/SystemColors.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int margin = 20;
// The width left between the margins: 360 less 2 × 20, so 320.
constexpr int inner = VLPairView::width - 2 * margin;
constexpr int successHeight = 420;

// A text of the panel in the rounded design. Every text is plain: names, notes and help lines
// come from the host and must never be read as markup.
VLLabel *text(double size, QFont::Weight weight, QWidget *parent, const QString &name)
{
    auto *label = new VLLabel(QString(), parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setLookFont(size, weight, Look::FontDesign::Rounded);
    return label;
}

VLLabel *secondary(double size, QWidget *parent, const QString &name)
{
    VLLabel *label = text(size, QFont::Normal, parent, name);
    label->setInk(VLInk(VLInkLevel::secondary));
    return label;
}

// A text that wraps to as many lines as it needs within the panel's width.
VLLabel *wrapping(VLLabel *label, Qt::Alignment alignment)
{
    label->setWordWrap(true);
    label->setAlignment(alignment);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return label;
}

// A text kept on one line at its full width, selectable with the mouse.
VLLabel *whole(VLLabel *label)
{
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Asks about the widget's own shown state relative to its parent. Plain isVisible() would be false
// for everything while the panel itself is hidden, and the comparison would then be wrong.
void setShown(QWidget *widget, bool shown)
{
    if (widget->isVisibleTo(widget->parentWidget()) != shown)
        widget->setVisible(shown);
}

// Deletes the widgets at once rather than later, so the layout's count is right for the refill
// that follows. A row's labels go with it as its children. An item taken from a layout belongs to
// the caller, hence the second delete.
void clear(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace

// The model must not be null: it is read while the screens are built. Both screens share one
// column, where a hidden widget takes no room.
VLPairView::VLPairView(std::shared_ptr<VLPairModel> model, QWidget *parent)
    : QWidget(parent)
    , m_model(std::move(model))
    , m_ticker(new QTimer(this))
{
    setObjectName(QStringLiteral("pair-view"));
    setFixedWidth(width);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(0);
    column->addWidget(buildSuccess());
    column->addWidget(buildWaiting());

    // The timer is only set up here; refresh() decides when it runs.
    m_ticker->setInterval(1000);
    connect(m_ticker, &QTimer::timeout, this, &VLPairView::tick);
    // The four signals sit in one list, which works because their signatures are the same. The
    // connections end with this panel even if others still hold the model.
    VLPairModel *source = m_model.get();
    for (auto signal : { &VLPairModel::dataChanged, &VLPairModel::connectedChanged, &VLPairModel::allowingChanged,
             &VLPairModel::slowChanged })
        connect(source, signal, this, &VLPairView::refresh);
    // Must come after both build functions, because it writes through the widget pointers they
    // set.
    refresh();
}

VLPairView::~VLPairView() = default;

// The stretches above and below centre the content in a screen at least 420 points high.
QWidget *VLPairView::buildSuccess()
{
    m_success = new QWidget(this);
    m_success->setObjectName(QStringLiteral("pair-success"));
    m_success->setMinimumHeight(successHeight);
    auto *column = new QVBoxLayout(m_success);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addStretch(1);
    auto *mark = new VLGlyph(
        QStringLiteral("checkmark.circle.fill"), 76, [](bool dark) { return VLSystemColor::green(dark); }, m_success);
    mark->setObjectName(QStringLiteral("pair-success-mark"));
    column->addWidget(mark, 0, Qt::AlignHCenter);
    VLLabel *heading = text(22, QFont::Bold, m_success, QStringLiteral("pair-connected"));
    heading->setText(m_model->text().connected);
    column->addWidget(wrapping(heading, Qt::AlignCenter));
    m_connectedName = wrapping(secondary(14, m_success, QStringLiteral("pair-connected-name")), Qt::AlignCenter);
    column->addWidget(m_connectedName);
    column->addStretch(1);
    return m_success;
}

// Captions and the accent are read from the model once, here. What can change later is kept in a
// member and filled by refresh(), including the Allow button's title.
QWidget *VLPairView::buildWaiting()
{
    const VLPairText &words = m_model->text();
    const QColor accent = m_model->accent();
    m_waiting = new QWidget(this);
    m_waiting->setObjectName(QStringLiteral("pair-waiting"));
    auto *column = new QVBoxLayout(m_waiting);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(13);

    // The QR block, with the Allow button and its caption over it while entry is closed.
    auto *block = new QWidget(m_waiting);
    // Both layers go into the same grid cell. The gate is created after the QR block, so it lies
    // above it and its button receives the clicks.
    auto *layers = new QGridLayout(block);
    layers->setContentsMargins(0, 0, 0, 0);
    m_qr = new VLPairQr(block);
    layers->addWidget(m_qr, 0, 0, Qt::AlignCenter);
    m_gate = new QWidget(block);
    m_gate->setObjectName(QStringLiteral("pair-gate"));
    auto *gate = new QVBoxLayout(m_gate);
    gate->setContentsMargins(0, 0, 0, 0);
    gate->setSpacing(7);
    // Created without a parent; adding it to the gate's layout makes it the gate's child.
    m_allow = new VLPairButton(VLPairButton::Kind::filled, QStringLiteral("touchid"), accent, 15, QFont::DemiBold);
    m_allow->setObjectName(QStringLiteral("pair-allow"));
    connect(m_allow, &QAbstractButton::clicked, m_model.get(), &VLPairModel::tapAllow);
    gate->addWidget(m_allow, 0, Qt::AlignHCenter);
    // Half of the shorter side as the radius keeps the ends round when the caption wraps: a box of
    // 200 × 40 gets 20.
    auto *capsule = new VLPairSurface([](QPainter &p, const QRectF &box, bool dark) {
        VLMaterial::paint(
            p, VLKit::continuousRect(box, std::min(box.height(), box.width()) / 2), VLMaterial::Kind::thin, dark);
    });
    capsule->setObjectName(QStringLiteral("pair-allow-why"));
    auto *capsuleLayout = new QVBoxLayout(capsule);
    capsuleLayout->setContentsMargins(7, 3, 7, 3);
    VLLabel *why = wrapping(text(11, QFont::Normal, capsule, QStringLiteral("pair-allow-why-text")), Qt::AlignCenter);
    why->setText(words.allowWhy);
    // With the capsule's side margins of 7 this makes the caption at most as wide as the QR block:
    // 254 + 14 = 268.
    why->setWidthLimit(VLPairQr::side - 2 * 7);
    capsuleLayout->addWidget(why);
    gate->addWidget(capsule, 0, Qt::AlignHCenter);
    layers->addWidget(m_gate, 0, 0, Qt::AlignCenter);
    column->addWidget(block, 0, Qt::AlignHCenter);

    // The status row.
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    statusRow->addStretch(1);
    m_dot = new VLPairDot(m_waiting);
    m_dot->setObjectName(QStringLiteral("pair-status-dot"));
    statusRow->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_status = wrapping(text(13, QFont::Medium, m_waiting, QStringLiteral("pair-status")), Qt::AlignCenter);
    // The 14 points are the dot's 8 and the row's spacing of 6, so a long status wraps instead of
    // pushing the row past the panel's inner width.
    m_status->setWidthLimit(inner - 14);
    statusRow->addWidget(m_status, 0, Qt::AlignVCenter);
    statusRow->addStretch(1);
    column->addLayout(statusRow);

    // The address and the code.
    m_codeRow = new QWidget(m_waiting);
    m_codeRow->setObjectName(QStringLiteral("pair-code-row"));
    auto *codeRow = new QHBoxLayout(m_codeRow);
    codeRow->setContentsMargins(0, 0, 0, 0);
    auto *left = new QVBoxLayout;
    left->setSpacing(1);
    VLLabel *addressCaption = secondary(10.5, m_codeRow, QStringLiteral("pair-address-caption"));
    addressCaption->setText(words.address);
    left->addWidget(addressCaption, 0, Qt::AlignLeft);
    m_address = whole(text(13, QFont::DemiBold, m_codeRow, QStringLiteral("pair-address")));
    left->addWidget(m_address, 0, Qt::AlignLeft);
    // The value below this caption is smaller than the code on the right, so the spare height goes
    // to the bottom and both captions stay level at the top.
    left->addStretch(1);
    codeRow->addLayout(left);
    codeRow->addStretch(1);
    auto *right = new QVBoxLayout;
    right->setSpacing(1);
    VLLabel *codeCaption = secondary(10.5, m_codeRow, QStringLiteral("pair-code-caption"));
    codeCaption->setText(words.code);
    right->addWidget(codeCaption, 0, Qt::AlignRight);
    // The system font's digits are all of one width, so a changing code does not jump sideways.
    m_code = whole(text(21, QFont::Bold, m_codeRow, QStringLiteral("pair-code")));
    // The accent is copied into the function, which outlives this call, and it is used unchanged
    // in both schemes.
    m_code->setInk([accent](bool) { return accent; });
    right->addWidget(m_code, 0, Qt::AlignRight);
    right->addStretch(1);
    codeRow->addLayout(right);
    column->addWidget(m_codeRow);

    // The time left and the new-code button.
    m_countdownRow = new QWidget(m_waiting);
    m_countdownRow->setObjectName(QStringLiteral("pair-countdown-row"));
    auto *countdownRow = new QHBoxLayout(m_countdownRow);
    countdownRow->setContentsMargins(0, 0, 0, 0);
    m_countdown = secondary(12, m_countdownRow, QStringLiteral("pair-countdown"));
    countdownRow->addWidget(m_countdown, 0, Qt::AlignVCenter);
    countdownRow->addStretch(1);
    auto *newCode = new VLPairButton(
        VLPairButton::Kind::plain, QStringLiteral("arrow.clockwise"), accent, 12, QFont::DemiBold, m_countdownRow);
    newCode->setObjectName(QStringLiteral("pair-new-code"));
    newCode->setText(words.newCode);
    connect(newCode, &QAbstractButton::clicked, m_model.get(), &VLPairModel::tapNew);
    countdownRow->addWidget(newCode, 0, Qt::AlignVCenter);
    column->addWidget(m_countdownRow);

    m_note = wrapping(secondary(11, m_waiting, QStringLiteral("pair-note")), Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(m_note);

    m_help = new VLPairSurface([](QPainter &p, const QRectF &box, bool dark) {
        QColor orange = VLSystemColor::orange(dark);
        orange.setAlphaF(0.13f);
        p.fillPath(VLKit::continuousRect(box, 10), orange);
    });
    m_help->setObjectName(QStringLiteral("pair-help"));
    // Kept as a member because fillHelp() empties and refills it; the surface around it stays.
    m_helpLines = new QVBoxLayout(m_help);
    m_helpLines->setContentsMargins(9, 9, 9, 9);
    m_helpLines->setSpacing(4);
    column->addWidget(m_help);

    m_divider = new VLDivider(0.4, m_waiting);
    m_divider->setObjectName(QStringLiteral("pair-divider"));
    column->addWidget(m_divider);
    m_phones = new QWidget(m_waiting);
    m_phones->setObjectName(QStringLiteral("pair-phones"));
    m_phoneRows = new QVBoxLayout(m_phones);
    m_phoneRows->setContentsMargins(0, 0, 0, 0);
    m_phoneRows->setSpacing(4);
    column->addWidget(m_phones);
    return m_waiting;
}

// Safe to repeat at any time: each step sets a widget from the model's present state. The waiting
// screen is updated even while success is shown, so it is current when it comes back.
void VLPairView::refresh()
{
    const VLPairModel &model = *m_model;
    const VLPairText &words = model.text();
    const bool success = model.connected().has_value();
    setShown(m_success, success);
    setShown(m_waiting, !success);
    if (success)
        m_connectedName->setText(*model.connected());

    const std::optional<VLPairData> &data = model.data();
    // Making the QR is tied to the link, so changes in other data reuse the same image. That also
    // keeps its cache key, and VLPairQr then keeps its blurred card.
    if (data && data->link != m_qrLink) {
        m_qrLink = data->link;
        m_qrImage = VLPair::qr(m_qrLink);
    }
    // Without data the block counts as open, so the placeholder appears with no gate over it. With
    // data and entry off, the code is blurred and the gate shows.
    const bool open = !data || data->on;
    m_qr->setCode(data ? m_qrImage : std::nullopt, open);
    setShown(m_gate, data && !data->on);
    // While a request is running, the ellipsis replaces the title and the button is disabled, so a
    // second click cannot send another.
    m_allow->setText(model.allowing() ? QStringLiteral("\u2026") : words.allow);
    m_allow->setEnabled(!model.allowing());

    const VLPair::Status status = VLPair::status(data, words, model.now());
    m_status->setText(status.text);
    m_dot->setGood(status.good);

    // Unlike `open` above, this needs data: before any arrives, `open` is true but there is no
    // address, code or countdown to show.
    const bool entry = data && data->on;
    setShown(m_codeRow, entry);
    setShown(m_countdownRow, entry);
    // When the data is gone the labels keep their old text, which does not matter because their
    // rows have just been hidden.
    if (data) {
        m_address->setText(data->addr.value_or(QStringLiteral("\u2014")));
        m_code->setText(data->code);
    }
    setShown(m_note, data && !data->note.isEmpty());
    if (data)
        m_note->setText(data->note);
    // Three conditions together: the wait is long, entry is open and the host sent lines. The box
    // is filled before it is shown, so old lines do not appear first.
    const bool help = model.slow() && entry && !data->help.isEmpty();
    if (help)
        fillHelp(data->help);
    setShown(m_help, help);
    const bool phones = data && !data->phones.isEmpty();
    if (phones)
        fillPhones(data->phones);
    setShown(m_divider, phones);
    setShown(m_phones, phones);

    // The countdown runs from the moment its row shows.
    const bool counting = entry && !success && isVisible();
    // Starting a running timer would begin its second anew, and frequent model changes could then
    // keep delaying the countdown.
    if (counting && !m_ticker->isActive())
        m_ticker->start();
    else if (!counting)
        m_ticker->stop();
    // Writes the countdown now; otherwise a new code would show the old time until the next
    // second.
    tick();
}

// The time left is worked out each time from the model's clock and the expiry, not counted down,
// so late or skipped ticks add no error.
void VLPairView::tick()
{
    const std::optional<VLPairData> &data = m_model->data();
    if (!data)
        return;
    // Whole seconds left, cut toward zero; the clock never shows less than 0:00.
    const qint64 left = m_model->now().msecsTo(data->expires) / 1000;
    // With 61,900 ms left this passes 61; 2,500 ms after the expiry it passes -2, and the
    // formatter has to deal with the negative value.
    m_countdown->setText(m_model->text().left + u' ' + VLPair::clock(left));
}

void VLPairView::fillHelp(const QStringList &lines)
{
    // An unchanged list keeps its labels, so the frequent refreshes do not rebuild them. The count
    // confirms that the labels are really in the layout.
    if (lines == m_helpShown && m_helpLines->count() == lines.size())
        return;
    m_helpShown = lines;
    clear(m_helpLines);
    for (const QString &line : lines) {
        VLLabel *label = wrapping(text(11, QFont::Normal, m_help, QStringLiteral("pair-help-line")), Qt::AlignLeft);
        label->setText(line);
        m_helpLines->addWidget(label);
    }
}

void VLPairView::fillPhones(const QList<VLPairPhone> &phones)
{
    // The extra one is the heading: two phones make three items. Equality compares the phones
    // themselves, so a changed name or detail rebuilds the whole list.
    if (phones == m_phonesShown && m_phoneRows->count() == phones.size() + 1)
        return;
    m_phonesShown = phones;
    clear(m_phoneRows);
    VLLabel *heading = secondary(10.5, m_phones, QStringLiteral("pair-phones-heading"));
    heading->setText(m_model->text().phones);
    m_phoneRows->addWidget(heading);
    for (const VLPairPhone &phone : phones) {
        auto *row = new QWidget(m_phones);
        row->setObjectName(QStringLiteral("pair-phone"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        line->addWidget(new VLGlyph(QStringLiteral("iphone"), 12, {}, row), 0, Qt::AlignVCenter);
        VLLabel *name = text(12.5, QFont::Normal, row, QStringLiteral("pair-phone-name"));
        name->setText(phone.name);
        // The name takes the spare width, which pushes the detail to the right edge.
        line->addWidget(name, 1, Qt::AlignVCenter);
        VLLabel *detail = secondary(11, row, QStringLiteral("pair-phone-detail"));
        detail->setText(phone.detail);
        line->addWidget(detail, 0, Qt::AlignVCenter);
        m_phoneRows->addWidget(row);
    }
}

// The status and the countdown depend on the time, which moves on without a signal while the panel
// is hidden. Refreshing here brings them up to date and restarts the timer if the row is showing.
void VLPairView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

// Stops the ticks for a panel nobody sees. The model runs on, and its signals still refresh the
// hidden widgets without restarting the timer.
void VLPairView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_ticker->stop();
}
