#include "Velmora/core/IcuRegex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <limits>

struct IcuRegex::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

// ICU counts its engine's work in steps of 10,000 operations. A linear pattern takes about one
// step per 3,000 to 20,000 UTF-16 units (the busiest word pattern of the highlighter took under
// 600 over 2 MB of prose); the limit grants a hundred steps to any text and one more per 200
// units, so a runaway pattern gives up after work linear in the text, some milliseconds per
// kilobyte.
constexpr qint64 baseSteps = 100;
constexpr qint64 unitsPerStep = 200;

qint64 stepLimit(qsizetype length)
{
    return std::min<qint64>(baseSteps + length / unitsPerStep, std::numeric_limits<int32_t>::max());
}

// A read-only view of the text's own buffer: ICU reads it in place, without a copy.
icu::UnicodeString aliasOf(const QString &text)
{
    return icu::UnicodeString(false, reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()));
}

icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// ICU indexes a text with 32-bit numbers.
bool fitsIcu(const QString &text)
{
    return text.size() <= std::numeric_limits<int32_t>::max();
}

// A matcher over `input` that gives up once the text's time limit is spent.
std::unique_ptr<icu::RegexMatcher> limitedMatcher(
    const icu::RegexPattern &pattern, const icu::UnicodeString &input, UErrorCode &status)
{
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(input, status));
    if (U_FAILURE(status))
        return nullptr;
    matcher->setTimeLimit(static_cast<int32_t>(stepLimit(input.length())), status);
    if (U_FAILURE(status))
        return nullptr;
    return matcher;
}

IcuRegex::Match currentMatch(icu::RegexMatcher &matcher, UErrorCode &status)
{
    IcuRegex::Match match;
    match.start = matcher.start(status);
    match.length = matcher.end(status) - match.start;
    for (int32_t group = 0; group <= matcher.groupCount(); ++group) {
        if (matcher.start(group, status) < 0)
            match.captured << QString();
        else
            match.captured << fromIcu(matcher.group(group, status));
    }
    return match;
}

} // namespace

struct IcuRegex::Search::State {
    std::shared_ptr<const Compiled> pattern; // the matcher reads it
    QString text; // keeps the buffer that `input` reads alive
    icu::UnicodeString input;
    std::unique_ptr<icu::RegexMatcher> matcher;
    qint64 limit = 0;
    qint64 spent = 0; // steps taken by earlier tries
    int32_t steps = 0; // steps of the try under way, as ICU reports them
    bool timedOut = false;

    // ICU starts its count afresh with every try; this callback hears each step, so that the
    // tries of one search add up against one limit.
    static UBool onStep(const void *context, int32_t steps)
    {
        static_cast<State *>(const_cast<void *>(context))->steps = steps;
        return true;
    }

    // Readies the matcher for one more try over the text from `from` to `to` (its end when -1);
    // false when the bounds are wrong or the limit is already spent.
    bool bound(qsizetype from, qsizetype &to)
    {
        if (to == -1)
            to = text.size();
        if (!matcher || timedOut || from < 0 || from > to || to > text.size())
            return false;
        const qint64 left = limit - spent;
        if (left <= 0) {
            timedOut = true;
            return false;
        }
        UErrorCode status = U_ZERO_ERROR;
        matcher->region(from, to, status);
        matcher->setTimeLimit(static_cast<int32_t>(left), status);
        steps = 0;
        return U_SUCCESS(status);
    }

    std::optional<Match> end(bool found, UErrorCode status)
    {
        spent += steps;
        if (status == U_REGEX_TIME_OUT)
            timedOut = true;
        if (!found || U_FAILURE(status))
            return std::nullopt;
        Match match = currentMatch(*matcher, status);
        if (U_FAILURE(status))
            return std::nullopt;
        return match;
    }
};

IcuRegex::Search::Search(std::unique_ptr<State> state)
    : m_state(std::move(state))
{ }

IcuRegex::Search::~Search() = default;
IcuRegex::Search::Search(Search &&) noexcept = default;
IcuRegex::Search &IcuRegex::Search::operator=(Search &&) noexcept = default;

