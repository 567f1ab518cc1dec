#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QThread;

// Requests to the suite's own programs on this machine (the lab server, the node app). They go to
// 127.0.0.1 only: never through a proxy, never after a redirect (a 3xx reply is handed back as
// it is), and end when no byte has moved for the request's time limit.
struct VLLoopbackRequest {
    int port = 0;
    QString path; // begins with "/", query included
    QByteArray method = "GET";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body; // sent when not empty
    int timeoutMs = 60000; // longest time without any byte moving
};

struct VLLoopbackReply {
    // The exchange failed below HTTP: nothing listened, the connection closed mid-body, the time
    // limit ran out, the request could not be made. Whatever status arrived does not count then.
    bool transportFailed = false;
    int status = 0; // 0 when no HTTP status arrived
    QByteArray body;
};

namespace VLLoopback {

// "http://127.0.0.1:<port><path>"; nothing when the path does not begin with "/", the port is out
// of range, or the text is no valid address.
std::optional<QUrl> url(int port, const QString &path);

// Starts the request on `manager`, which belongs to the calling thread; the manager is set to use
// no proxy. Nothing is started (and nothing returned) when the address is not valid.
QNetworkReply *start(QNetworkAccessManager &manager, const VLLoopbackRequest &request);

// The most a reply's body may bring: any port on 127.0.0.1 may be another user's program, and
// a body past this is cut off as a transport failure rather than kept in memory.
inline constexpr qint64 maxBody = 32 * 1024 * 1024;

// Ends the reply as a transport failure once its body passes `maxBytes`.
void limit(QNetworkReply *reply, qint64 maxBytes = maxBody);

// What a finished reply gave.
VLLoopbackReply outcome(QNetworkReply *reply);

} // namespace VLLoopback

// One client of a local program: its requests run one after another's start on a thread of its
// own, where its network access lives; completions run on that thread too.
class VLLoopbackClient final
{
public:
    VLLoopbackClient();
    ~VLLoopbackClient();
    VLLoopbackClient(const VLLoopbackClient &) = delete;
    VLLoopbackClient &operator=(const VLLoopbackClient &) = delete;

    // Runs `work` on the client's thread with its network access; from any thread.
    void post(std::function<void(QNetworkAccessManager &)> work);
    // Sends the request from the client's thread; `done` runs there, once, with the outcome (a
    // request that cannot be made is a transport failure).
    void send(const VLLoopbackRequest &request, std::function<void(const VLLoopbackReply &)> done);

    QThread *thread() const { return m_thread; }

private:
    QThread *m_thread;
    QObject *m_context; // lives on m_thread
    QNetworkAccessManager *m_manager = nullptr; // made on m_thread at first use
};
