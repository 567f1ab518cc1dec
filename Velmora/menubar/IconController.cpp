#include "Velmora/menubar/IconController.h"

#include "Velmora/core/Graphemes.h"
#include "Velmora/core/hub/MenuBarHub.h"
#include "Velmora/menubar/BarIconStyle.h"
#include "Velmora/menubar/StatusItem.h"
#include "platform/Bundle.h"
#include "platform/GlobalHotKeys.h"
#include "platform/Notifications.h"
#include "platform/SystemLog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThreadPool>

namespace {

// One thread that writes this process's icon records in order; it lives for the process.
QThreadPool &recordWriter()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

QPointer<VLMenuBarIcon> &owner()
{
    static QPointer<VLMenuBarIcon> icon;
    return icon;
}

QString processName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

} // namespace

VLMenuBarIcon::VLMenuBarIcon(VLStatusBarItem *item, const QString &symbol, std::optional<QString> bundle,
    std::optional<Names> names, const QString &root, std::function<void()> open, QObject *parent)
    : QObject(parent)
    , m_item(item)
    , m_symbol(symbol)
    , m_open(std::move(open))
    , m_root(root)
    , m_peekMs(VLMenuBar::peekSeconds * 1000)
{
    if (bundle && !bundle->isEmpty()) {
        m_bundle = *bundle;
    } else {
        m_bundle = Bundle::main().identifier;
        if (m_bundle.isEmpty())
            m_bundle = processName();
    }
    if (names) {
        m_names = *names;
    } else {
        const auto own = VLMenuBar::ownNames(Bundle::main());
        m_names = { own.first, own.second };
    }

    m_peekTimer.setSingleShot(true);
    connect(&m_peekTimer, &QTimer::timeout, this, [this] {
        m_peekUntil.reset();
        if (m_item)
            m_item->setVisible(!m_hiddenBySettings);
    });

    Notifications &center = Notifications::shared();
    center.observe(VLMenuBar::settingsNotice(), std::nullopt, this, [this](const Notice &) { apply(); });
    center.observe(
        VLMenuBar::openNotice(), std::nullopt, this, [this](const Notice &notice) { openRequested(notice); });

    apply();
    registerRecord();

    fitImage();
    if (m_item)
        connect(m_item, &VLStatusBarItem::imageChanged, this, &VLMenuBarIcon::fitImage);
}

VLMenuBarIcon::~VLMenuBarIcon()
{
    // The key would otherwise stay taken from every other program after this controller is gone.
    if (m_hotKeyRef > 0)
        GlobalHotKeys::shared().unregisterKey(m_hotKeyRef);
}

VLMenuBarIcon *VLMenuBarIcon::hotKeyOwner()
{
    return owner();
}

void VLMenuBarIcon::setTimingForTesting(int peekMs, int openDelayMs)
{
    m_peekMs = peekMs;
    m_openDelayMs = openDelayMs;
}

void VLMenuBarIcon::apply()
{
    const QStringList hidden = VLMenuBar::hidden(m_root);
    const std::optional<bool> shared = VLMenuBar::sharedShow(m_bundle);
    m_hiddenBySettings = hidden.contains(m_bundle)
        || (shared == false && !VLMenuBar::isHost(m_bundle) && VLMenuBar::runningHost().has_value());

    const bool peeking = m_peekUntil && !m_peekUntil->hasExpired();
    if (!peeking && m_item)
        m_item->setVisible(!m_hiddenBySettings);

    const VLMenuBarSettings settings = VLMenuBar::settings(m_root);
    const auto text = settings.hotkeys.constFind(m_bundle);
    const std::optional<VLHotKey> key
        = text != settings.hotkeys.constEnd() ? VLHotKey::parse(text.value()) : std::nullopt;
    if (key) {
        // An unchanged key stays registered as it is.
        if (key == m_hotKey)
            return;
        m_hotKey = key;
        registerHotKey();
    } else if (m_hotKey) {
        m_hotKey.reset();
        registerHotKey();
    }
}

