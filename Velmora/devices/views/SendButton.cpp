/*
 * Draws the pill that opens and closes a send panel below itself, plus a wrapper that presets a
 * project's path. A click does not touch the panel directly: toggle() writes the open flag into
 * the shared VLElsewhere, and refresh(), connected to that model's openChanged and jobsChanged,
 * reads the flag and the jobs back and brings the spinner, count, chevrons and panel in line. The
 * panel exists just while the flag is set, and a new one is built at each opening.
 */
#include "Velmora/devices/views/SendButton.h"

#include "Velmora/devices/Elsewhere.h"
#include "Velmora/devices/Send.h"
#include "Velmora/devices/views/SendPanel.h"
#include "Velmora/devices/views/SendPieces.h"
#include "Velmora/ui/Glyph.h"
#include "Velmora/ui/KitFonts.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/LookGear.h"
#include "Velmora/ui/SystemColors.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

VLSendButton::VLSendButton(const std::optional<QString> &project, const QString &name,
    const std::optional<QString> &appPath, const std::optional<QString> &projectPath, const QString &via,
    QWidget *parent)
    : QWidget(parent)
    , m_project(project)
    , m_name(name)
    , m_appPath(appPath)
    , m_projectPath(projectPath)
    , m_via(via)
{
    setObjectName(u"sendButton"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    const QFont font = VLSendFonts::caption(QFont::DemiBold);
    // The title stays empty because the layout installed below takes over: a capsule with a layout
    // paints no text of its own and takes its size from that layout, so the padding passed here
    // has no effect.
    m_button = new VLSendCapsule({}, &VLSendCapsule::blue, 0.14, 0.5, font, QMargins(8, 3, 8, 3), this);
    m_button->setObjectName(u"sendToggle"_s);
    m_button->setToolTip(u"На свои Маки, iPhone и Android, по AirDrop, ссылкой/QR, через iCloud Drive или Wi-Fi"_s);
    // The label's pieces sit inside the capsule and let every click through to it.
    auto *label = new QHBoxLayout(m_button);
    label->setContentsMargins(9, 4, 9, 4); // 8 × 3 inside the capsule's outline
    label->setSpacing(4);
    auto *title = new VLLabel(u"📲 Отправить / Установить"_s, m_button);
    title->setObjectName(u"sendTitle"_s);
    title->setTextFormat(Qt::PlainText);
    title->setFont(font);
    m_working = new VLWorking(std::nullopt, 10, m_button);
    m_working->setObjectName(u"sendWorking"_s);
    m_count = new VLLabel({}, m_button);
    m_count->setObjectName(u"sendCount"_s);
    m_count->setFont(font);
    const VLGlyph::Ink ink = [](bool dark) { return VLSystemColor::label(dark); };
    m_chevronUp = new VLGlyph(u"chevron.up"_s, 8, ink, m_button);
    m_chevronUp->setObjectName(u"chevronUp"_s);
    m_chevronDown = new VLGlyph(u"chevron.down"_s, 8, ink, m_button);
    m_chevronDown->setObjectName(u"chevronDown"_s);
    for (QWidget *piece : std::initializer_list<QWidget *> { title, m_working, m_count, m_chevronUp, m_chevronDown }) {
        piece->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->addWidget(piece, 0, Qt::AlignVCenter);
    }
    column->addWidget(m_button, 0, Qt::AlignLeft);
    connect(m_button, &QAbstractButton::clicked, this, &VLSendButton::toggle);

    VLElsewhere &el = VLElsewhere::shared();
    connect(&el, &VLElsewhere::openChanged, this, &VLSendButton::refresh);
    connect(&el, &VLElsewhere::jobsChanged, this, &VLSendButton::refresh);
    // The key may already be open in the model, in which case the panel is built right here.
    refresh();
}

int VLSendButton::running() const
{
    // The separator belongs to the prefix: for the key "app" it is "app|", which matches "app|x"
    // but not a job of another project such as "app2|x".
    const QString prefix = key() + u'|';
    int count = 0;
    const QHash<QString, VLInstallJob> &jobs = VLElsewhere::shared().jobs();
    for (auto it = jobs.cbegin(); it != jobs.cend(); ++it)
        count += it.key().startsWith(prefix) && it->state == VLInstallJob::State::running;
    return count;
}

bool VLSendButton::isOpen() const
{
    return VLElsewhere::shared().open().contains(key());
}

void VLSendButton::toggle()
{
    VLElsewhere &el = VLElsewhere::shared();
    if (isOpen()) {
        el.setOpen(key(), false);
        return;
    }
    el.setOpen(key(), true);
    // Both refreshes work by project, so a button that has just an app name skips them.
    if (m_project) {
        el.refresh(*m_project);
        VLSend::shared().refresh(*m_project);
    }
}

void VLSendButton::refresh()
{
    const int n = running();
    m_working->setVisible(n > 0);
    m_count->setVisible(n > 0);
    m_count->setText(QString::number(n));
    const bool open = isOpen();
    m_chevronUp->setVisible(open);
    m_chevronDown->setVisible(!open);
    // The capsule's size follows the pieces visible inside it, so the surrounding layout has to
    // ask for it again.
    m_button->updateGeometry();
    // Job changes land here too, so m_panel is tested along with the flag: an open panel is
    // neither built twice nor rebuilt.
    if (open && !m_panel) {
        m_panel = new VLSendPanel(m_project, m_name, m_appPath, m_projectPath, m_via, this);
        layout()->addWidget(m_panel);
        m_panel->show();
    } else if (!open && m_panel) {
        // Deleting the panel also takes it out of the layout; the null pointer lets the next
        // opening build a new one.
        delete m_panel;
        m_panel = nullptr;
    }
}

// Passes no app path and derives the project path from the name: "demo" becomes Projects/demo
// under the home folder.
VLInstallElsewhereButton::VLInstallElsewhereButton(
    const QString &project, const QString &name, const QString &via, QWidget *parent)
    : QWidget(parent)
    , m_button(new VLSendButton(project, name, std::nullopt, VLElsewhere::home() + u"/Projects/"_s + project, via, this))
{
    setObjectName(u"installElsewhere"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_button);
}
