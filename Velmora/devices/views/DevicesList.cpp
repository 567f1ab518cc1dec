/*
 * Shows the devices one project can be installed on and starts installs there, one by one or all
 * together. VLElsewhere and VLSend hold the data; their change signals all end in refresh(), which
 * reads everything anew, matches the rows to the devices and has each row redraw itself from the
 * current state. Clicks go the other way: an install that needs no build is handed to VLElsewhere
 * at once, while a heavy one first opens a question. That question is kept in m_confirm, shared by
 * the list and its rows: empty, a device id, or "*" for all devices. setConfirm() is the one place
 * that changes it, and it refreshes the panel itself.
 */
#include "Velmora/devices/views/DevicesList.h"

#include "Velmora/core/Version.h"
#include "Velmora/devices/Elsewhere.h"
#include "Velmora/devices/views/SendPieces.h"
#include "Velmora/draw/Shapes.h"
#include "Velmora/look/PaletteBox.h"
#include "Velmora/look/Tokens.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/KitFonts.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/LookGear.h"
#include "Velmora/ui/SystemColors.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal miniWorking = 10;

const VLInk secondaryInk(VLInkLevel::secondary);

// Turns a plain colour function into a label's ink. The function is called with the dark flag each
// time the ink is evaluated, so the colour is not frozen at the moment of setInk. The lambda holds
// nothing but the function pointer, so it may outlive its caller.
VLLabel::Ink fixed(QColor (*color)(bool))
{
    return [color](bool dark) { return color(dark); };
}

// A question before a build: the warning in orange, and under it an orange pill that answers yes
// and "Отмена". Named after `name`: its box, text, yes and no.
struct Question {
    // Parent of the other three widgets, so showing or hiding the box does the same for the whole
    // question, and deleting it deletes them.
    QWidget *box;
    VLLabel *text;
    VLSendCapsule *yes;
    VLSendCapsule *no;
};

// Builds the question but neither connects nor places it: the caller adds the box to a layout,
// sets the warning text and connects both pills. `yes` may be empty when the title is only known
// later, as with the question for all devices, whose title carries a count.
Question question(const QString &name, const QString &yes, QWidget *parent)
{
    Question q;
    q.box = new QWidget(parent);
    q.box->setObjectName(name + u"Box"_s);
    auto *column = new QVBoxLayout(q.box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    q.text = vlSendText(name + u"Text"_s, VLSendFonts::caption2(), true, q.box);
    q.text->setInk(fixed(&VLSendCapsule::orange));
    column->addWidget(q.text);
    auto *answers = new QHBoxLayout;
    answers->setSpacing(6);
    q.yes = VLDevicesList::pill(yes, &VLSendCapsule::orange, q.box);
    q.yes->setObjectName(name + u"Yes"_s);
    q.no = VLDevicesList::pill(u"Отмена"_s, &VLSendCapsule::secondary, q.box);
    q.no->setObjectName(name + u"No"_s);
    answers->addWidget(q.yes);
    answers->addWidget(q.no);
    answers->addStretch(1);
    column->addLayout(answers);
    return q;
}

} // namespace

// One device: its line of name, facts, online state and action; under it the version line, the
// readiness line, its confirmation box, or its job's lines and result.
class VLDevicesList::Row final : public QWidget
{
public:
    // Creates every widget a row can ever need, except the job lines, and leaves the changing
    // texts and the visibility to update(). A new row is therefore not ready to be seen until
    // update() has run, which refresh() does in the same pass.
    Row(VLDevicesList *list, const VLDevice &device)
        : QWidget(list)
        , m_list(list)
        , m_device(device)
    {
        setObjectName(u"device-"_s + device.id);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 2, 0, 2);
        column->setSpacing(3);

        auto *line = new QHBoxLayout;
        line->setSpacing(7);
        column->addLayout(line);
        m_icon = vlSendText(u"deviceIcon"_s, VLKitFonts::system(15), false, this);
        line->addWidget(m_icon, 0, Qt::AlignVCenter);
        auto *names = new QVBoxLayout;
        names->setSpacing(1);
        // One line each, cut with "…" where the row is narrow.
        m_name = vlSendText(u"deviceName"_s, VLSendFonts::caption(QFont::DemiBold), true, this);
        m_detail = vlSendText(u"deviceDetail"_s, VLSendFonts::caption2(), true, this);
        for (VLLabel *label : { m_name, m_detail }) {
            label->setMaxLines(1);
            label->setMinimumWidth(40);
        }
        m_detail->setInk(secondaryInk);
        names->addWidget(m_name);
        names->addWidget(m_detail);
        // The names take all the spare width, which keeps the online state and the action pills at
        // the right edge of the row.
        line->addLayout(names, 1);

