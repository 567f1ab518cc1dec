/*
 * Builds one column of widgets for both situations and lets refresh() decide which of them show,
 * from the connection state, the service list, the pick, the busy flag and the error. Showing the
 * view starts load(), whose reply fills m_services and the picker; the pick then selects the
 * service that the key page button and connect() act on. connect() saves the key first and asks
 * for the models second, staying busy through both. Replies arrive in callbacks that hold a
 * QPointer and stop when the view is gone.
 */
#include "Velmora/lab/views/AIConnectView.h"

#include "Velmora/lab/AIConn.h"
#include "Velmora/lab/views/DimmingButton.h"
#include "Velmora/ui/Buttons.h"
#include "Velmora/ui/Field.h"
#include "Velmora/ui/Glyph.h"
#include "Velmora/ui/KitFonts.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/Spinner.h"
#include "Velmora/ui/SystemColors.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString offlineTitle = QStringLiteral("Nimbrel не запущен");
const QString noneTitle = QStringLiteral("ИИ не подключён");

VLLabel *wrapped(const QString &text, QWidget *parent)
{
    auto *label = new VLLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(VLKitFonts::system(12));
    label->setInk(VLInk(VLInkLevel::secondary));
    return label;
}

} // namespace

VLAIConnectView::VLAIConnectView(std::function<void()> onReady, QWidget *parent)
    : VLAIConnectView(VLAIConn::shared(), std::move(onReady), parent)
{ }