std::optional<IcuRegex::Match> IcuRegex::Search::next(qsizetype from, qsizetype to)
{
    if (!m_state->bound(from, to))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const bool found = m_state->matcher->find(status);
    return m_state->end(found, status);
}

std::optional<IcuRegex::Match> IcuRegex::Search::at(qsizetype from, qsizetype to)
{
    if (!m_state->bound(from, to))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const bool found = m_state->matcher->lookingAt(status);
    return m_state->end(found, status);
}

QList<IcuRegex::Match> IcuRegex::Search::all(qsizetype from, qsizetype to)
{
    QList<Match> out;
    if (!m_state->bound(from, to))
        return out;
    // One try: the steps of the whole stretch add up before they are counted.
    UErrorCode status = U_ZERO_ERROR;
    while (m_state->matcher->find(status) && U_SUCCESS(status)) {
        const Match match = currentMatch(*m_state->matcher, status);
        if (U_FAILURE(status))
            break;
        out << match;
    }
    m_state->end(false, status);
    return out;
}

bool IcuRegex::Search::timedOut() const
{
    return m_state->timedOut;
}

IcuRegex::IcuRegex(const QString &pattern, Options options)
{
    uint32_t flags = 0;
    if (options & CaseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options & AnchorsMatchLines)
        flags |= UREGEX_MULTILINE;
    if (options & DotMatchesLineSeparators)
        flags |= UREGEX_DOTALL;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parse {};
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(toIcu(pattern), flags, parse, status));
    if (U_FAILURE(status)) {
        m_error
            = QString::fromLatin1(u_errorName(status)) + QStringLiteral(" at offset ") + QString::number(parse.offset);
        return;
    }
    m_pattern = std::make_shared<const Compiled>(Compiled { std::move(compiled) });
}

IcuRegex::~IcuRegex() = default;

QString IcuRegex::replaceAll(const QString &text, const QString &replacement) const
{
    if (!m_pattern || !fitsIcu(text))
        return text;
    // A matcher keeps its own state, so each call takes a fresh one from the shared pattern.
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = aliasOf(text);
    const std::unique_ptr<icu::RegexMatcher> matcher = limitedMatcher(*m_pattern->pattern, input, status);
    if (!matcher)
        return text;
    // ICU's own replaceAll keeps a search that ran out of time to itself and returns a text
    // replaced up to there; this loop sees the time-out and keeps the text whole.
    const icu::UnicodeString with = toIcu(replacement);
    icu::UnicodeString result;
    while (matcher->find(status) && U_SUCCESS(status)) {
        matcher->appendReplacement(result, with, status);
        if (U_FAILURE(status))
            return text;
    }
    if (U_FAILURE(status))
        return text;
    matcher->appendTail(result);
    return fromIcu(result);
}

QList<IcuRegex::Match> IcuRegex::matches(const QString &text) const
{
    QList<Match> out;
    if (!m_pattern || !fitsIcu(text))
        return out;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = aliasOf(text);
    const std::unique_ptr<icu::RegexMatcher> matcher = limitedMatcher(*m_pattern->pattern, input, status);
    if (!matcher)
        return out;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const Match match = currentMatch(*matcher, status);
        if (U_FAILURE(status))
            break;
        out << match;
    }
    return out;
}

bool IcuRegex::contains(const QString &text) const
{
    if (!m_pattern || !fitsIcu(text))
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = aliasOf(text);
    const std::unique_ptr<icu::RegexMatcher> matcher = limitedMatcher(*m_pattern->pattern, input, status);
    return matcher && matcher->find(status) && U_SUCCESS(status);
}

IcuRegex::Search IcuRegex::search(const QString &text) const
{
    auto state = std::make_unique<Search::State>();
    state->text = text;
    if (!m_pattern || !fitsIcu(text))
        return Search(std::move(state));
    state->pattern = m_pattern;
    state->input = aliasOf(state->text);
    state->limit = stepLimit(text.size());
    UErrorCode status = U_ZERO_ERROR;
    state->matcher.reset(m_pattern->pattern->matcher(state->input, status));
    if (U_SUCCESS(status))
        state->matcher->setMatchCallback(&Search::State::onStep, state.get(), status);
    if (U_FAILURE(status))
        state->matcher.reset();
    return Search(std::move(state));
}