        auto *online = new QHBoxLayout;
        online->setSpacing(3);
        m_dot = new VLSendDot(this);
        m_dot->setObjectName(u"onlineDot"_s);
        m_onlineWord = vlSendText(u"onlineWord"_s, VLSendFonts::caption2(), false, this);
        m_onlineWord->setInk(secondaryInk);
        online->addWidget(m_dot, 0, Qt::AlignVCenter);
        online->addWidget(m_onlineWord, 0, Qt::AlignVCenter);
        line->addLayout(online);

        m_working = new VLWorking(std::nullopt, miniWorking, this);
        m_working->setObjectName(u"working"_s);
        m_stop = pill(u"Стоп"_s, &VLSendCapsule::secondary, this);
        m_stop->setObjectName(u"stop"_s);
        // m_device is read at the click, not when the connection is made, so a reused row acts on
        // the device as update() last stored it. The same goes for the install and confirm pills
        // below.
        connect(m_stop, &QAbstractButton::clicked, this,
            [this] { VLElsewhere::shared().cancel(m_list->m_project, m_device); });
        m_install = pill({}, &VLSendCapsule::blue, this);
        m_install->setObjectName(u"install"_s);
        connect(m_install, &QAbstractButton::clicked, this, [this] { m_list->installOne(m_device); });
        auto *action = new QHBoxLayout;
        action->setSpacing(4);
        action->addWidget(m_working, 0, Qt::AlignVCenter);
        action->addWidget(m_stop, 0, Qt::AlignVCenter);
        action->addWidget(m_install, 0, Qt::AlignVCenter);
        line->addLayout(action);

        m_version = vlSendText(u"versionLine"_s, VLSendFonts::caption2(), true, this);
        column->addWidget(m_version);
        m_readiness = vlSendText(u"readinessLine"_s, VLSendFonts::caption2(), true, this);
        column->addWidget(m_readiness);

        const Question q = question(u"confirm"_s, u"Да, собрать и установить"_s, this);
        m_confirmBox = q.box;
        m_confirmText = q.text;
        // The question is closed first, and setConfirm() refreshes at once, so the box is gone
        // before the install starts. The true passed to install() marks the build as agreed to;
        // installOne() passes false in the same place.
        connect(q.yes, &QAbstractButton::clicked, this, [this] {
            m_list->setConfirm(std::nullopt);
            const VLDevicesList *list = m_list;
            VLElsewhere::shared().install(list->m_project, list->m_name, m_device, true, list->m_via);
        });
        connect(q.no, &QAbstractButton::clicked, this, [this] { m_list->setConfirm(std::nullopt); });
        column->addWidget(m_confirmBox);

