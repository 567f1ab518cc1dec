/*
 * Plays a small HTTP server inside the test's own event loop, so it answers only while that loop
 * runs. Bytes gather per socket in m_buffers; serve() cuts complete requests out of them and logs
 * them, answer() picks a reply by path, token and route, and write() sends it in the reply's mode.
 * Sockets in stream mode are also kept in m_streams, where push() and endStreams() find them. A
 * socket's entry in m_buffers doubles as the sign that its connection is still to be served.
 */
#include "support/FakeLabServer.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace {

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 302:
        return "Found";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Up to 16 digits without leading zeros: a value of 255 would give "ff".
QString freshToken()
{
    return QString::number(QRandomGenerator::global()->generate64(), 16);
}

} // namespace

FakeLabServer::FakeLabServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
    , m_token(freshToken())
{
    connect(m_server, &QTcpServer::newConnection, this, &FakeLabServer::onConnection);
}

FakeLabServer::~FakeLabServer() = default;

bool FakeLabServer::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 FakeLabServer::port() const
{
    return m_server->serverPort();
}

// Only stops listening; connections already accepted stay open and are still answered.
void FakeLabServer::close()
{
    m_server->close();
}

// Port 0 makes the system choose a free port. It is given back before the return, so nothing
// reserves it for the caller.
quint16 FakeLabServer::unusedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

QString FakeLabServer::rotateToken()
{
    // Draws again on a repeat, so the old token is certain to be refused afterwards.
    QString next;
    do
        next = freshToken();
    while (next == m_token);
    m_token = next;
    return m_token;
}

QByteArray FakeLabServer::pageWithToken(const QString &token)
{
    return "<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"tok\" content=\"" + token.toUtf8()
        + "\"><title>Nimbrel</title></head><body></body></html>";
}

void FakeLabServer::setPageBody(const QByteArray &body)
{
    // Starting from a fresh Reply drops any status, headers, mode or delay set before. An empty
    // body brings the default token page back.
    m_page = Reply();
    m_page.body = body;
}

void FakeLabServer::setReply(const QByteArray &method, const QByteArray &path, const Reply &reply)
{
    // An empty method leaves a key that starts with a space, such as " /api/a", which answer()
    // tries second. Setting the same key again replaces the reply.
    m_routes.insert(method + ' ' + path, reply);
}

void FakeLabServer::setJson(const QByteArray &method, const QByteArray &path, int status, const QByteArray &body)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    setReply(method, path, reply);
}

void FakeLabServer::push(const QByteArray &path, const QByteArray &data)
{
    // Data goes only to streams open now; nothing is kept for one that opens later.
    const QList<QTcpSocket *> sockets = m_streams.values(path);
    for (QTcpSocket *socket : sockets)
        socket->write(data);
}

void FakeLabServer::endStreams(const QByteArray &path)
{
    // Works on a copy and clears the entries first, because a disconnect can run the handler from
    // onConnection(), which erases from m_streams too. Data already pushed is still sent before
    // the socket closes.
    const QList<QTcpSocket *> sockets = m_streams.values(path);
    m_streams.remove(path);
    for (QTcpSocket *socket : sockets)
        socket->disconnectFromHost();
}

int FakeLabServer::openStreams(const QByteArray &path) const
{
    return int(m_streams.count(path));
}

QList<FakeLabServer::Request> FakeLabServer::requests(const QByteArray &path) const
{
    QList<Request> out;
    for (const Request &request : m_requests) {
        if (request.path == path)
            out.append(request);
    }
    return out;
}

void FakeLabServer::onConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // A pending connection starts out as a child of the QTcpServer; from here it belongs to
        // this object.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            // Streams are keyed by path, so finding this socket means walking the whole hash.
            // Without this, push() would write to a deleted socket.
            for (auto it = m_streams.begin(); it != m_streams.end();) {
                if (it.value() == socket)
                    it = m_streams.erase(it);
                else
                    ++it;
            }
            socket->deleteLater();
        });
    }
}

