/*
 * Serves canned HTTP bodies over blocking sockets, with one thread accepting connections and a
 * further thread for each connection. listen() binds a loopback port and starts accepting(), which
 * hands each socket to serve(); that reads one request head, looks up the body and sends it
 * through sendAll(). The destructor ends the threads through m_stop, m_wake and a shutdown of the
 * sockets, which stay open until then.
 */
#include "support/BodyServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

BodyServer::BodyServer() = default;

BodyServer::~BodyServer()
{
    // The acceptor has to end first: after its join no socket or thread can be added to the lists
    // walked below.
    m_stop = true;
    m_wake.notify_all();
    if (m_acceptor.joinable())
        m_acceptor.join();
    {
        // Unblocks every connection's write.
        std::lock_guard locker(m_lock);
        for (int socket : m_sockets)
            ::shutdown(socket, SHUT_RDWR);
    }
    // Joined without m_lock, since serve() takes that lock itself and could otherwise never
    // finish.
    for (std::thread &thread : m_threads)
        thread.join();
    for (int socket : m_sockets)
        ::close(socket);
    if (m_listener >= 0)
        ::close(m_listener);
}

bool BodyServer::listen()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port in `address` is still zero, so the system picks a free one and getsockname() reads
    // it back.
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), size) != 0 || ::listen(m_listener, 16) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        return false;
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { accepting(); });
    return true;
}

void BodyServer::setBody(const QByteArray &path, const Body &body)
{
    // m_bodies is read by the connection threads without m_lock, so it must not change once
    // requests come in.
    m_bodies.insert(path, body);
}

BodyServer::Body BodyServer::page(const QString &token)
{
    Body body;
    body.contentType = "text/html; charset=utf-8";
    body.first = "<html><head><meta name=\"tok\" content=\"" + token.toUtf8() + "\"></head><body></body></html>";
    body.length = body.first.size();
    return body;
}

BodyServer::Body BodyServer::endless(const QByteArray &first, const QByteArray &filler)
{
    Body body;
    body.first = first;
    // An empty filler would end the body right after `first`, because serve() stops at an empty
    // piece.
    body.next = [filler] { return filler; };
    return body;
}

int BodyServer::requests(const QByteArray &path) const
{
    std::lock_guard locker(m_lock);
    return m_requests.value(path);
}

void BodyServer::accepting()
{
    while (!m_stop) {
        // The 20 ms limit lets the loop look at m_stop regularly; a bare accept would block until
        // a client came.
        pollfd waiting { m_listener, POLLIN, 0 };
        if (::poll(&waiting, 1, 20) <= 0)
            continue;
        const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        std::lock_guard locker(m_lock);
        m_sockets.push_back(socket);
        m_threads.emplace_back([this, socket] { serve(socket); });
    }
}

bool BodyServer::sendAll(int socket, const char *data, qint64 size)
{
    // One send may take only part of the data, so the loop moves on by what was written. False
    // means a failed connection or a stopping server.
    while (size > 0 && !m_stop) {
        const ssize_t written = ::send(socket, data, size_t(size), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return !m_stop;
}

void BodyServer::serve(int socket)
{
    QByteArray head;
    char chunk[4096];
    while (!head.contains("\r\n\r\n")) {
        const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
        if (got <= 0) {
            ::shutdown(socket, SHUT_RDWR);
            return;
        }
        head.append(chunk, got);
    }
    // The second word of the request line, so "GET /a?b=1 HTTP/1.1" gives "/a?b=1".
    const QByteArray path = head.left(head.indexOf("\r\n")).split(' ').value(1);
    {
        std::lock_guard locker(m_lock);
        m_requests[path] += 1;
    }
    // Falls back to the body under the empty path, then to a default Body, which sends a head and
    // nothing after it.
    const Body body = m_bodies.value(path, m_bodies.value(QByteArray()));

    QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: " + body.contentType + "\r\n";
    if (body.length)
        answer += "Content-Length: " + QByteArray::number(*body.length) + "\r\n";
    answer += "Connection: close\r\n\r\n";
    bool going = sendAll(socket, answer.constData(), answer.size());
    QByteArray piece = body.first;
    while (going) {
        if (piece.isEmpty() && body.next)
            piece = body.next();
        if (piece.isEmpty())
            break;
        // Sends one byte per round: 10 bytes at 50 ms take about half a second. The wait releases
        // m_lock, so other connections carry on, and m_stop cuts it short.
        if (body.everyMs > 0) {
            going = sendAll(socket, piece.constData(), 1);
            piece.remove(0, 1);
            m_sent += 1;
            std::unique_lock locker(m_lock);
            m_wake.wait_for(locker, std::chrono::milliseconds(body.everyMs), [this] { return m_stop.load(); });
            continue;
        }
        going = sendAll(socket, piece.constData(), piece.size());
        if (going)
            m_sent += piece.size();
        piece.clear();
    }
    // The end of the body, for a body without a length; the socket itself closes with the server.
    ::shutdown(socket, SHUT_WR);
}