        m_jobLines = new QVBoxLayout;
        m_jobLines->setSpacing(3);
        column->addLayout(m_jobLines);
        m_result = vlSendText(u"jobResult"_s, VLSendFonts::caption2(QFont::DemiBold), true, this);
        column->addWidget(m_result);
    }

    const VLDevice &device() const { return m_device; }

    // Brings the whole row in line with the current state; it keeps no memory of the previous
    // state except m_shownLines. The name hides QWidget::update(), so a plain repaint of a row has
    // to be asked for as QWidget::update().
    void update(const VLDevice &device)
    {
        m_device = device;
        const VLDevicesList *list = m_list;
        VLSend &send = VLSend::shared();
        const VLReady rd = list->rd(device);
        const VLSend::Verdict verdict = send.verdict(list->m_project, device);
        const std::optional<VLInstallJob> job = list->job(device);
        const bool running = job && job->state == VLInstallJob::State::running;
        // With no question open m_confirm is empty and equals no id, so at most the row whose id
        // it holds shows its box.
        const bool confirming = list->m_confirm == device.id;

        m_icon->setText(device.icon());
        m_name->setText(device.name);
        QStringList facts { device.typeName() };
        if (!device.detail.isEmpty())
            facts << device.detail;
        if (const std::optional<QDateTime> last = send.lastSent(device.id))
            facts << u"передавал "_s + VLElsewhere::ago(double(last->msecsTo(QDateTime::currentDateTimeUtc())));
        // Facts that are absent were never added, so no stray separator appears: a device without
        // detail and without an earlier send shows its type name alone.
        m_detail->setText(facts.join(u" · "_s));
        m_dot->setOnline(device.online);
        m_onlineWord->setText(device.online ? u"в сети"_s : u"не в сети"_s);

        m_working->setVisible(running);
        // A job running on a Mac shows the working sign but no stop pill; the other kinds show
        // both.
        m_stop->setVisible(running && device.kind != VLDevice::Kind::mac);
        // A finished or failed job does not count as running, so the pill comes back beside its
        // result and the install can be repeated.
        const bool offerInstall = !running && !rd.missing;
        m_install->setVisible(offerInstall);
        if (offerInstall) {
            QString title;
            // verdict() answers same not only for equal versions but also when no available
            // version is known, so such a device gets the reinstall title too. Install means that
            // no installed version is known.
            switch (verdict.kind) {
            case VLSend::Verdict::Kind::update:
                title = u"Обновить"_s;
                break;
            case VLSend::Verdict::Kind::same:
                title = u"Переустановить"_s;
                break;
            case VLSend::Verdict::Kind::install:
                title = u"Установить"_s;
                break;
            }
            m_install->setText(title);
            // An offline device keeps its pill, greyed out, and the tooltip tells the user why it
            // can't be pressed.
            m_install->setEnabled(device.online);
            m_install->setToolTip(device.online ? title + u" «"_s + list->m_name + u"» на «"_s + device.name + u"»"_s
                                                : u"Устройство не в сети — включи его и обнови список"_s);
            // The three titles differ in width, so the layout has to ask for the pill's size
            // again.
            m_install->updateGeometry();
        }

        // A job silences the version and readiness lines even after it has ended: its lines and
        // result take their place for as long as VLElsewhere keeps the job. An open question
        // silences them as well.
        const bool quiet = !job && !confirming;
        bool versionShown = false;
        if (quiet && !rd.missing) {
            if (verdict.kind == VLSend::Verdict::Kind::update) {
                m_version->setText(u"⬆︎ Там "_s + VLVersion::change(verdict.from, verdict.to));
                m_version->setInk(fixed(&VLSendCapsule::blue));
                versionShown = true;
            } else if (verdict.kind == VLSend::Verdict::Kind::same) {
                m_version->setText(u"✓ Там уже эта версия "_s + VLVersion::text(verdict.from));
                m_version->setInk(fixed(&VLSystemColor::green));
                versionShown = true;
            }
        }
        m_version->setVisible(versionShown);

        const bool readinessShown = quiet && !rd.text.isEmpty();
        if (readinessShown) {
            // The order matters when both flags are set: missing wins over heavy, in line with
            // offerInstall, which hides the pill for a missing build.
            if (rd.missing) {
                m_readiness->setText(u"— "_s + rd.text);
                m_readiness->setInk(vlDim());
            } else if (rd.heavy) {
                m_readiness->setText(u"⚠️ "_s + rd.text);
                m_readiness->setInk(VLTokens::status().warn);
            } else {
                m_readiness->setText(u"✓ "_s + rd.text);
                m_readiness->setInk(VLTokens::status().good);
            }
        }
        m_readiness->setVisible(readinessShown);

        // Names the machine that will be busy: a Mac builds for itself, so it is that Mac, while
        // builds for phones run on this one.
        if (confirming)
            m_confirmText->setText(u"⚠️ Сначала сборка: "_s + rd.text + u". "_s
                + (device.kind == VLDevice::Kind::mac ? u"Тот Мак"_s : u"Этот Мак"_s) + u" будет занят."_s);
        m_confirmBox->setVisible(confirming);

        const QStringList lines = job ? job->lines : QStringList();
        // refresh() runs on many signals that have nothing to do with this job, so the labels are
        // rebuilt only when the lines differ. When the job disappears, `lines` is empty, differs
        // from what was shown, and the old labels are cleared.
        if (lines != m_shownLines) {
            m_shownLines = lines;
            vlSendClear(m_jobLines);
            for (const QString &jobLine : lines) {
                VLLabel *label = vlSendText(u"jobLine"_s, VLSendFonts::caption2Mono(), true, this);
                label->setInk(secondaryInk);
                label->setMaxLines(2);
                label->setMinimumWidth(40);
                label->setText(jobLine);
                m_jobLines->addWidget(label);
                label->show(); // at once, not on the layout's next pass
            }
        }
        const bool resultShown = job && !job->result.isEmpty();
        if (resultShown) {
            m_result->setText(job->result);
            // Done is the only state shown in green; a result in any other state is red.
            m_result->setInk(
                fixed(job->state == VLInstallJob::State::done ? &VLSystemColor::green : &VLSystemColor::red));
        }
        m_result->setVisible(resultShown);
    }