// Takes every complete request out of the connection's buffer, in order: a client may send the
// next one on the same connection as soon as the last answer arrived.
void FakeLabServer::serve(QTcpSocket *socket)
{
    // The entry is made on first use and keeps an incomplete request until the next readyRead
    // brings the rest.
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        // Names are lowered so that lookups need one spelling; when a header repeats, the last
        // value wins. Trimming also removes the '\r' left by the split at '\n'.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        // The 4 is the blank line's "\r\n\r\n". With headEnd at 100 and a length of 20, the
        // request is complete at 124 bytes, and any byte beyond stays for the next round.
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        // Logged before the token check, so refused requests count too. The signal comes after
        // answer(), though a delayed or held reply has not gone out by then.
        m_requests.append(request);
        answer(socket, request);
        emit requestLogged();
        if (!m_buffers.contains(socket))
            return; // the answer closed the connection
    }
}

void FakeLabServer::answer(QTcpSocket *socket, const Request &request)
{
    if (!request.path.startsWith("/api/")) {
        if (request.path == "/")
            ++m_pageFetches;
        Reply page = m_page;
        // The default page is built at each fetch, so it carries the current token even after
        // rotateToken(). A page set with another status or mode keeps its empty body.
        if (request.path == "/" && page.body.isEmpty() && page.mode == Mode::answer && page.status == 200)
            page.body = pageWithToken(m_token);
        if (request.path != "/") {
            page = Reply();
            page.status = 404;
        }
        write(socket, request.path, page);
        return;
    }
    // Checked before the routes, so a bad token on an unknown route gets the refusal status, not
    // 404. Header names were stored in lower case, which m_tokenHeader has to match.
    if (request.headers.value(m_tokenHeader) != m_token.toUtf8()) {
        Reply refusal;
        refusal.status = m_refusals.value(request.path, 401);
        refusal.body = R"({"error":"bad token"})";
        write(socket, request.path, refusal);
        return;
    }
    // A reply set for the exact method wins: for "POST /api/a" the key " /api/a" is used only when
    // "POST /api/a" has none.
    auto route = m_routes.constFind(request.method + ' ' + request.path);
    if (route == m_routes.constEnd())
        route = m_routes.constFind(' ' + request.path);
    if (route == m_routes.constEnd()) {
        Reply missing;
        missing.status = 404;
        missing.body = R"({"error":"no such route"})";
        write(socket, request.path, missing);
        return;
    }
    write(socket, request.path, route.value());
}

void FakeLabServer::write(QTcpSocket *socket, const QByteArray &path, const Reply &reply)
{
    // Comes before the mode, so every mode can be delayed. The copy has its delay cleared, or the
    // timer would start itself over without end. With the socket as context, the call is dropped
    // if the socket is destroyed first.
    if (reply.delayMs > 0) {
        Reply now = reply;
        now.delayMs = 0;
        QTimer::singleShot(reply.delayMs, socket, [this, socket, path, now] { write(socket, path, now); });
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    switch (reply.mode) {
    // The connection and its buffer stay, so the client waits until it gives up, and later
    // requests on the same connection are still read.
    case Mode::hold:
        return;
    case Mode::refuse:
        // Removing the buffer tells the loop in serve() to stop, as its reference into m_buffers
        // is no longer valid.
        m_buffers.remove(socket);
        socket->abort();
        socket->deleteLater();
        return;
    // No Content-Length is sent, so for the client the body lasts until the connection closes. The
    // reply's own body goes out at once as the stream's opening.
    case Mode::stream: {
        // A content type among the route's headers replaces the stream's own.
        const bool typed = std::any_of(reply.headers.cbegin(), reply.headers.cend(),
            [](const auto &header) { return header.first.toLower() == "content-type"; });
        socket->write(head + (typed ? QByteArray() : QByteArray("Content-Type: text/event-stream\r\n"))
            + "Cache-Control: no-cache\r\nConnection: close\r\n\r\n" + reply.body);
        m_streams.insert(path, socket);
        return;
    }
    // A body of 10 bytes is announced as 10 and sent as 5, an odd one of 7 as 3.
    // disconnectFromHost() lets those bytes out before closing, where abort() would discard them.
    case Mode::cut:
        socket->write(head + "Content-Type: application/json\r\nContent-Length: "
            + QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body.left(reply.body.size() / 2));
        m_buffers.remove(socket);
        socket->disconnectFromHost();
        return;
    case Mode::answer:
        break;
    }
    // The exact Content-Length marks where the answer ends, which lets the connection stay open
    // for the next request.
    const QByteArray type = path.startsWith("/api/") ? "application/json" : "text/html; charset=utf-8";
    socket->write(head + "Content-Type: " + type + "\r\nContent-Length: " + QByteArray::number(reply.body.size())
        + "\r\n\r\n" + reply.body);
}
