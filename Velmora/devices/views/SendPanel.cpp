/*
 * Lays out the send panel once and then keeps it in step with two shared models, VLElsewhere for
 * the ready phone builds and VLSend for statuses and history. The buttons call VLSend and change
 * nothing here themselves; the models' signals lead to refresh(), which sets what is visible,
 * rebuilds the history lines and hands the current status to showStatus(). The texts of the
 * history and the links last shown are remembered, so a signal that leaves them unchanged does not
 * recreate their widgets. Statuses and history are looked up by key(), while links, Wi-Fi and
 * background builds need a real project.
 */
#include "Velmora/devices/views/SendPanel.h"

#include "Velmora/core/Version.h"
#include "Velmora/devices/Elsewhere.h"
#include "Velmora/devices/views/DevicesList.h"
#include "Velmora/devices/views/SendPieces.h"
#include "Velmora/draw/Shapes.h"
#include "Velmora/look/PaletteBox.h"
#include "Velmora/look/Tokens.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/KitFonts.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/LookGear.h"
#include "Velmora/ui/SystemColors.h"

#include <QClipboard>
#include <QDateTime>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The upper limit of history lines; the records are taken from the start of the model's list.
constexpr int historyShown = 5;

const VLInk secondaryInk(VLInkLevel::secondary);

// Joins a mark, the icon and the target, then the version if there is one and the age; a failed
// record ends with its result if that is not empty. The mark is part of the text, which refresh()
// relies on when it compares lines.
QString historyLine(const VLSendRecord &record)
{
    QString line = (record.ok ? u"✓"_s : u"✗"_s) + u' ' + record.icon() + u' ' + record.target;
    if (!record.version.isEmpty())
        line += u" · "_s + VLVersion::text(record.version);
    // Counted from the record's date to now, so a past date gives a positive number of
    // milliseconds: 90 seconds ago is 90000.
    line += u" · "_s + VLElsewhere::ago(double(record.date.msecsTo(QDateTime::currentDateTimeUtc())));
    if (!record.ok && !record.result.isEmpty())
        line += u" · "_s + record.result;
    return line;
}

// A text that comes from the installer's tool asks for no width of its own: it wraps within what
// the panel has, so a word of hundreds of characters never widens the panel.
void wrapsInThePanel(QWidget *label)
{
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The new policy replaces the label's old one whole, so height-for-width has to be set on it
    // before it is handed over; without it the layout would not ask how tall the wrapped text
    // gets.
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    // With an ignored width a layout could squeeze the label down to nothing; an explicit minimum
    // still counts.
    label->setMinimumWidth(40);
}

} // namespace

VLSendCapsule *VLSendPanel::way(const QString &title, const QString &tooltip, QWidget *parent)
{
    auto *button = new VLSendCapsule(
        title, &VLSendCapsule::blue, 0.1, 0.35, VLSendFonts::caption2(QFont::DemiBold), QMargins(7, 3, 7, 3), parent);
    button->setToolTip(tooltip);
    return button;
}

