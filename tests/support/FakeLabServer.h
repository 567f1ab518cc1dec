#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

class QTcpServer;
class QTcpSocket;

// A stand-in for the suite's local lab server on 127.0.0.1, run in the test's own process: a small
// HTTP/1.1 responder that keeps connections alive and answers with Content-Length. It serves the
// token page on "/", checks "x-token" on every "/api/" path, and answers each route as the test
// set it; it logs every request and can delay, cut or refuse replies.
class FakeLabServer final : public QObject
{
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        QByteArray path; // with its query
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    // How a route (or the page) answers.
    enum class Mode {
        answer, // the status and body set
        hold, // reads the request and never answers
        cut, // announces the whole body, sends half of it and closes
        refuse, // closes the connection without a word
        stream, // sends the head and then what push() gives, until endStreams()
    };

    struct Reply {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers; // besides Content-Length and Content-Type
        Mode mode = Mode::answer;
        int delayMs = 0; // before the answer
    };

    explicit FakeLabServer(QObject *parent = nullptr);
    ~FakeLabServer() override;

    // Listens on a free port of 127.0.0.1 (or `port`); false when that fails.
    bool listen(quint16 port = 0);
    quint16 port() const;
    void close();
    // A port of 127.0.0.1 on which nothing listens.
    static quint16 unusedPort();

    // The token the page carries and every "/api/" request must carry; a fresh one of lower-case
    // hexadecimal digits at start. rotateToken() changes it as a restart of the server would.
    QString token() const { return m_token; }
    void setToken(const QString &token) { m_token = token; }
    QString rotateToken();
    // The header that carries the token ("x-token" unless set; the name in lower case).
    void setTokenHeader(const QByteArray &name) { m_tokenHeader = name; }

    // The page served on "/": by default a small page with the token element.
    void setPage(const Reply &reply) { m_page = reply; }
    void setPageBody(const QByteArray &body);
    static QByteArray pageWithToken(const QString &token);
    int pageFetches() const { return m_pageFetches; }

    // The reply of one route, by method and path (query included), or by path for any method.
    void setReply(const QByteArray &method, const QByteArray &path, const Reply &reply);
    void setReply(const QByteArray &path, const Reply &reply) { setReply(QByteArray(), path, reply); }
    void setJson(const QByteArray &method, const QByteArray &path, int status, const QByteArray &body);
    // The status a wrong or missing token gets on this path (401 when not set).
    void setRefusal(const QByteArray &path, int status) { m_refusals.insert(path, status); }

    // Sends data to every open stream of `path`; endStreams() closes them.
    void push(const QByteArray &path, const QByteArray &data);
    void endStreams(const QByteArray &path);
    int openStreams(const QByteArray &path) const;

    QList<Request> requests() const { return m_requests; }
    QList<Request> requests(const QByteArray &path) const;
    void clearLog() { m_requests.clear(); }

signals:
    void requestLogged();

private:
    void onConnection();
    void serve(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Request &request);
    void write(QTcpSocket *socket, const QByteArray &path, const Reply &reply);

    QTcpServer *m_server;
    QString m_token;
    Reply m_page;
    int m_pageFetches = 0;
    QHash<QByteArray, Reply> m_routes; // "METHOD path" or " path"
    QHash<QByteArray, int> m_refusals;
    QByteArray m_tokenHeader = "x-token";
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QMultiHash<QByteArray, QTcpSocket *> m_streams;
    QList<Request> m_requests;
};
