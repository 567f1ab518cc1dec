#include "Velmora/lab/AIChatRequest.h"

#include "Velmora/core/IcuRegex.h"
#include "Velmora/core/Loopback.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkReply>

#include <memory>

namespace {

// An answer may take long to begin; this is the longest time without a byte moving.
constexpr int chatTimeoutMs = 120000;
// However steadily it streams, an answer ends within this: far beyond any real one.
constexpr qint64 chatDeadlineMs = 60 * 60 * 1000;

const QString advisorOpening = QStringLiteral(
    "Ты — личный помощник владельца. Он НЕ программист: говори по-русски, коротко (3–6 предложений), простыми "
    "словами, без жаргона и без лишней теории. Он спрашивает про вопрос, который ждёт его решения. Объясни, что "
    "это значит, чем грозит «да» и «нет», и дай ясный совет «что сделать». Опирайся на контекст ниже; не выдумывай "
    "факты, которых там нет (если чего-то не знаешь — так и скажи). Платное, публикацию, удаление и выход в "
    "интернет не одобряй вслепую. ");

// Chat replies stream for long: they get a client of their own, apart from the channel's calls.
VLLoopbackClient &chatClient()
{
    // Kept for the whole process: its thread must not end under a reply at exit.
    static VLLoopbackClient *client = new VLLoopbackClient;
    return *client;
}

void onMain(std::function<void()> work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

VLAI::ChatResult failure(const QString &text)
{
    VLAI::ChatResult result;
    result.error = VLDecisions::err(text);
    return result;
}

// The pieces of an answer that wait for the main thread. However fast they come, they wait as one
// text and one post is on its way to take them: the main thread's queue holds no post per piece,
// and each of its turns adds what came since the last one.
class Waiting
{
public:
    // Adds `piece`; true when nothing was waiting, so a post that will take it is needed.
    bool add(const QString &piece)
    {
        QMutexLocker locker(&m_lock);
        const bool wasEmpty = !m_posted;
        m_text += piece;
        m_posted = true;
        return wasEmpty;
    }

    // What waits, and nothing waits any more.
    QString take()
    {
        QMutexLocker locker(&m_lock);
        m_posted = false;
        return std::exchange(m_text, QString());
    }

private:
    QMutex m_lock;
    QString m_text;
    bool m_posted = false;
};

// What one reply has given so far; lives on the chat client's thread.
struct Reading {
    QByteArray pending; // the start of a line whose end has not arrived
    QString answer;
    std::optional<QString> result;
    std::optional<QString> error;
    std::function<void(const QString &)> onDelta;
    std::shared_ptr<Waiting> waiting = std::make_shared<Waiting>();
    // The answer as the main thread has shown it; touched there only.
    std::shared_ptr<QString> shown = std::make_shared<QString>();

    void line(QByteArray bytes)
    {
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        const std::optional<VLAI::Event> event = VLAI::parse(QString::fromUtf8(bytes));
        if (!event)
            return;
        switch (event->kind) {
        case VLAI::Event::Kind::delta:
            answer += event->text;
            if (onDelta && waiting->add(event->text)) {
                onMain([onDelta = onDelta, waiting = waiting, shown = shown] {
                    const QString more = waiting->take();
                    if (more.isEmpty())
                        return;
                    // Appended where it stands: a receiver that keeps only the new end (as the
                    // conversation does) holds no share of this text, so nothing is copied.
                    *shown += more;
                    onDelta(*shown);
                });
            }
            break;
        case VLAI::Event::Kind::result:
            result = event->text;
            break;
        case VLAI::Event::Kind::error:
            error = event->text;
            break;
        }
    }

    // Every whole line of what arrived. Only the new bytes can end a line.
    void take(const QByteArray &data)
    {
        qsizetype end = pending.size();
        pending += data;
        qsizetype start = 0;
        for (end = pending.indexOf('\n', end); end >= 0; end = pending.indexOf('\n', start)) {
            line(pending.mid(start, end - start));
            start = end + 1;
        }
        pending.remove(0, start);
    }

    VLAI::ChatResult outcome(int status) const
    {
        if (error)
            return failure(*error);
        if (result)
            return VLAI::ChatResult { true, *result, {} };
        if (status == 200)
            return VLAI::ChatResult { true, answer, {} };
        return failure(QStringLiteral("ошибка ") + QString::number(status));
    }
};

void send(const QString &token, const QByteArray &body, std::function<void(const QString &)> onDelta,
    std::function<void(const VLAI::ChatResult &)> done)
{
    VLLoopbackRequest request;
    request.port = VLDecisions::targetPort();
    request.path = QStringLiteral("/api/chat");
    request.method = "POST";
    request.timeoutMs = chatTimeoutMs;
    request.deadlineMs = chatDeadlineMs;
    request.headers.append(qMakePair(QByteArray("x-token"), token.toUtf8()));
    request.headers.append(qMakePair(QByteArray("content-type"), QByteArray("application/json")));
    request.body = body;
    chatClient().post([request, onDelta = std::move(onDelta), done = std::move(done)](QNetworkAccessManager &manager) {
        QNetworkReply *reply = VLLoopback::start(manager, request);
        if (!reply) {
            onMain([done] { done(failure(VLDecisions::notRunning)); });
            return;
        }
        auto reading = std::make_shared<Reading>();
        reading->onDelta = onDelta;
        // The whole answer stream is held (the answer grows with it), so it keeps the bound.
        VLLoopback::read(
            reply, [reading](const QByteArray &piece) { reading->take(piece); },
            [reading, done](const VLLoopbackReply &end) {
                // A refused token may be an old one; the next request fetches the page again.
                if (end.status == 401 || end.status == 403)
                    VLDecisions::setToken(std::nullopt);
                if (end.transportFailed) {
                    onMain([done] { done(failure(VLDecisions::notRunning)); });
                    return;
                }
                // The last line may end without a line break.
                if (!reading->pending.isEmpty())
                    reading->line(std::exchange(reading->pending, QByteArray()));
                // Posted after every piece's post, so the last of them has run when `done` runs.
                onMain([done, result = reading->outcome(end.status)] { done(result); });
            });
    });
}

} // namespace

namespace VLAI {

void chat(const QString &model, const QString &text, const QList<Turn> &history,
    std::function<void(const QString &)> onDelta, std::function<void(const ChatResult &)> done)
{
    QJsonArray ctx;
    for (const Turn &turn : history)
        ctx.append(QJsonObject { { QStringLiteral("role"), turn.role }, { QStringLiteral("text"), turn.text } });
    const QByteArray body = QJsonDocument(
        QJsonObject { { QStringLiteral("model"), model }, { QStringLiteral("text"), text },
            { QStringLiteral("ctx"),
                ctx } }).toJson(QJsonDocument::Compact);
    VLDecisions::withToken(
        [body, onDelta = std::move(onDelta), done = std::move(done)](const std::optional<QString> &token) {
            if (!token) {
                onMain([done] { done(failure(VLDecisions::notRunning)); });
                return;
            }
            send(*token, body, onDelta, done);
        });
}

std::optional<Event> parse(QStringView line)
{
    if (!line.startsWith(QLatin1String("data: ")))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(line.mid(6).toUtf8());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue type = object.value(QStringLiteral("type"));
    if (type == QLatin1String("stream_event")) {
        const QJsonValue event = object.value(QStringLiteral("event"));
        const QJsonValue delta = event.toObject().value(QStringLiteral("delta"));
        const QJsonValue text = delta.toObject().value(QStringLiteral("text"));
        if (!event.isObject() || !delta.isObject() || !text.isString())
            return std::nullopt;
        return Event { Event::Kind::delta, text.toString() };
    }
    if (type == QLatin1String("result")) {
        const QJsonValue result = object.value(QStringLiteral("result"));
        const QJsonValue isError = object.value(QStringLiteral("is_error"));
        const QString text = result.isString() ? result.toString() : QString();
        const bool failed = isError.isBool() && isError.toBool();
        return Event { failed ? Event::Kind::error : Event::Kind::result, text };
    }
    return std::nullopt;
}

void ask(const QString &message, std::function<void(const std::optional<QString> &)> completion)
{
    models([message, completion = std::move(completion)](const std::optional<QList<VLAIModel>> &offered) {
        const std::optional<VLAIModel> model = offered ? pick(*offered, savedModel()) : std::nullopt;
        if (!model) {
            completion(std::nullopt);
            return;
        }
        chat(model->id, message, {}, {}, [completion](const ChatResult &result) {
            completion(result.ok ? std::optional<QString>(result.text) : std::nullopt);
        });
    });
}

QString advisorPrompt(const QString &context, const QString &rule, const QString &message)
{
    return advisorOpening + rule + QStringLiteral("\n\nКОНТЕКСТ:\n") + context
        + QStringLiteral("\n\nСООБЩЕНИЕ ВЛАДЕЛЬЦА: ") + message;
}

namespace {

// Spaces and tabs, not line breaks.
bool blank(QStringView line)
{
    return std::all_of(line.begin(), line.end(),
        [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; });
}

QString trimmedOf(QString text, QStringView characters)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && characters.contains(text.at(start)))
        ++start;
    while (end > start && characters.contains(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

Split split(const QString &reply)
{
    QStringList lines = reply.split(QLatin1Char('\n'));
    while (!lines.isEmpty() && blank(lines.last()))
        lines.removeLast();
    if (lines.isEmpty())
        return Split { reply, std::nullopt };
    const QString last = trimmedOf(lines.last(), u" *_`>");
    static const IcuRegex answerLine(QStringLiteral("^ОТВЕТ\\s*:\\s*"), IcuRegex::CaseInsensitive);
    const QList<IcuRegex::Match> found = answerLine.matches(last);
    if (found.isEmpty() || found.first().start != 0)
        return Split { reply, std::nullopt };
    const QString answer = trimmedOf(last.mid(found.first().length), u" *_`«»\"");
    lines.removeLast();
    const QString body = lines.join(QLatin1Char('\n')).trimmed();
    return Split { body, answer.isEmpty() ? std::nullopt : std::optional<QString>(answer) };
}

} // namespace VLAI