private:
    VLDevicesList *m_list;
    // The row's own copy, replaced on each update(). Its id is what refresh() matches rows by.
    VLDevice m_device;
    VLLabel *m_icon;
    VLLabel *m_name;
    VLLabel *m_detail;
    VLSendDot *m_dot;
    VLLabel *m_onlineWord;
    VLWorking *m_working;
    VLSendCapsule *m_stop;
    VLSendCapsule *m_install;
    VLLabel *m_version;
    VLLabel *m_readiness;
    QWidget *m_confirmBox;
    VLLabel *m_confirmText;
    QVBoxLayout *m_jobLines;
    // The lines that the labels in m_jobLines were built from. It must change together with them,
    // or update() would keep outdated labels.
    QStringList m_shownLines;
    VLLabel *m_result;
};

// The common pill of the header, the rows and both questions. The parent owns it and the caller
// connects the click. The title may be empty at first, as for the install pills, which get theirs
// on a refresh.
VLSendCapsule *VLDevicesList::pill(const QString &title, const std::function<QColor(bool)> &color, QWidget *parent)
{
    return new VLSendCapsule(
        title, color, 0.16, 0.5, VLSendFonts::caption2(QFont::DemiBold), QMargins(7, 2, 7, 2), parent);
}

// `project` is the key for every lookup in VLElsewhere and VLSend, while `name` is the text shown
// to the user; both are passed on with an install, as is `via`.
VLDevicesList::VLDevicesList(const QString &project, const QString &name, const QString &via, QWidget *parent)
    : QWidget(parent)
    , m_project(project)
    , m_name(name)
    , m_via(via)
{
    setObjectName(u"devicesList"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    VLLabel *title = vlSendText(u"devicesTitle"_s, VLSendFonts::caption(QFont::DemiBold), false, this);
    title->setText(u"На моё устройство"_s);
    title->setInk(secondaryInk);
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    m_all = pill({}, &VLSendCapsule::blue, this);
    m_all->setObjectName(u"installAll"_s);
    connect(m_all, &QAbstractButton::clicked, this, &VLDevicesList::installAll);
    header->addWidget(m_all, 0, Qt::AlignVCenter);
    m_working = new VLWorking(std::nullopt, miniWorking, this);
    m_working->setObjectName(u"loading"_s);
    header->addWidget(m_working, 0, Qt::AlignVCenter);
    m_refresh = new VLSendSymbolButton(u"arrow.clockwise"_s, VLKitFonts::pixels(VLKitFonts::TextStyle::Caption), this);
    m_refresh->setObjectName(u"refreshDevices"_s);
    m_refresh->setToolTip(u"Обновить список"_s);
    // Two sources are asked: VLElsewhere for the device list, VLSend for the versions. VLSend
    // reads on a background thread and emits changed() only if something differs, so the panel may
    // well stay as it is.
    connect(m_refresh, &QAbstractButton::clicked, this, [this] {
        VLElsewhere::shared().refresh(m_project);
        VLSend::shared().refresh(m_project);
    });
    header->addWidget(m_refresh, 0, Qt::AlignVCenter);
    column->addLayout(header);

    const Question all = question(u"confirmAll"_s, {}, this);
    m_confirmAll = all.box;
    all.text->setText(u"⚠️ Где готовой сборки нет — сначала сборка: Маки собирают сами, apk/ipa для "
                      u"телефонов "
                      u"— "
                      u"этот Мак, по одному. Будет долго."_s);
    m_confirmAllYes = all.yes;
    // targets() is worked out after the answer, not when the question was opened, so a device that
    // went offline or got the version in the meantime is left out.
    connect(m_confirmAllYes, &QAbstractButton::clicked, this, [this] {
        setConfirm(std::nullopt);
        VLElsewhere::shared().installMany(m_project, m_name, targets(), m_via);
    });
    connect(all.no, &QAbstractButton::clicked, this, [this] { setConfirm(std::nullopt); });
    column->addWidget(m_confirmAll);

    m_empty = vlSendText(u"noDevices"_s, VLSendFonts::caption(), false, this);
    m_empty->setText(u"Устройств не видно"_s);
    m_empty->setInk(secondaryInk);
    column->addWidget(m_empty);

    m_rows = new QVBoxLayout;
    m_rows->setSpacing(6);
    column->addLayout(m_rows);
    m_notesBox = new QVBoxLayout;
    m_notesBox->setSpacing(6);
    column->addLayout(m_notesBox);

    VLElsewhere &el = VLElsewhere::shared();
    // The device list has its own slot because a new list must also be recorded in the send book.
    // The other signals only change what is shown and go straight to refresh().
    connect(&el, &VLElsewhere::devicesChanged, this, &VLDevicesList::devicesChanged);
    for (auto signal : { &VLElsewhere::notesChanged, &VLElsewhere::readyChanged, &VLElsewhere::loadingChanged,
             &VLElsewhere::jobsChanged })
        connect(&el, signal, this, &VLDevicesList::refresh);
    connect(&VLSend::shared(), &VLSend::changed, this, &VLDevicesList::refresh);
    vlFollowLook(this);
    // Comes last because refresh() touches all the widgets built above. It shows what the shared
    // models already hold, without waiting for their next signal.
    refresh();
}

VLDevicesList::~VLDevicesList() = default;

void VLDevicesList::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(VLKit::continuousRect(QRectF(rect()), 10), VLSystemColor::primary(VLEnvironment::isDark(this), 0.05));
}