// The final refresh() has to stay last: it touches nearly every child made here, and it gives the
// rows their first visibility.
VLAIConnectView::VLAIConnectView(VLAIConn &ai, std::function<void()> onReady, QWidget *parent)
    : QWidget(parent)
    , m_ai(ai)
    , m_onReady(std::move(onReady))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(new VLGlyph(QStringLiteral("sparkles"), 15, VLSystemColor::label, this), 0, Qt::AlignVCenter);
    m_title = new VLLabel({}, this);
    m_title->setObjectName(QStringLiteral("vlAITitle"));
    m_title->setFont(VLKitFonts::system(13, QFont::DemiBold));
    titleRow->addWidget(m_title, 1, Qt::AlignVCenter);
    column->addLayout(titleRow);

    m_offlineText = wrapped(QStringLiteral("ИИ работает через Nimbrel. Запусти Nimbrel и нажми «Проверить снова» — "
                                           "подключённый там ИИ подхватится сам."),
        this);
    m_offlineText->setObjectName(QStringLiteral("vlAIOfflineText"));
    column->addWidget(m_offlineText);
    m_recheck = new QPushButton(QStringLiteral("Проверить снова"), this);
    m_recheck->setObjectName(QStringLiteral("vlAIRecheck"));
    VLPrimaryButtonStyle::apply(m_recheck);
    QObject::connect(m_recheck, &QPushButton::clicked, this, &VLAIConnectView::recheck);
    column->addWidget(m_recheck, 0, Qt::AlignLeft);

    m_intro = wrapped(QStringLiteral("Выбери сервис, получи у него ключ (кнопка откроет страницу), вставь сюда. Ключ "
                                     "сохранится в Nimbrel на этом устройстве."),
        this);
    m_intro->setObjectName(QStringLiteral("vlAIIntro"));
    column->addWidget(m_intro);
    m_picker = new QComboBox(this);
    VLField::follow(m_picker);
    m_picker->setObjectName(QStringLiteral("vlAIPicker"));
    m_picker->setAccessibleName(QStringLiteral("Сервис"));
    // The services arrive after the view is on screen: the picker sizes itself to them as they
    // come, not once to the empty list it starts with.
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated fires for the user's own choice, not for setCurrentIndex(), so refresh() and
    // fillPicker() can move the selection without overwriting m_pick.
    QObject::connect(m_picker, &QComboBox::activated, this, [this](int index) {
        m_pick = m_picker->itemData(index).toString();
        refresh();
    });
    column->addWidget(m_picker, 0, Qt::AlignLeft);

    m_hint = new VLLabel({}, this);
    m_hint->setObjectName(QStringLiteral("vlAIHint"));
    // The hint is text from the service entry; as plain text, any markup in it shows literally.
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setFont(VLKitFonts::system(VLKitFonts::TextStyle::Caption));
    m_hint->setInk(VLInk(VLInkLevel::tertiary));
    column->addWidget(m_hint);

    m_keyRow = new QWidget(this);
    auto *keyRow = new QHBoxLayout(m_keyRow);
    keyRow->setContentsMargins(0, 0, 0, 0);
    m_key = new QLineEdit(m_keyRow);
    VLField::follow(m_key);
    m_key->setObjectName(QStringLiteral("vlAIKey"));
    m_key->setEchoMode(QLineEdit::Password);
    m_key->setPlaceholderText(QStringLiteral("Ключ"));
    // Typing has to reach refresh() because the connect button's enabled state depends on the
    // length of the key.
    QObject::connect(m_key, &QLineEdit::textChanged, this, &VLAIConnectView::refresh);
    // Return does not pass through the button, so its disabled state cannot hold this route back;
    // connect() repeats the length and busy checks itself.
    QObject::connect(m_key, &QLineEdit::returnPressed, this, [this] {
        if (const auto service = svc())
            connect(*service);
    });
    m_keyPage = new QPushButton(QStringLiteral("Получить ключ"), m_keyRow);
    m_keyPage->setObjectName(QStringLiteral("vlAIKeyPage"));
    VLSecondaryButtonStyle::apply(m_keyPage);
    QObject::connect(m_keyPage, &QPushButton::clicked, this, [this] {
        if (const auto service = svc())
            VLAI::openKeyPage(*service);
    });
    keyRow->addWidget(m_key, 1, Qt::AlignVCenter);
    keyRow->addWidget(m_keyPage, 0, Qt::AlignVCenter);
    column->addWidget(m_keyRow);

    m_connectRow = new QWidget(this);
    auto *connectRow = new QHBoxLayout(m_connectRow);
    connectRow->setContentsMargins(0, 0, 0, 0);
    m_errorBox = new QWidget(m_connectRow);
    auto *errorRow = new QHBoxLayout(m_errorBox);
    errorRow->setContentsMargins(0, 0, 0, 0);
    errorRow->setSpacing(4);
    errorRow->addWidget(
        new VLGlyph(QStringLiteral("exclamationmark.triangle.fill"), 10, VLSystemColor::red, m_errorBox), 0,
        Qt::AlignTop);
    m_errorText = new VLLabel({}, m_errorBox);
    m_errorText->setObjectName(QStringLiteral("vlAIError"));
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setFont(VLKitFonts::system(VLKitFonts::TextStyle::Caption));
    m_errorText->setInk([](bool dark) { return VLSystemColor::red(dark); });
    m_errorText->setWordWrap(true);
    m_errorText->setMaxLines(2);
    errorRow->addWidget(m_errorText, 1);
    connectRow->addWidget(m_errorBox, 1, Qt::AlignVCenter);
    // While the error box is hidden this stretch takes the free width and keeps the button at the
    // right; once the box shows, its factor of 1 wins over 0 and the message gets the room.
    connectRow->addStretch(0);
    m_connect = new VLDimmingButton(QStringLiteral("Подключить ИИ"), m_connectRow);
    m_connect->setObjectName(QStringLiteral("vlAIConnect"));
    VLPrimaryButtonStyle::apply(m_connect);
    m_spinner = new VLSpinner(VLSpinner::mini, m_connectRow);
    m_spinner->setObjectName(QStringLiteral("vlAIConnectSpinner"));
    QObject::connect(m_connect, &QPushButton::clicked, this, [this] {
        if (const auto service = svc())
            connect(*service);
    });
    connectRow->addWidget(m_spinner, 0, Qt::AlignVCenter);
    connectRow->addWidget(m_connect, 0, Qt::AlignVCenter);
    column->addWidget(m_connectRow);
    column->addStretch(1);

    QObject::connect(&m_ai, &VLAIConn::changed, this, &VLAIConnectView::refresh);
    refresh();
}

// Looks the pick up anew on every call, so it follows a replaced list. Gives nullopt while the
// list is empty or the picked id is not in it, and callers then do nothing or hide the key
// controls.
std::optional<VLAIService> VLAIConnectView::svc() const
{
    for (const VLAIService &service : m_services) {
        if (service.id == m_pick)
            return service;
    }
    return std::nullopt;
}

void VLAIConnectView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    load();
}

