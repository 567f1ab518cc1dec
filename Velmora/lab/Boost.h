#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class VLLoopbackClient;

// The lab server's answer to a boost, as views show it.
struct VLBoostResult {
    bool ok = false;
    QStringList done; // what the server did, line by line
    QString warn; // as a rule about cost
    bool needOk = false; // the server wants the user's consent to the cost first
    QString error; // empty when ok

    // The done lines and "💸 " with the warning, one per line; "⚠️ " and the error when not ok.
    QString text() const;

    friend bool operator==(const VLBoostResult &, const VLBoostResult &) = default;
};

// Boosts one task of the lab server's queue, or takes the boost back, with a token and client of
// its own. Every answer, failures included, comes to `done` on the main thread, after which the
// live queue is asked for a refresh. Callable from any thread.
namespace VLBoost {

int port();
void setPort(int port);
// The client that carries the token page and every boost request, made on first use.
VLLoopbackClient &session();
// The cached page token; read and written whole, from any thread.
std::optional<QString> token();
void setToken(const std::optional<QString> &token);

// A boost; "power" asks for the stronger one, "okCost" tells that the user agreed to its cost.
void boost(
    const QString &id, bool power, bool okCost, const QString &via, std::function<void(const VLBoostResult &)> done);
void unboost(const QString &id, const QString &via, std::function<void(const VLBoostResult &)> done);
// One POST of the body to "/api/queue"; a 401 or 403 is answered once with a fresh token when
// `retry` is set.
void call(const QJsonObject &body, bool retry, std::function<void(const VLBoostResult &)> done);

// The answer of a 200 reply.
VLBoostResult parse(const QJsonObject &reply);

// A task in this status can be boosted.
bool can(const QString &status);
// A task in this status is being worked on.
bool going(const QString &status);

} // namespace VLBoost
