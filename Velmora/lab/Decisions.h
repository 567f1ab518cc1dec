#pragma once

#include "Velmora/lab/Perm.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class VLLoopbackClient;

// A failure of a lab server call: domain "VLDecisions", code 1, and a short Russian text to show.
struct VLDecisionsError {
    QString domain;
    int code = 0;
    QString message;

    friend bool operator==(const VLDecisionsError &, const VLDecisionsError &) = default;
};

// What a call gave: a JSON object or array, or an error.
struct VLCallResult {
    bool ok = false;
    QJsonValue json; // an object or an array when ok
    VLDecisionsError error; // when not ok
};

// The channel to the suite's lab server on 127.0.0.1: the start page's token, cached under a lock,
// and one client that sends every call with it, asking for a fresh token once when a call is
// refused. Results reach the main thread.
namespace VLDecisions {

inline constexpr int port = 4747;

// The port requests go to: `port`, or the one a test server listens on (0 restores `port`).
int targetPort();
void setPortForTesting(int port);

// The client every call of the channel goes through, made on first use.
VLLoopbackClient &session();

// The cached page token; read and written whole, from any thread.
std::optional<QString> token();
void setToken(const std::optional<QString> &token);

// Runs `body` with the token: at once on this thread when one is cached, else on the client's
// thread once the start page was read (with none when the page gave none).
void withToken(std::function<void(const std::optional<QString> &)> body);

// A GET of `path` (beginning with "/", query included), or a POST of `body` as JSON. With `retry`,
// a 401 or 403 is answered once with a fresh token and a second try, except on "/api/decide".
// `done` runs once, later, on the main thread, also when nothing could be sent.
void call(const QString &path, const std::optional<QJsonObject> &body, bool retry,
    std::function<void(const VLCallResult &)> done);

VLDecisionsError err(const QString &text);

// The fixed failure texts of the channel.
inline const QString notRunning = QStringLiteral("Nimbrel не запущен");
inline const QString onlyOnMac = QStringLiteral("Это можно подтвердить только на Mac");

// Decisions the agents ask the owner for.

// The pending permissions of a "/api/pending?all=1" reply, in its order; nothing when the reply is
// not an array of objects. Objects without a text "id" are skipped.
std::optional<QList<VLPerm>> perms(const QJsonValue &reply);

// The pending permissions of every project; nothing when the call failed or the reply had another
// shape.
void pending(std::function<void(const std::optional<QList<VLPerm>> &)> completion);
// Allows or denies one permission; the completion gets success and the text to show.
void decide(const QString &id, bool allow, std::function<void(bool ok, const QString &text)> completion);
// Answers the question of a waiting queue task in words.
void answer(const QString &id, const QString &text, std::function<void(bool ok, const QString &text)> completion);

// The decision mode of the server's settings: "off" (every decision waits for the owner), "yes" or
// "think" (automatic decisions).
QString mode(const QJsonObject &from);

struct Settings {
    QString mode;
    QJsonObject set; // what to send to the server
};
// The settings that switch to the automatic mode (modeA) or back; "think" is kept once chosen, and
// a server with the older settings form (legacy) gets its answer limit and approval too.
Settings settings(bool modeA, const std::optional<QString> &current, bool legacy, qint64 answerMax);

// Answers sent to a waiting task, and the titles and help of the two modes.
inline const QString yes = QStringLiteral(
    "Да, разрешаю. Реши по правилам владельца, запиши выбор в DECISIONS.md. Деньги больше $10, публикацию и удаление "
    "не делай.");
inline const QString no = QStringLiteral("Нет, не делай это. Выбери безопасную альтернативу или пропусти этот шаг.");
inline const QString titleA = QStringLiteral("Разрешать все умные решения");
inline const QString titleB = QStringLiteral("Спрашивать меня по каждому");
inline const QString helpA
    = QStringLiteral("Безопасное решается само. Спрашивают только: деньги больше $10, публикация, "
                     "удаление вне проекта, force-push, выход в интернет.");
inline const QString helpB = QStringLiteral("Каждое решение ждёт тебя — кнопки «Разрешить / Отклонить».");

} // namespace VLDecisions
