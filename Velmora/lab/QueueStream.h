#pragma once

#include "Velmora/core/Loopback.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// One connection to the lab server's queue event stream: it checks the response when its head
// arrives, cuts the body into server-sent events and hands on the data of each. Its network work
// and its callbacks run on a thread of the reader's own; the callbacks are set before start() and
// may be called there at any time until cancel(). A reader serves one connection only.
class VLSSEReader final : public QObject
{
    Q_OBJECT

public:
    // Bytes without an event separator beyond which the buffer is emptied.
    static constexpr qsizetype bufferLimit = 8000000;

    VLSSEReader();
    ~VLSSEReader() override;

    // Told once whether the response was accepted: status 200 and "text/event-stream" in its
    // content type.
    void setOnOpen(std::function<void(bool)> onOpen);
    // Given the data of each event that has some.
    void setOnEvent(std::function<void(const QByteArray &)> onEvent);
    // Told when the connection has ended, unless the reader was cancelled first.
    void setOnClose(std::function<void()> onClose);

    void start(const VLLoopbackRequest &request);
    // Forgets onClose and ends the connection at once.
    void cancel();

    // A piece of the body: appended to the buffer, which is then cut at each blank line into events.
    void receive(const QByteArray &piece);
    qsizetype buffered() const { return m_buf.size(); }

    // The text of an event block's data lines, each without "data:" and the spaces after it,
    // joined with line feeds. A carriage return before a line feed keeps the lines together.
    static QString data(const QString &of);

private:
    void opened(bool accepted);
    void closed();

    mutable QMutex m_lock; // guards the callbacks
    std::function<void(bool)> m_onOpen;
    std::function<void(const QByteArray &)> m_onEvent;
    std::function<void()> m_onClose;
    std::unique_ptr<VLLoopbackClient> m_session;
    QByteArray m_buf; // touched only on the session's thread (or by the caller of receive)
};
