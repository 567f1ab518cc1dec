#pragma once

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// A regular expression run by ICU's engine, which understands look-behind, Unicode \b and \w
// the way the suite's patterns are written. The pattern is compiled once; matching and
// replacing may then run from any thread.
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

    explicit IcuRegex(const QString &pattern, Options options = {});
    ~IcuRegex();
    IcuRegex(const IcuRegex &) = delete;
    IcuRegex &operator=(const IcuRegex &) = delete;

    // False when the pattern does not compile; such a regex matches nothing and replaces nothing.
    bool isValid() const { return m_pattern != nullptr; }
    QString errorString() const { return m_error; }

    // Every match replaced by `replacement`, in which $1 names a group and a backslash quotes
    // the next character. The text comes back unchanged when the regex is not valid.
    QString replaceAll(const QString &text, const QString &replacement) const;

    QList<Match> matches(const QString &text) const;
    bool contains(const QString &text) const;

private:
    struct Compiled; // ICU's compiled pattern, kept out of this header
    std::unique_ptr<Compiled> m_pattern;
    QString m_error;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(IcuRegex::Options)
