#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

// A local HTTP server on 127.0.0.1 for tests of what a client does with a body it does not
// control: one that never ends, one far longer than anything real, one that comes a byte at a
// time. It runs on threads of its own with plain blocking sockets, so it sends as fast as the
// client's system takes the bytes, as a hostile program would, whatever the test's own thread is
// doing; it holds one piece of a body at a time. Each path answers with status 200 and its body;
// every connection closes after its one answer.
class BodyServer final
{
public:
    struct Body {
        QByteArray contentType = "application/json";
        QByteArray first; // the body's opening
        // The pieces after `first`, asked for one by one until one comes empty; none: `first` is
        // the whole body. Called on the connection's thread.
        std::function<QByteArray()> next;
        // When set, one byte goes out every so many milliseconds; otherwise as fast as it goes.
        int everyMs = 0;
        // The length the head announces; none: the body ends when the connection closes.
        std::optional<qint64> length;
    };

    BodyServer();
    ~BodyServer();
    BodyServer(const BodyServer &) = delete;
    BodyServer &operator=(const BodyServer &) = delete;

    bool listen();
    quint16 port() const { return m_port; }

    // The answer of `path` (query included); an empty path answers every other one. Set before
    // the first request.
    void setBody(const QByteArray &path, const Body &body);
    // A small start page that carries `token` in its meta element.
    static Body page(const QString &token);
    // A body of `first` followed by `filler` repeated without end.
    static Body endless(const QByteArray &first, const QByteArray &filler);

    // Body bytes handed to the system so far, on every connection.
    qint64 sent() const { return m_sent.load(); }
    int requests(const QByteArray &path) const;

private:
    void accepting();
    void serve(int socket);
    bool sendAll(int socket, const char *data, qint64 size);

    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop { false };
    std::atomic<qint64> m_sent { 0 };
    QHash<QByteArray, Body> m_bodies;
    mutable std::mutex m_lock; // guards what follows
    std::condition_variable m_wake;
    QHash<QByteArray, int> m_requests;
    std::list<int> m_sockets;
    std::list<std::thread> m_threads;
    std::thread m_acceptor;
};