void VLMenuBarIcon::report(const QString &dot, const QString &text, const QString &why)
{
    m_dot = dot;
    m_text = text;
    m_why = why;
    registerRecord();
}

void VLMenuBarIcon::registerRecord()
{
    VLMenuBarIconRecord record;
    record.bundle = m_bundle;
    record.name = m_names.ru;
    record.nameEn = m_names.en;
    record.symbol = m_symbol;
    record.dot = VLMenuBar::normalDot(m_dot);
    record.text = m_text;
    record.pid = qint32(QCoreApplication::applicationPid());
    record.app = Bundle::main().path;
    record.updated = 0;
    record.canHide = true;
    if (!m_why.isEmpty())
        record.why = VLGraphemes::cut(m_why, 160);

    // Readers are told only of what they show: an unchanged record is neither written nor announced.
    if (m_last && m_last->bundle == record.bundle && m_last->name == record.name && m_last->symbol == record.symbol
        && m_last->dot == record.dot && m_last->text == record.text && m_last->why == record.why
        && m_last->pid == record.pid)
        return;
    m_last = record;
    // An atomic write waits for the disk, so records go out on a writer thread, one after another
    // in the order they changed; the other apps are told once the record is in place.
    recordWriter().start([record, root = m_root] {
        VLMenuBar::registerIcon(record, root, false);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [bundle = record.bundle] { Notifications::shared().post(VLMenuBar::registeredNotice(), bundle); },
            Qt::QueuedConnection);
    });
}

void VLMenuBarIcon::waitForRecords()
{
    recordWriter().waitForDone();
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
}

void VLMenuBarIcon::openRequested(const Notice &notice)
{
    if (notice.object && *notice.object == m_bundle)
        peek();
}

void VLMenuBarIcon::peek()
{
    if (m_hiddenBySettings) {
        m_peekUntil = QDeadlineTimer(m_peekMs);
        if (m_item)
            m_item->setVisible(true);
        m_peekTimer.start(m_peekMs);
    }
    // The menu opens once the icon has had a moment to appear; not at all if this is gone.
    QTimer::singleShot(m_openDelayMs, this, [this] {
        if (m_open)
            m_open();
        else if (m_item)
            m_item->performClick();
    });
}

void VLMenuBarIcon::registerHotKey()
{
    GlobalHotKeys &keys = GlobalHotKeys::shared();
    if (m_hotKeyRef > 0) {
        keys.unregisterKey(m_hotKeyRef);
        m_hotKeyRef = 0;
    }
    if (!m_hotKey)
        return;
    // A lone key other than F1–F12 would be taken from every program on the desktop: refused here,
    // while the stored text and its reading stay as they are. A refused key registers nothing, so
    // the key of another controller keeps acting on that controller.
    if (m_hotKey->modifiers == 0 && !m_hotKey->isFunctionKey()) {
        SystemLog::write(QStringLiteral("menu bar: hot key %1 of %2 not registered: it needs a modifier")
                             .arg(m_hotKey->text(), m_bundle));
        return;
    }
    owner() = this;
    m_hotKeyRef = keys.registerKey(m_hotKey->keyCode, m_hotKey->modifiers, [] {
        // Whichever controller registered last answers the key.
        if (VLMenuBarIcon *icon = owner())
            QMetaObject::invokeMethod(icon, &VLMenuBarIcon::peek, Qt::QueuedConnection);
    });
}

void VLMenuBarIcon::fitImage()
{
    if (!m_item)
        return;
    const QImage image = m_item->image();
    const QImage fitted = VLBarIconStyle::fitted(image);
    // Only a real change is set again, so the change it announces ends here.
    if (fitted.deviceIndependentSize() != image.deviceIndependentSize())
        m_item->setImage(fitted, m_item->isTemplate());
}
