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

namespace VLLoopback {

// The most a reply's body may bring: any port on 127.0.0.1 may be another user's program, and
// a body past this is cut off as a transport failure rather than kept in memory.
inline constexpr qint64 maxBody = 32 * 1024 * 1024;

// The most of a body that Qt holds for a reply before its reader has taken it: past this Qt
// stops reading from the connection, so a server faster than its reader waits instead of filling
// memory.
inline constexpr qint64 readBuffer = 256 * 1024;

// A request and its reply may take this many times the request's time limit in all, however
// steadily its bytes come: a limit that only counts silence never ends a reply that trickles.
inline constexpr int deadlineFactor = 2;

} // namespace VLLoopback

// Requests to the suite's own programs on this machine (the lab server, the node app). They go to
// 127.0.0.1 only: never through a proxy, never after a redirect (a 3xx reply is handed back as
// it is), and end when no byte has moved for the request's time limit, or when the whole exchange
// has passed its deadline.
struct VLLoopbackRequest {
    int port = 0;
    QString path; // begins with "/", query included
    QByteArray method = "GET";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body; // sent when not empty
    int timeoutMs = 60000; // longest time without any byte moving
    // The longest the whole exchange may take; 0 for a request and its reply, which get
    // VLLoopback::deadlineFactor times timeoutMs. A stream or a long answer sets its own.
    qint64 deadlineMs = 0;
    // The most of the body that is read; 0: no bound (a stream whose reader keeps only a part).
    // A body past it ends as a transport failure, unless `onlyFirst` is set: then the reply ends
    // once that much has arrived, and the bytes within the bound are the body.
    qint64 maxBody = VLLoopback::maxBody;
    bool onlyFirst = false;
};

struct VLLoopbackReply {
    // The exchange failed below HTTP: nothing listened, the connection closed mid-body, a time
    // limit ran out, the body passed its bound, the request could not be made. Whatever status
    // arrived does not count then.
    bool transportFailed = false;
    int status = 0; // 0 when no HTTP status arrived
    QByteArray body;
    bool tooLong = false; // the body passed the request's bound (a transport failure too)
};

namespace VLLoopback {

// "http://127.0.0.1:<port><path>"; nothing when the path does not begin with "/", the port is out
// of range, or the text is no valid address.
std::optional<QUrl> url(int port, const QString &path);

// Starts the request on `manager`, which belongs to the calling thread; the manager is set to use
// no proxy. The reply holds at most `readBuffer` bytes unread and is ended at its deadline.
// Nothing is started (and nothing returned) when the address is not valid. The caller reads the
// reply through read(), at once: a reply whose bytes are not taken stops moving.
QNetworkReply *start(QNetworkAccessManager &manager, const VLLoopbackRequest &request);

// Hands each piece of the body to `piece` as it arrives, within the request's bound, and the
// outcome to `finished` once, at the end (its body empty: the pieces carried it). Both run on the
// reply's thread; the reply deletes itself afterwards.
void read(QNetworkReply *reply, std::function<void(const QByteArray &)> piece,
    std::function<void(const VLLoopbackReply &)> finished);

// The deadline that every request and reply without one of its own gets instead of the one its
// time limit gives, so that tests need not wait minutes; 0 restores the rule.
void setDeadlineForTesting(qint64 ms);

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