// Runs on every show and after a successful re-check, so the list is fetched anew each time.
void VLAIConnectView::load()
{
    if (m_ai.state() == VLAIConn::State::offline)
        return;
    QPointer<VLAIConnectView> self(this);
    VLAI::services([self](const QList<VLAIService> &services) {
        if (!self)
            return;
        self->m_services = services;
        // A pick that the new list still contains is kept. With "google-ai" picked and a list of
        // "a" and "b", the pick becomes "a"; an empty list leaves it alone, so it can still match
        // a later one.
        if (!services.isEmpty() && !self->svc())
            self->m_pick = services.first().id;
        // The picker must hold the new entries before refresh() searches it for the pick.
        self->fillPicker();
        self->refresh();
    });
}

// Leaves the offline state before asking, so a refresh() during the check shows the picker side
// instead of the offline text. The host's callback runs here whatever state the check ends in,
// while connect() calls it for ready alone.
void VLAIConnectView::recheck()
{
    m_ai.setState(VLAIConn::State::checking);
    QPointer<VLAIConnectView> self(this);
    m_ai.refresh([self] {
        if (!self)
            return;
        if (self->m_ai.state() != VLAIConn::State::offline)
            self->load();
        if (self->m_onReady)
            self->m_onReady();
    });
}

// This member hides QObject::connect inside the class, which is why signal connections here are
// written with the full QObject:: name.
void VLAIConnectView::connect(const VLAIService &service)
{
    const QString key = m_key->text().trimmed();
    // Spaces around the key do not count: " ab " trims to 2 characters and is refused, "abc"
    // passes. The busy test keeps a second Return from sending the key twice.
    if (key.size() < 3 || m_busy)
        return;
    // Set before refresh(), so the spinner shows, the button locks and the previous error
    // disappears before the request goes out.
    m_busy = true;
    m_error.clear();
    refresh();
    QPointer<VLAIConnectView> self(this);
    VLAI::connect(service, key, [self](const VLCallResult &result) {
        if (!self)
            return;
        if (!result.ok) {
            // The typed key stays for another try.
            self->m_busy = false;
            self->m_error = result.error.message;
            self->refresh();
            return;
        }
        // Clearing the field triggers refresh() through textChanged. m_busy is still true at that
        // point, so the spinner stays until the models have been asked for.
        self->m_key->clear();
        self->m_ai.refresh([self] {
            if (!self)
                return;
            self->m_busy = false;
            if (self->m_ai.state() == VLAIConn::State::ready) {
                self->refresh();
                // The callback comes last and nothing of the view is used after it, so the host
                // may replace or delete the view from inside it.
                if (self->m_onReady)
                    self->m_onReady();
                return;
            }
            self->m_error = QStringLiteral("Ключ сохранён, но моделей нет — проверь ключ");
            self->refresh();
        });
    });
}

// Stores the id as item data beside the shown name, which is what the activated handler reads and
// refresh() searches for. Refilling disturbs the current index, so a refresh() has to follow.
void VLAIConnectView::fillPicker()
{
    m_picker->clear();
    for (const VLAIService &service : std::as_const(m_services))
        m_picker->addItem(service.name + (service.on ? QStringLiteral(" ✓") : QString()), service.id);
}

// Derives the whole display from the present fields and may be called at any time, in any number.
void VLAIConnectView::refresh()
{
    const bool offline = m_ai.state() == VLAIConn::State::offline;
    m_title->setText(offline ? offlineTitle : noneTitle);
    m_offlineText->setVisible(offline);
    m_recheck->setVisible(offline);
    m_intro->setVisible(!offline);
    m_picker->setVisible(!offline);

    // findData() gives -1 for a pick that is not listed, which leaves the picker with nothing
    // selected.
    m_picker->setCurrentIndex(m_picker->findData(m_pick));
    m_picker->setEnabled(!m_services.isEmpty());

    // Treating offline as having no service hides the hint, key row and connect row together, even
    // when an earlier list is still held. The error box sits in the connect row and goes with it.
    const std::optional<VLAIService> service = offline ? std::nullopt : svc();
    m_hint->setText(service ? service->hint : QString());
    m_hint->setVisible(service && !service->hint.isEmpty());
    m_keyRow->setVisible(bool(service));
    m_connectRow->setVisible(bool(service));
    m_errorText->setText(m_error);
    m_errorBox->setVisible(!m_error.isEmpty());
    m_spinner->setVisible(m_busy);
    // Uses the same trimmed minimum of 3 as connect(); the two must change together, or an enabled
    // button would do nothing.
    m_connect->setEnabled(!m_busy && m_key->text().trimmed().size() >= 3);
}
