#pragma once

#include "Velmora/lab/AIModels.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

// One streamed chat request to the lab server, the advisor texts of the owner's chat, and the
// answer line that an advisor reply ends with.
namespace VLAI {

// One event of a chat reply stream.
struct Event {
    enum class Kind { delta, result, error };
    Kind kind = Kind::delta;
    QString text;

    friend bool operator==(const Event &, const Event &) = default;
};

// One earlier turn of the conversation.
struct Turn {
    QString role;
    QString text;
};

// The whole answer, or the error to show.
struct ChatResult {
    bool ok = false;
    QString text; // when ok
    VLDecisionsError error; // when not ok
};

// Sends `text` to `model` with the earlier turns, and reads the reply as it arrives: `onDelta`
// gets the whole answer so far, each time longer, after each piece or, when pieces come faster
// than the main thread takes them, after those that came since its last call; `done` gets the
// outcome once, after the last `onDelta`; both on the main thread. The request cannot be
// cancelled.
void chat(const QString &model, const QString &text, const QList<Turn> &history,
    std::function<void(const QString &)> onDelta, std::function<void(const ChatResult &)> done);

// The event one reply line carries, if any.
std::optional<Event> parse(QStringView line);

// Asks one question of the saved or best model; nothing when there is no model or the chat fails.
void ask(const QString &message, std::function<void(const std::optional<QString> &)> completion);

inline const QString answerRule = QStringLiteral(
    "Если уместно, последней строкой напиши «ОТВЕТ: <что ответить>» — коротко, этим текстом ответят задаче.");

// The fixed advisor opening, the rule, the context and the owner's message.
QString advisorPrompt(const QString &context, const QString &rule, const QString &message);

struct Split {
    QString body;
    std::optional<QString> answer;

    friend bool operator==(const Split &, const Split &) = default;
};
// Takes the closing "ОТВЕТ: …" line off a reply; the reply unchanged when it has none.
Split split(const QString &reply);

} // namespace VLAI