// Creates the widgets from top to bottom and calls refresh() last, since that uses the status and
// history members, which have no value before they are set here. The device list, the link buttons
// and the Wi-Fi button are made just for a panel with a project and stay null otherwise.
VLSendPanel::VLSendPanel(const std::optional<QString> &project, const QString &name,
    const std::optional<QString> &appPath, const std::optional<QString> &projectPath, const QString &via,
    QWidget *parent)
    : QWidget(parent)
    , m_project(project)
    , m_name(name)
    , m_appPath(appPath)
    , m_projectPath(projectPath)
    , m_via(via)
{
    setObjectName(u"sendPanel"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);

    if (m_project) {
        m_list = new VLDevicesList(*m_project, m_name, m_via, this);
        column->addWidget(m_list);
    } else {
        VLLabel *none = vlSendText(u"noProject"_s, VLSendFonts::caption2(), true, this);
        none->setText(u"Проекта в ~/Projects нет — на свои устройства ставить нечем; можно AirDrop и iCloud Drive."_s);
        none->setInk(secondaryInk);
        column->addWidget(none);
    }

    auto *ways = new QVBoxLayout;
    ways->setSpacing(6);
    VLLabel *heading = vlSendText(u"waysHeading"_s, VLSendFonts::caption(QFont::DemiBold), false, this);
    heading->setText(u"Другие способы"_s);
    heading->setInk(secondaryInk);
    ways->addWidget(heading);

    // The click handlers capture this reference by reference, which binds them to the model itself
    // and not to a local of the constructor, so they stay valid after it returns.
    VLSend &s = VLSend::shared();
    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    VLSendCapsule *airdrop
        = way(u"📤 AirDrop"_s, u"Системное окно AirDrop с файлом (.app в .zip, либо apk/ipa)"_s, this);
    airdrop->setObjectName(u"wayAirdrop"_s);
    // AirDrop and iCloud Drive also work without a project: they take the key, the name and
    // whichever of the two paths is present.
    connect(
        airdrop, &QAbstractButton::clicked, this, [this, &s] { s.airdrop(key(), m_name, m_appPath, m_projectPath); });
    first->addWidget(airdrop);
    const QString linkTip = u"Подписанная временная ссылка Корвида — после Touch ID"_s;
    // These handlers dereference m_project without a check, which holds because the buttons exist
    // just when it is set and it does not change after construction.
    if (m_project) {
        m_linkIphone = way(u"🔗 Ссылка/QR iPhone"_s, linkTip, this);
        m_linkIphone->setObjectName(u"wayLinkIphone"_s);
        connect(m_linkIphone, &QAbstractButton::clicked, this,
            [this, &s] { s.link(*m_project, m_name, VLDevice::Kind::iphone); });
        first->addWidget(m_linkIphone);
        m_linkAndroid = way(u"🔗 Ссылка/QR Android"_s, linkTip, this);
        m_linkAndroid->setObjectName(u"wayLinkAndroid"_s);
        connect(m_linkAndroid, &QAbstractButton::clicked, this,
            [this, &s] { s.link(*m_project, m_name, VLDevice::Kind::android); });
        first->addWidget(m_linkAndroid);
    }
    // The stretch takes the spare width, so the capsules stay together on the left.
    first->addStretch(1);
    ways->addLayout(first);

    auto *second = new QHBoxLayout;
    second->setSpacing(6);
    VLSendCapsule *icloud = way(u"☁️ iCloud Drive"_s, u"Копия в «iCloud Drive/Передачи» — запасной путь"_s, this);
    icloud->setObjectName(u"wayIcloud"_s);
    connect(icloud, &QAbstractButton::clicked, this, [this, &s] { s.icloud(key(), m_name, m_appPath, m_projectPath); });
    second->addWidget(icloud);
    if (m_project) {
        m_wifi = way(u"📶 Wi-Fi дома"_s, u"Витрина Корвида в домашней сети — телефон ставит сам"_s, this);
        m_wifi->setObjectName(u"wayWifi"_s);
        connect(m_wifi, &QAbstractButton::clicked, this, [this, &s] { s.wifi(*m_project, m_name); });
        second->addWidget(m_wifi);
    }
    second->addStretch(1);
    ways->addLayout(second);

    m_status = new QWidget(this);
    m_status->setObjectName(u"status"_s);
    auto *status = new QVBoxLayout(m_status);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(5);
    auto *statusLine = new QHBoxLayout;
    statusLine->setSpacing(5);
    m_statusWorking = new VLWorking(std::nullopt, 10, m_status);
    m_statusWorking->setObjectName(u"statusWorking"_s);
    statusLine->addWidget(m_statusWorking, 0, Qt::AlignTop);
    m_statusText = vlSendText(u"statusText"_s, VLSendFonts::caption2(QFont::DemiBold), true, m_status);
    wrapsInThePanel(m_statusText);
    statusLine->addWidget(m_statusText, 1, Qt::AlignTop);
    status->addLayout(statusLine);
    m_build = way(u"🔨 Собрать в фоне"_s, u"Корвид соберёт apk/ipa под платформу и будет держать готовым"_s, m_status);
    m_build->setObjectName(u"buildInBackground"_s);
    // Unlike the link buttons, this one is created without a project too, so the handler checks
    // for one; showStatus() also keeps the button hidden in that case.
    connect(m_build, &QAbstractButton::clicked, this, [this, &s] {
        if (m_project)
            s.buildInBackground(*m_project);
    });
    status->addWidget(m_build, 0, Qt::AlignLeft);
    // The links get a layout of their own so that showStatus() can empty it without touching the
    // status line and the build button above.
    m_links = new QVBoxLayout;
    m_links->setSpacing(5);
    status->addLayout(m_links);
    ways->addWidget(m_status);
    column->addLayout(ways);

    m_history = new QWidget(this);
    m_history->setObjectName(u"history"_s);
    auto *history = new QVBoxLayout(m_history);
    history->setContentsMargins(0, 0, 0, 0);
    history->setSpacing(2);
    VLLabel *historyHeading = vlSendText(u"historyHeading"_s, VLSendFonts::caption(QFont::DemiBold), false, m_history);
    historyHeading->setText(u"Куда отправлял"_s);
    historyHeading->setInk(secondaryInk);
    history->addWidget(historyHeading);
    // Kept apart from the heading for the same reason: clearing the lines leaves the heading in
    // place.
    m_historyLines = new QVBoxLayout;
    m_historyLines->setSpacing(2);
    history->addLayout(m_historyLines);
    column->addWidget(m_history);

    VLLabel *note = vlSendText(u"safetyNote"_s, VLSendFonts::caption2(), true, this);
    note->setText(u"🔒 Только свои устройства и вход владельца (Touch ID / пароль). Маки — шифрованный канал "
                  u"Тальва, телефоны — Корвид (кабель / Wi-Fi по https), ссылки подписаны и живут ограниченное "
                  u"время."_s);
    note->setInk(VLInk(VLInkLevel::tertiary));
    column->addWidget(note);

    VLElsewhere &el = VLElsewhere::shared();
    // Ready builds decide which phone ways are offered; VLSend's changes bring new statuses and
    // history. Either signal runs the whole refresh().
    connect(&el, &VLElsewhere::readyChanged, this, &VLSendPanel::refresh);
    connect(&s, &VLSend::changed, this, &VLSendPanel::refresh);
    vlFollowLook(this);
    refresh();
}

