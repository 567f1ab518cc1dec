#include "Velmora/core/Loopback.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <utility>

namespace VLLoopback {

namespace {

constexpr char boundKey[] = "vlLoopbackBound";
constexpr char onlyFirstKey[] = "vlLoopbackOnlyFirst";
constexpr char lateKey[] = "vlLoopbackLate";

std::atomic<qint64> &testDeadline()
{
    static std::atomic<qint64> ms { 0 };
    return ms;
}

qint64 deadlineOf(const VLLoopbackRequest &request)
{
    if (request.deadlineMs > 0)
        return request.deadlineMs;
    if (const qint64 test = testDeadline().load(); test > 0)
        return test;
    return qint64(deadlineFactor) * request.timeoutMs;
}

// Why a reply was ended before its body did.
enum class Cut { none, tooLong, enough };

// A body gathered in parts of about a mebibyte and joined once, at the end. One array grown to
// the bound would be copied at each doubling, and at the last one it would be held twice.
class Gathered
{
public:
    void add(const QByteArray &piece)
    {
        if (m_parts.isEmpty() || m_parts.last().size() >= partSize) {
            m_parts.append(QByteArray());
            if (m_parts.size() > 1)
                m_parts.last().reserve(partSize + readBuffer);
        }
        m_parts.last().append(piece);
        m_size += piece.size();
    }

    QByteArray take()
    {
        if (m_parts.size() <= 1)
            return m_parts.isEmpty() ? QByteArray() : std::exchange(m_parts.first(), QByteArray());
        QByteArray whole;
        whole.reserve(m_size);
        for (QByteArray &part : m_parts)
            whole.append(std::exchange(part, QByteArray()));
        m_parts.clear();
        return whole;
    }

private:
    static constexpr qsizetype partSize = 1024 * 1024;
    QList<QByteArray> m_parts;
    qint64 m_size = 0;
};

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
    QNetworkReply *reply = request.body.isEmpty() ? manager.sendCustomRequest(out, request.method)
                                                  : manager.sendCustomRequest(out, request.method, request.body);
    // Set before the request leaves this thread: Qt's network thread then reads from the
    // connection only as far as the reader has taken.
    reply->setReadBufferSize(readBuffer);
    reply->setProperty(boundKey, request.maxBody);
    reply->setProperty(onlyFirstKey, request.onlyFirst);
    // The time limit starts again with every byte; the deadline does not.
    if (const qint64 deadline = deadlineOf(request); deadline > 0) {
        QTimer::singleShot(std::chrono::milliseconds(deadline), reply, [reply] {
            if (reply->isFinished())
                return;
            reply->setProperty(lateKey, true);
            reply->abort();
        });
    }
    return reply;
}

void read(QNetworkReply *reply, std::function<void(const QByteArray &)> piece,
    std::function<void(const VLLoopbackReply &)> finished)
{
    const qint64 bound = reply->property(boundKey).toLongLong();
    const bool onlyFirst = reply->property(onlyFirstKey).toBool();
    struct State {
        qint64 count = 0;
        Cut cut = Cut::none;
    };
    auto state = std::make_shared<State>();

    // Takes what the reply holds, counting it. A body that goes past its bound is refused as soon
    // as the first byte beyond it is read; one that is wanted only in part ends at the bound.
    const auto take = [reply, state, bound, onlyFirst, piece = std::move(piece)] {
        while (state->cut == Cut::none && reply->bytesAvailable() > 0) {
            qint64 most = readBuffer;
            if (bound > 0)
                most = std::min(most, bound - state->count + (onlyFirst ? 0 : 1));
            const QByteArray bytes = reply->read(most);
            if (bytes.isEmpty())
                return;
            state->count += bytes.size();
            if (bound > 0 && !onlyFirst && state->count > bound) {
                state->cut = Cut::tooLong;
                reply->abort();
                return;
            }
            piece(bytes);
            if (bound > 0 && onlyFirst && state->count >= bound) {
                state->cut = Cut::enough;
                reply->abort();
                return;
            }
        }
    };
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, state, take, finished = std::move(finished)] {
        // What came together with the end.
        take();
        VLLoopbackReply result;
        // Qt numbers network-layer failures 1 to 99 (refused, closed, time-out, cancelled); from
        // 100 on its codes describe proxies, HTTP statuses and protocols, with the status beside.
        const int error = int(reply->error());
        result.transportFailed = error >= 1 && error <= 99;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        result.status = status.isValid() ? status.toInt() : 0;
        if (state->cut == Cut::enough && !reply->property(lateKey).toBool())
            result.transportFailed = false;
        if (state->cut == Cut::tooLong) {
            result.transportFailed = true;
            result.tooLong = true;
        }
        reply->deleteLater();
        finished(result);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
}

void setDeadlineForTesting(qint64 ms)
{
    testDeadline().store(ms);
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
        auto body = std::make_shared<VLLoopback::Gathered>();
        VLLoopback::read(
            reply, [body](const QByteArray &piece) { body->add(piece); },
            [body, done](const VLLoopbackReply &end) {
                VLLoopbackReply result = end;
                // A failed exchange keeps what arrived (a start page is read whatever its end), but
                // never a body that passed its bound.
                if (!result.tooLong)
                    result.body = body->take();
                done(result);
            });
    });
}
