#include "Velmora/core/Loopback.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>

namespace VLLoopback {

namespace {

constexpr char tooLong[] = "vlLoopbackTooLong";
constexpr char bound[] = "vlLoopbackBound";

} // namespace

std::optional<QUrl> url(int port, const QString &path)
{
    if (port <= 0 || port > 65535 || !path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    const QUrl url(QStringLiteral("http://127.0.0.1:") + QString::number(port) + path, QUrl::StrictMode);
    // The path begins with "/", so nothing in it can name another host; checked all the same.
    if (!url.isValid() || url.host() != QLatin1String("127.0.0.1") || url.port() != port)
        return std::nullopt;
    return url;
}

QNetworkReply *start(QNetworkAccessManager &manager, const VLLoopbackRequest &request)
{
    const std::optional<QUrl> address = url(request.port, request.path);
    if (!address)
        return nullptr;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest out(*address);
    out.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    out.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    out.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    out.setTransferTimeout(request.timeoutMs);
    for (const auto &[name, value] : request.headers)
        out.setRawHeader(name, value);
    if (request.body.isEmpty())
        return manager.sendCustomRequest(out, request.method);
    return manager.sendCustomRequest(out, request.method, request.body);
}

void limit(QNetworkReply *reply, qint64 maxBytes)
{
    // A body that keeps coming is ended as soon as it passes the bound; one that arrived whole
    // before the count was seen is still refused by outcome().
    reply->setProperty(bound, maxBytes);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64) {
        if (received <= maxBytes)
            return;
        reply->setProperty(tooLong, true);
        reply->abort();
    });
}

VLLoopbackReply outcome(QNetworkReply *reply)
{
    VLLoopbackReply result;
    // Qt numbers network-layer failures 1 to 99 (refused, closed, time-out, cancelled); from 100
    // on its codes describe proxies, HTTP statuses and protocols, with the status itself beside.
    const int error = int(reply->error());
    result.transportFailed = error >= 1 && error <= 99;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    result.status = status.isValid() ? status.toInt() : 0;
    const QVariant most = reply->property(bound);
    if (reply->property(tooLong).toBool() || (most.isValid() && reply->bytesAvailable() > most.toLongLong())) {
        result.transportFailed = true;
        return result;
    }
    result.body = reply->readAll();
    return result;
}

} // namespace VLLoopback

VLLoopbackClient::VLLoopbackClient()
    : m_thread(new QThread)
    , m_context(new QObject)
{
    m_thread->setObjectName(QStringLiteral("VLLoopbackClient"));
    m_context->moveToThread(m_thread);
    m_thread->start();
}

VLLoopbackClient::~VLLoopbackClient()
{
    // The network access and its replies go on their own thread, then the thread ends.
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            delete m_manager;
            m_manager = nullptr;
        },
        Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_context;
    delete m_thread;
}

void VLLoopbackClient::post(std::function<void(QNetworkAccessManager &)> work)
{
    QMetaObject::invokeMethod(
        m_context,
        [this, work = std::move(work)] {
            if (!m_manager)
                m_manager = new QNetworkAccessManager;
            work(*m_manager);
        },
        Qt::QueuedConnection);
}

void VLLoopbackClient::send(const VLLoopbackRequest &request, std::function<void(const VLLoopbackReply &)> done)
{
    post([request, done = std::move(done)](QNetworkAccessManager &manager) {
        QNetworkReply *reply = VLLoopback::start(manager, request);
        if (!reply) {
            VLLoopbackReply failed;
            failed.transportFailed = true;
            done(failed);
            return;
        }
        VLLoopback::limit(reply);
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done] {
            done(VLLoopback::outcome(reply));
            reply->deleteLater();
        });
    });
}
