#pragma once

#include "Velmora/lab/Decisions.h"

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One model the lab server offers.
struct VLAIModel {
    QString id; // sent back as the chat's model
    QString label; // the id when the server gives none
    QString provider; // empty when none

    friend bool operator==(const VLAIModel &, const VLAIModel &) = default;
};

inline size_t qHash(const VLAIModel &model, size_t seed = 0)
{
    return qHashMulti(seed, model.id, model.label, model.provider);
}

// One AI service the lab server can connect with a key.
struct VLAIService {
    QString id; // one of VLAI::chatServices
    QString name; // the id when the server gives none
    QString varName; // the key variable the service needs
    QString hint; // empty when none
    bool on = false; // connected

    friend bool operator==(const VLAIService &, const VLAIService &) = default;
};

// The lab server's models and AI services, the ranking of models and the remembered choice.
// Completions run on the main thread.
namespace VLAI {

// The services offered for chat, in this order; others are never shown.
inline const QStringList chatServices
    = { QStringLiteral("google-ai"), QStringLiteral("openai"), QStringLiteral("xai"), QStringLiteral("openrouter"),
          QStringLiteral("groq"), QStringLiteral("cerebras"), QStringLiteral("mistral"), QStringLiteral("deepseek") };

inline const QString modelKey = QStringLiteral("vl.ai.model");

// Refusal of a key for a lab server that another user runs (or whose user cannot be told).
inline const QString otherUser = QStringLiteral("Nimbrel запущен другим пользователем — ключ не отправлен");

// The offered models; nothing when the call failed.
void models(std::function<void(const std::optional<QList<VLAIModel>> &)> completion);
// The known services; empty when the call failed.
void services(std::function<void(const QList<VLAIService> &)> completion);
// Saves `key` for `service` on the lab server, only when that server runs as this user; the
// completion gets the call's result, or the refusal.
void connect(const VLAIService &service, const QString &key, std::function<void(const VLCallResult &)> completion);
// Asks the lab server to show the service's key page.
void openKeyPage(const VLAIService &service);

QList<VLAIModel> parseModels(const QJsonValue &reply);
QList<VLAIService> parseServices(const QJsonValue &reply);

// Lower is better: demoting words, previews and dated ids, then the preferred names.
int score(const QString &id);
// Best first; equal scores keep the given order.
QList<VLAIModel> rank(const QList<VLAIModel> &models);
// The saved model when offered, else the best-ranked one.
std::optional<VLAIModel> pick(const QList<VLAIModel> &models, const std::optional<QString> &saved);

// The chosen model id: the shared suite's, the standard defaults', then the older "specs.ai.model".
// Writing stores it in the shared suite and the standard defaults; nothing removes it from both.
std::optional<QString> savedModel();
void setSavedModel(const std::optional<QString> &id);

} // namespace VLAI
