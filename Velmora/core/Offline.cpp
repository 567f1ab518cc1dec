#include "Velmora/core/Offline.h"

#include "Velmora/core/Names.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocale>
#include <QNetworkInformation>
#include <QPointer>
#include <QThread>

namespace {

VLRussianFlag &textsRussian()
{
    static VLRussianFlag flag;
    return flag;
}

const VLTextTable &texts()
{
    static const VLTextTable table {
        { QStringLiteral("title"), { "Офлайн", "Offline" } },
        { QStringLiteral("tail"), { "обновлю, как появится связь", "will refresh when back online" } },
        { QStringLiteral("since"), { "данные от", "data from" } },
        { QStringLiteral("help"),
            { "Показана сохранённая копия. Как только связь вернётся, данные обновятся сами.",
                "Showing a saved copy. It refreshes by itself once the connection is back." } },
    };
    return table;
}

// The thread that the system's network information is loaded and followed on: loading a backend
// may ask the system bus, which the main thread must not wait for. It stays until the application
// object ends, and is ended then, before the process's statics go, so that a backend still loading
// never reaches what has been destroyed.
QThread *networkThread()
{
    static QThread *thread = [] {
        auto *t = new QThread;
        t->setObjectName(QStringLiteral("velmora.network"));
        t->start();
        qAddPostRoutine([] {
            thread->quit();
            thread->wait(QDeadlineTimer(2000));
        });
        return t;
    }();
    return thread;
}

class SystemPathMonitor final : public VLPathMonitor
{
public:
    ~SystemPathMonitor() override
    {
        // The receiver lives on the network thread: it goes there, and its connection with it.
        if (m_receiver)
            m_receiver->deleteLater();
    }

    void start(std::function<void(bool up)> update) override
    {
        m_receiver = new QObject;
        m_receiver->moveToThread(networkThread());
        QObject *receiver = m_receiver;
        QMetaObject::invokeMethod(
            receiver,
            [receiver, update = std::move(update)] {
                using Reachability = QNetworkInformation::Reachability;
                if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
                    return;
                QNetworkInformation *information = QNetworkInformation::instance();
                if (!information)
                    return;
                const auto report = [update](Reachability reachability) {
                    if (reachability != Reachability::Unknown)
                        update(reachability == Reachability::Online);
                };
                QObject::connect(information, &QNetworkInformation::reachabilityChanged, receiver, report);
                report(information->reachability());
            },
            Qt::QueuedConnection);
    }

private:
    QObject *m_receiver = nullptr;
};

} // namespace

std::unique_ptr<VLPathMonitor> VLPathMonitor::system()
{
    return std::make_unique<SystemPathMonitor>();
}

VLNetwork &VLNetwork::shared()
{
    static VLNetwork *network = new VLNetwork(VLPathMonitor::system());
    return *network;
}

VLNetwork::VLNetwork(std::unique_ptr<VLPathMonitor> monitor, QObject *parent)
    : QObject(parent)
    , m_monitor(std::move(monitor))
{
    // The report hops to this object's thread, holding the object weakly.
    QPointer<VLNetwork> self(this);
    m_monitor->start([self](bool up) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, up] {
                if (self)
                    self->apply(up);
            },
            Qt::QueuedConnection);
    });
}

VLNetwork::~VLNetwork() = default;

void VLNetwork::apply(bool up)
{
    if (m_online == up)
        return;
    m_online = up;
    emit changed();
}

namespace VLOffline {

bool russian()
{
    return textsRussian().get();
}

void setRussian(bool value)
{
    textsRussian().set(value);
}

void resetRussianForTesting()
{
    textsRussian().reset();
}

QString t(const QString &key)
{
    return textsRussian().text(texts(), key);
}

QString stamp(const QDateTime &date, const QDateTime &now)
{
    const QLocale locale
        = russian() ? QLocale(QLocale::Russian, QLocale::Russia) : QLocale(QLocale::English, QLocale::UnitedStates);
    const QDateTime local = date.toLocalTime();
    const bool today = local.date() == now.toLocalTime().date();
    return locale.toString(local, today ? QStringLiteral("HH:mm") : QStringLiteral("d MMM HH:mm"));
}

QString line(const std::optional<QDateTime> &since, const QString &tail, const QDateTime &now)
{
    if (!since || !since->isValid())
        return tail;
    return t(QStringLiteral("since")) + u' ' + stamp(*since, now) + QStringLiteral(", ") + tail;
}

bool stale(const std::optional<QDateTime> &date, double after, const QDateTime &now)
{
    if (!date || !date->isValid())
        return true;
    return double(date->msecsTo(now)) / 1000 > after;
}

} // namespace VLOffline

// The meta-object code of this file's classes is built here rather than in the library's
// collected moc file, which every program of the library links: a program that never asks
// whether it is online then carries none of this, nor the network library it needs.
#include "moc_Offline.cpp"
