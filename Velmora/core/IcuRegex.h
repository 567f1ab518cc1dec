#pragma once

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// A regular expression run by ICU's engine, which understands look-behind, Unicode \b and \w
// the way the suite's patterns are written. The pattern is compiled once; matching and
// replacing may then run from any thread.
//
// The texts these patterns read mostly come from other programs, so the work on one text is
// bounded: ICU's time limit, counted in steps of its matching engine (not in clock time, so the
// same on every machine and build), grows with the text's length. A linear pattern stays far
// below it; one that backtracks without end gives up there and counts as no match, rather than
// holding its thread for minutes.
class IcuRegex final
{
public:
    enum Option {
        CaseInsensitive = 0x1,
        AnchorsMatchLines = 0x2, // ^ and $ also at line breaks
        DotMatchesLineSeparators = 0x4,
    };
    Q_DECLARE_FLAGS(Options, Option)

    struct Match {
        qsizetype start = 0; // in UTF-16 units, as QString counts
        qsizetype length = 0;
        QStringList captured; // whole match first, then each group (empty when a group took no part)
    };

    // One text searched from places its caller chooses: a scanner that knows a stretch cannot
    // match skips it, where a plain search would try again at every position. The text and the
    // compiled pattern are held (shared, not copied) for the life of the search, and every try
    // counts against one time limit for the whole text; once that is spent, nothing more matches.
    class Search final
    {
    public:
        ~Search();
        Search(Search &&) noexcept;
        Search &operator=(Search &&) noexcept;

        // Each try reads the text from `from` to `to` (its end when -1) as if that stretch were
        // all of it: ^ and $ hold at its ends, and nothing outside it is seen.

        // The first match in the stretch.
        std::optional<Match> next(qsizetype from, qsizetype to = -1);
        // A match that begins exactly at `from`.
        std::optional<Match> at(qsizetype from, qsizetype to = -1);
        // Every match in the stretch, in order, as matches() finds them in it.
        QList<Match> all(qsizetype from, qsizetype to = -1);
        // Whether a try gave up because the time limit was spent.
        bool timedOut() const;

    private:
        friend class IcuRegex;
        struct State;
        explicit Search(std::unique_ptr<State> state);
        std::unique_ptr<State> m_state;
    };

    explicit IcuRegex(const QString &pattern, Options options = {});
    ~IcuRegex();
    IcuRegex(const IcuRegex &) = delete;
    IcuRegex &operator=(const IcuRegex &) = delete;

    // False when the pattern does not compile; such a regex matches nothing and replaces nothing.
    bool isValid() const { return m_pattern != nullptr; }
    QString errorString() const { return m_error; }

    // Every match replaced by `replacement`, in which $1 names a group and a backslash quotes
    // the next character. The text comes back unchanged when the regex is not valid or runs out
    // of time.
    QString replaceAll(const QString &text, const QString &replacement) const;

    // Every match in order; a search that runs out of time ends there, keeping what it found.
    QList<Match> matches(const QString &text) const;
    bool contains(const QString &text) const;

    Search search(const QString &text) const;

private:
    struct Compiled; // ICU's compiled pattern, kept out of this header
    std::shared_ptr<const Compiled> m_pattern;
    QString m_error;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(IcuRegex::Options)
