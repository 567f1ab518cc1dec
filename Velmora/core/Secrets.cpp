#include "Velmora/core/Secrets.h"

#include "Velmora/core/IcuRegex.h"

#include <array>
#include <memory>

namespace VLHub {

namespace {

constexpr int formCount = 9;
constexpr int assignmentForm = 8; // the one form that ignores case

// Written for ICU's engine: \b and \s are Unicode-aware there, and the runs of key characters
// are spelled out in ASCII so that no other letters count.
const QStringList &patternTexts()
{
    static const QStringList texts = {
        // An OpenAI secret key.
        QStringLiteral("sk-[A-Za-z0-9_-]{20,}"),
        // A Google API key.
        QStringLiteral("AIza[A-Za-z0-9_-]{30,}"),
        // A GitHub token: personal, OAuth, user-to-server, server-to-server or refresh.
        QStringLiteral("gh[pousr]_[A-Za-z0-9]{30,}"),
        // A GitHub fine-grained personal access token.
        QStringLiteral("github_pat_[A-Za-z0-9_]{30,}"),
        // The opening line of a PEM private key of any key type.
        QStringLiteral("-----BEGIN [A-Z ]*PRIVATE KEY"),
        // A key of the suite's own format.
        QStringLiteral("\\Q") + QString::fromUtf16(suiteKeyPrefix) + QStringLiteral("\\E[A-Za-z0-9_-]{20,}"),
        // A Slack bot or user token.
        QStringLiteral("xox[bp]-[A-Za-z0-9-]{20,}"),
        // A Telegram bot token: the bot's number, a colon and exactly 35 key characters.
        QStringLiteral("\\b[0-9]{8,10}:[A-Za-z0-9_-]{35}\\b"),
        // A password, secret, token or API key assigned a long value, quoted or not.
        QStringLiteral("\\b(?:password|passwd|secret|token|api[_-]?key)\\b\\s*[=:]\\s*[\"']?[A-Za-z0-9/+_-]{16,}"),
    };
    return texts;
}

// Compiled once for the process; matching from several threads at once is safe.
const std::array<std::unique_ptr<IcuRegex>, formCount> &compiled()
{
    static const auto regexes = [] {
        std::array<std::unique_ptr<IcuRegex>, formCount> list;
        for (int i = 0; i < formCount; ++i) {
            const IcuRegex::Options options = i == assignmentForm ? IcuRegex::CaseInsensitive : IcuRegex::Options {};
            list[i] = std::make_unique<IcuRegex>(patternTexts().at(i), options);
        }
        return list;
    }();
    return regexes;
}

} // namespace

QStringList secretPatterns()
{
    return patternTexts();
}

bool looksSecret(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const auto &regex : compiled()) {
        if (regex->contains(text))
            return true;
    }
    return false;
}

} // namespace VLHub