// Readiness belongs to a kind, not to a single device: two iPhones get the same answer. For an
// unknown project or kind value() returns a default VLReady and adds no entry.
VLReady VLDevicesList::rd(const VLDevice &device) const
{
    return VLElsewhere::shared().ready().value(m_project).value(device.kind);
}

// The key joins project and device, so a job that another project runs on the same device does not
// show up here. The result is a copy and stays valid if the jobs change.
std::optional<VLInstallJob> VLDevicesList::job(const VLDevice &device) const
{
    const QHash<QString, VLInstallJob> &jobs = VLElsewhere::shared().jobs();
    const auto found = jobs.constFind(VLElsewhere::key(m_project, device));
    if (found == jobs.cend())
        return std::nullopt;
    return *found;
}

// The devices that "install on all" would serve: online, not missing a build, not busy with this
// project, and not known to be up to date.
QList<VLDevice> VLDevicesList::targets() const
{
    const VLElsewhere &el = VLElsewhere::shared();
    const VLSend &send = VLSend::shared();
    QList<VLDevice> found;
    for (const VLDevice &device : send.merged(el.devices())) {
        if (!device.online || rd(device).missing)
            continue;
        const std::optional<VLInstallJob> j = job(device);
        if (j && j->state == VLInstallJob::State::running)
            continue;
        // Versions are compared as text, for difference and not for order: "1.2 (40)" against an
        // available "1.2 (41)" makes a target, and so would an installed "1.3 (50)". With nothing
        // known to be installed the device is a target even if the available version is unknown.
        // This must agree with VLSend::verdict(), or the count would contradict the rows' titles.
        if (const std::optional<QString> installed = send.installed(m_project, device)) {
            const QString available = send.versions().value(m_project).value(device.kind);
            if (available.isEmpty() || available == *installed)
                continue;
        }
        found.append(device);
    }
    return found;
}

// One heavy device among the targets is enough to ask about all of them; without any, the install
// starts at once.
void VLDevicesList::installAll()
{
    const QList<VLDevice> all = targets();
    if (std::any_of(all.cbegin(), all.cend(), [this](const VLDevice &device) { return rd(device).heavy; })) {
        // "*" replaces a device id in m_confirm, so opening this question closes one that was open
        // in a row.
        setConfirm(u"*"_s);
        return;
    }
    VLElsewhere::shared().installMany(m_project, m_name, all, m_via);
}

void VLDevicesList::installOne(const VLDevice &device)
{
    if (rd(device).heavy) {
        // The id is copied into the argument before setConfirm() refreshes, which matters because
        // `device` refers to the row's m_device and that refresh assigns it anew.
        setConfirm(device.id);
        return;
    }
    VLElsewhere::shared().install(m_project, m_name, device, false, m_via);
}

