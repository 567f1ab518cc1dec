#include "Velmora/core/IcuRegex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

struct IcuRegex::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

} // namespace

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
    m_pattern = std::make_unique<Compiled>(Compiled { std::move(compiled) });
}

IcuRegex::~IcuRegex() = default;

QString IcuRegex::replaceAll(const QString &text, const QString &replacement) const
{
    if (!m_pattern)
        return text;
    // A matcher keeps its own state, so each call takes a fresh one from the shared pattern.
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = toIcu(text);
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->pattern->matcher(input, status));
    if (U_FAILURE(status))
        return text;
    const icu::UnicodeString result = matcher->replaceAll(toIcu(replacement), status);
    if (U_FAILURE(status))
        return text;
    return fromIcu(result);
}

QList<IcuRegex::Match> IcuRegex::matches(const QString &text) const
{
    QList<Match> out;
    if (!m_pattern)
        return out;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = toIcu(text);
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->pattern->matcher(input, status));
    if (U_FAILURE(status))
        return out;
    while (matcher->find(status) && U_SUCCESS(status)) {
        Match match;
        match.start = matcher->start(status);
        match.length = matcher->end(status) - match.start;
        for (int32_t group = 0; group <= matcher->groupCount(); ++group) {
            if (matcher->start(group, status) < 0)
                match.captured << QString();
            else
                match.captured << fromIcu(matcher->group(group, status));
        }
        if (U_FAILURE(status))
            break;
        out << match;
    }
    return out;
}

bool IcuRegex::contains(const QString &text) const
{
    if (!m_pattern)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = toIcu(text);
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->pattern->matcher(input, status));
    return U_SUCCESS(status) && matcher->find(status) && U_SUCCESS(status);
}
