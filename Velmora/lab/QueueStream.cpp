#include "Velmora/lab/QueueStream.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

VLSSEReader::VLSSEReader() = default;

VLSSEReader::~VLSSEReader()
{
    cancel();
}

void VLSSEReader::setOnOpen(std::function<void(bool)> onOpen)
{
    QMutexLocker locker(&m_lock);
    m_onOpen = std::move(onOpen);
}

void VLSSEReader::setOnEvent(std::function<void(const QByteArray &)> onEvent)
{
    QMutexLocker locker(&m_lock);
    m_onEvent = std::move(onEvent);
}

void VLSSEReader::setOnClose(std::function<void()> onClose)
{
    QMutexLocker locker(&m_lock);
    m_onClose = std::move(onClose);
}

void VLSSEReader::start(const VLLoopbackRequest &request)
{
    VLLoopbackRequest stream = request;
    // However lively, one connection lasts a day at most; its events are never kept whole, so the
    // body has no bound of its own: the buffer's limit holds what waits.
    stream.deadlineMs = qint64(24) * 60 * 60 * 1000;
    stream.maxBody = 0;
    m_session = std::make_unique<VLLoopbackClient>();
    m_session->post([this, stream](QNetworkAccessManager &manager) {
        QNetworkReply *reply = VLLoopback::start(manager, stream);
        if (!reply) {
            closed();
            return;
        }
        auto checked = std::make_shared<bool>(false);
        auto accepted = std::make_shared<bool>(false);
        // The head is judged before any of the body is read; a refused response is ended here.
        const auto check = [this, reply, checked, accepted] {
            if (*checked)
                return;
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (!status.isValid())
                return;
            *checked = true;
            *accepted = status.toInt() == 200 && reply->rawHeader("Content-Type").contains("text/event-stream");
            opened(*accepted);
            // Ended once Qt has finished delivering the head.
            if (!*accepted) {
                QMetaObject::invokeMethod(
                    reply,
                    [reply] {
                        // A reply that Qt already ended with an error of its own is left to finish.
                        if (reply->isRunning() && reply->error() == QNetworkReply::NoError)
                            reply->abort();
                    },
                    Qt::QueuedConnection);
            }
        };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, check);
        VLLoopback::read(
            reply,
            [this, accepted](const QByteArray &piece) {
                if (*accepted)
                    receive(piece);
            },
            // Qt holds back the head of some replies (a 401) until they are finished.
            [this, check](const VLLoopbackReply &) {
                check();
                closed();
            });
    });
}

void VLSSEReader::cancel()
{
    {
        QMutexLocker locker(&m_lock);
        m_onClose = nullptr;
    }
    // Ends the network work and its thread; no callback runs after this.
    m_session.reset();
}

void VLSSEReader::receive(const QByteArray &piece)
{
    // What was searched before holds no separator; its last line feed may pair with a new one.
    qsizetype from = std::max<qsizetype>(0, m_buf.size() - 1);
    m_buf.append(piece);
    // The events are taken from the front, and what they held is removed once, at the end.
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = m_buf.indexOf("\n\n", from);
        if (at < 0)
            break;
        const QString block = QString::fromUtf8(m_buf.constData() + start, at - start);
        start = at + 2;
        from = start;
        const QString text = data(block);
        if (text.isEmpty())
            continue;
        std::function<void(const QByteArray &)> onEvent;
        {
            QMutexLocker locker(&m_lock);
            onEvent = m_onEvent;
        }
        if (onEvent)
            onEvent(text.toUtf8());
    }
    m_buf.remove(0, start);
    if (m_buf.size() > bufferLimit)
        m_buf.clear();
}

QString VLSSEReader::data(const QString &of)
{
    QStringList kept;
    // A line ends at a line feed that no carriage return comes before: the two together make one
    // character, which ends no line.
    qsizetype from = 0;
    const auto take = [&](qsizetype end) {
        const QStringView line = QStringView(of).mid(from, end - from);
        if (line.startsWith(u"data:")) {
            qsizetype skip = 5;
            while (skip < line.size() && line[skip] == u' ')
                ++skip;
            kept.append(line.mid(skip).toString());
        }
    };
    for (qsizetype i = 0; i < of.size(); ++i) {
        if (of[i] == u'\n' && !(i > 0 && of[i - 1] == u'\r')) {
            take(i);
            from = i + 1;
        }
    }
    take(of.size());
    return kept.join(u'\n');
}

void VLSSEReader::opened(bool accepted)
{
    std::function<void(bool)> onOpen;
    {
        QMutexLocker locker(&m_lock);
        onOpen = m_onOpen;
    }
    if (onOpen)
        onOpen(accepted);
}

void VLSSEReader::closed()
{
    std::function<void()> onClose;
    {
        QMutexLocker locker(&m_lock);
        onClose = m_onClose;
    }
    if (onClose)
        onClose();
}