// Keeps at most one question open in the whole panel. If "*" is set and a heavy device "a1" is
// clicked, the same refresh hides the common box and shows the one in the row of "a1". Setting the
// value it already has does nothing.
void VLDevicesList::setConfirm(const std::optional<QString> &confirm)
{
    if (m_confirm == confirm)
        return;
    m_confirm = confirm;
    refresh();
}

void VLDevicesList::devicesChanged()
{
    // Every device ever shown stays in the send book, with the last send it had.
    VLSend &send = VLSend::shared();
    // The book is filled before refresh(), which lists the devices through VLSend::merged(). An
    // empty send time means that the device was seen, not that something was sent to it.
    for (const VLDevice &device : VLElsewhere::shared().devices())
        send.remember(device, std::nullopt);
    // Saved once after the loop, not once per device.
    send.save();
    refresh();
}

// Can be called at any time after construction and as often as needed, since it works from the
// current state and not from what changed. The row list is put right first, because the updates
// after it pair rows and devices by index.
void VLDevicesList::refresh()
{
    const VLElsewhere &el = VLElsewhere::shared();
    const QList<VLDevice> devices = VLSend::shared().merged(el.devices());
    const QList<VLDevice> all = targets();

    // A single target is left to the pill in its own row.
    m_all->setVisible(all.size() >= 2);
    if (all.size() >= 2) {
        m_all->setText(u"⤓ На все мои ("_s + QString::number(all.size()) + u")"_s);
        QStringList names;
        for (const VLDevice &device : all)
            names << device.name;
        m_all->setToolTip(
            u"Поставить или обновить на всех устройствах в сети, где нет этой версии: "_s + names.join(u", "_s));
        m_all->updateGeometry();
    }
    m_working->setVisible(el.loading());
    m_refresh->setEnabled(!el.loading());

    m_confirmAll->setVisible(m_confirm == u"*"_s);
    // The count is renewed on every refresh, so it follows the targets while the question is open:
    // if one of three goes offline, the pill changes from 3 to 2.
    m_confirmAllYes->setText(u"Да, на все ("_s + QString::number(all.size()) + u")"_s);
    m_confirmAllYes->updateGeometry();
    // While the list is loading, an empty one doesn't yet mean that there are no devices, so the
    // text waits.
    m_empty->setVisible(devices.isEmpty() && !el.loading());

    // Rows follow the list by device id: a row stays while its device does.
    bool same = m_rowList.size() == devices.size();
    // Compares ids by position, so a mere change of order also counts as a difference. Starting
    // from equal sizes keeps m_rowList[i] within range.
    for (qsizetype i = 0; same && i < devices.size(); ++i)
        same = m_rowList[i]->device().id == devices[i].id;
    if (!same) {
        // Rows are reused by id. Going from a, b, c to c, a, d takes c and a out of `kept`,
        // creates d, and leaves b behind to be deleted at the end.
        QHash<QString, Row *> kept;
        for (Row *row : std::as_const(m_rowList)) {
            // This only takes the row out of the layout; it stays a child of the panel. Without it
            // a reused row could not move to its new position.
            m_rows->removeWidget(row);
            kept.insert(row->device().id, row);
        }
        m_rowList.clear();
        for (const VLDevice &device : devices) {
            // take() also removes the entry, so whatever is left in `kept` after the loop belongs
            // to devices that are gone. For a new device it returns null.
            Row *row = kept.take(device.id);
            if (!row)
                row = new Row(this, device);
            m_rows->addWidget(row);
            row->show();
            m_rowList.append(row);
        }
        qDeleteAll(kept);
    }
    // Reused rows need this too: the same id may come with a new name, online state, job or
    // verdict.
    for (qsizetype i = 0; i < devices.size(); ++i)
        m_rowList[i]->update(devices[i]);

    // m_notes is the copy that the labels were built from, so they are rebuilt only when the notes
    // really differ.
    if (el.notes() != m_notes) {
        m_notes = el.notes();
        vlSendClear(m_notesBox);
        for (const QString &note : std::as_const(m_notes)) {
            VLLabel *label = vlSendText(u"note"_s, VLSendFonts::caption2(), true, this);
            label->setInk(secondaryInk);
            label->setText(note);
            m_notesBox->addWidget(label);
            label->show();
        }
    }
}
