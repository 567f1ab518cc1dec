#include "Parcelo/main/engine/AirDropState.h"

#include "Parcelo/main/engine/Lang.h"

#include <QFuture>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

AirDropState::AirDropState(QObject *parent)
    : QObject(parent)
{ }

AirDropState &AirDropState::shared()
{
    // Never destroyed: pending background results may still arrive while the app quits.
    static auto *state = new AirDropState;
    return *state;
}

QThreadPool &AirDropState::workers()
{
    // Scans and switches block on system tools; a pool of their own keeps them from waiting on
    // each other or on other background work. Each tool run ends within its time-out.
    struct Workers : QThreadPool {
        Workers() { setMaxThreadCount(std::max(16, QThread::idealThreadCount())); }
    };
    // Kept for the process: the app never waits at exit for a scan still running a tool.
    static auto *pool = new Workers;
    return *pool;
}

void AirDropState::waitForWorkForTesting()
{
    workers().waitForDone();
}

void AirDropState::refresh()
{
    refreshThen({});
}

void AirDropState::tick()
{
    if (m_tickScanning)
        return;
    m_tickScanning = true;
    refreshThen([this] { m_tickScanning = false; });
}

void AirDropState::refreshThen(std::function<void()> done)
{
    // The Bluetooth state is read with the scan: on this platform it is a call to the system's
    // bus, which the main thread must not wait for. The continuation runs on this object's
    // thread, and not at all once the object is gone.
    QtConcurrent::run(&workers(), [] {
        return scan(bluetoothState());
    }).then(this, [this, done = std::move(done)](const ScanResult &result) {
        publish(result);
        if (done)
            done();
    });
}

void AirDropState::publish(const ScanResult &result)
{
    m_visibility = result.vis;
    emit changed();
    m_visibilityKnown = result.known;
    emit changed();
    QList<Check> rows;
    rows.reserve(result.checks.size());
    for (const Check &row : result.checks)
        rows << attachFix(row);
    m_checks = std::move(rows);
    emit changed();
    if (m_onChange)
        m_onChange();
}

void AirDropState::setNote(std::optional<QString> note)
{
    m_note = std::move(note);
    emit changed();
}

AirDropState::Dot AirDropState::dot() const
{
    if (m_checks.isEmpty() || m_visibility == Visibility::off)
        return Dot::gray;
    const auto any = [this](Level level) {
        return std::any_of(m_checks.cbegin(), m_checks.cend(), [level](const Check &c) { return c.level == level; });
    };
    if (any(Level::bad))
        return Dot::red;
    if (any(Level::warn))
        return Dot::yellow;
    return Dot::green;
}

QString AirDropState::summary() const
{
    if (m_checks.isEmpty())
        return L::t(QStringLiteral("Проверяю…"), QStringLiteral("Checking…"));
    if (m_visibility == Visibility::off)
        return L::t(QStringLiteral("AirDrop выключен"), QStringLiteral("AirDrop is off"));
    const auto count = [this](Level level) {
        return std::count_if(m_checks.cbegin(), m_checks.cend(), [level](const Check &c) { return c.level == level; });
    };
    const auto problems = count(Level::bad);
    const auto warnings = count(Level::warn);
    const QString title = m_visibility.title();
    if (problems > 0) {
        QString line = L::t(QStringLiteral("Проблем: "), QStringLiteral("Problems: ")) + QString::number(problems);
        if (warnings > 0)
            line += L::t(QStringLiteral(" и замечаний: "), QStringLiteral(", warnings: ")) + QString::number(warnings);
        return line;
    }
    if (warnings > 0)
        return L::t(QStringLiteral("Виден: "), QStringLiteral("Visible: ")) + title
            + L::t(QStringLiteral(" · замечаний: "), QStringLiteral(" · warnings: ")) + QString::number(warnings);
    return L::t(QStringLiteral("AirDrop виден: "), QStringLiteral("AirDrop visible: ")) + title;
}