// False without a project, when the project or the kind has no entry, and when the entry is marked
// missing. Each lookup is checked against the end before it is dereferenced.
bool VLSendPanel::phone(VLDevice::Kind kind) const
{
    if (!m_project)
        return false;
    const auto project = VLElsewhere::shared().ready().constFind(*m_project);
    if (project == VLElsewhere::shared().ready().cend())
        return false;
    const auto entry = project->constFind(kind);
    return entry != project->cend() && !entry->missing;
}

void VLSendPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At an opacity of 0.04 the fill is a faint tint, and what lies behind the panel shows
    // through.
    p.fillPath(VLKit::continuousRect(QRectF(rect()), 10), VLSystemColor::primary(VLEnvironment::isDark(this), 0.04));
}

void VLSendPanel::refresh()
{
    // Without a project the three buttons are null and must not be touched.
    if (m_project) {
        const bool iphone = phone(VLDevice::Kind::iphone);
        const bool android = phone(VLDevice::Kind::android);
        m_linkIphone->setVisible(iphone);
        m_linkAndroid->setVisible(android);
        // One button serves both kinds of phone, so a build for either is enough.
        m_wifi->setVisible(iphone || android);
    }

    const QHash<QString, VLSendStatus> &statuses = VLSend::shared().status();
    const auto found = statuses.constFind(key());
    // A key with no status becomes an absent value, which hides the status block.
    showStatus(found == statuses.cend() ? std::nullopt : std::optional<VLSendStatus>(*found));

    QStringList lines;
    const QList<VLSendRecord> records = VLSend::shared().history(key());
    QList<bool> oks;
    for (qsizetype i = 0; i < records.size() && i < historyShown; ++i) {
        lines << historyLine(records[i]);
        oks << records[i].ok;
    }
    // An empty history hides its heading as well.
    m_history->setVisible(!lines.isEmpty());
    // Comparing the texts is enough to keep the colours right too: a record that turns from failed
    // to sent changes its mark from ✗ to ✓ and so its line. The age is part of the text, so lines
    // are also rebuilt once the wording of an age has changed.
    if (lines != m_shownHistory) {
        m_shownHistory = lines;
        vlSendClear(m_historyLines);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            VLLabel *line = vlSendText(u"historyLine"_s, VLSendFonts::caption2(), true, m_history);
            // A failed record carries its result text, which could otherwise wrap over many lines.
            line->setMaxLines(1);
            line->setMinimumWidth(40);
            line->setText(lines[i]);
            if (oks[i])
                line->setInk(vlDim());
            else
                line->setInk(VLTokens::status().bad);
            m_historyLines->addWidget(line);
            line->show(); // at once, not on the layout's next pass
        }
    }
}

void VLSendPanel::showStatus(const std::optional<VLSendStatus> &status)
{
    m_status->setVisible(status.has_value());
    // The remembered links stay as they are while the block is hidden, so a later status with the
    // same links shows the existing rows again.
    if (!status)
        return;
    const bool running = status->state == VLSendStatus::State::running;
    m_statusWorking->setVisible(running);
    m_statusText->setText(status->text);
    switch (status->state) {
    case VLSendStatus::State::failed:
        m_statusText->setInk([](bool dark) { return VLSystemColor::red(dark); });
        break;
    case VLSendStatus::State::done:
        m_statusText->setInk([](bool dark) { return VLSystemColor::green(dark); });
        break;
    case VLSendStatus::State::running:
        m_statusText->setInk(secondaryInk);
        break;
    }
    // Needs both an offer in the status and a project to build.
    m_build->setVisible(status->offerBuild.has_value() && m_project.has_value());

    // Running updates that change just the text stop here, which spares making the QR pictures
    // again and keeps the address labels, with any text selected in them, alive. Whatever must
    // happen on each status has to come before this return.
    if (status->links == m_shownLinks)
        return;
    // Stored before the rows are built, so the loop reads the panel's own copy; as_const keeps the
    // loop from detaching the list.
    m_shownLinks = status->links;
    vlSendClear(m_links);
    for (const VLSendLink &link : std::as_const(m_shownLinks)) {
        auto *row = new QWidget(m_status);
        row->setObjectName(u"link"_s);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        // A new picture each time the links change: the QR follows the address it shows.
        if (const std::optional<QImage> qr = VLSend::qr(link.address)) {
            auto *picture = new VLSendQr(*qr, row);
            picture->setObjectName(u"qr"_s);
            line->addWidget(picture, 0, Qt::AlignTop);
        }
        // When no QR picture could be made, these words fill the row alone.
        auto *words = new QVBoxLayout;
        words->setSpacing(4);
        VLLabel *label = vlSendText(u"linkLabel"_s, VLSendFonts::caption2(QFont::DemiBold), true, row);
        label->setText(link.label);
        words->addWidget(label);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(VLKitFonts::pixels(VLKitFonts::TextStyle::Caption2));
        VLLabel *address = vlSendText(u"linkAddress"_s, mono, true, row);
        address->setText(link.address);
        address->setInk(secondaryInk);
        address->setMaxLines(3); // an address breaks anywhere, not only between words
        wrapsInThePanel(address);
        address->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        words->addWidget(address);
        VLSendCapsule *copy = way(u"📋 Скопировать"_s, u"Скопировать ссылку"_s, row);
        copy->setObjectName(u"copyLink"_s);
        // The handler needs its own copy: link refers into m_shownLinks, which is replaced when
        // the links change.
        const QString shown = link.address;
        connect(copy, &QAbstractButton::clicked, row, [shown] {
            QClipboard *clipboard = QGuiApplication::clipboard();
            clipboard->clear();
            clipboard->setText(shown);
        });
        words->addWidget(copy, 0, Qt::AlignLeft);
        // The picture can be taller than the words; the stretch keeps them at the top of the row.
        words->addStretch(1);
        line->addLayout(words, 1);
        m_links->addWidget(row);
        row->show();
    }
}
