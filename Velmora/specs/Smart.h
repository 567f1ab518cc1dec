#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// The smart-text highlighter: a plain text addressed to the user, in Russian or English, turned into
// runs that make headings, blockers, things waiting on the user, finished things, money, keys and
// important words stand out. Everything here is pure and may run on any thread.

// The kind of one line. The raw values are the cases' own names.
enum class VLSmartKind { heading, warn, wait, done, money, key, important, plain };

// A colour that is chosen only when drawn: each role has one triple for the dark scheme and one
// for the light scheme, and the accent is the desktop's highlight colour. Runs keep the role, so one
// highlighted text shows right in either scheme.
class VLSmartColor final
{
public:
    enum class Role { accent, warn, wait, done, money, key };

    constexpr explicit VLSmartColor(Role role)
        : m_role(role)
    { }

    Role role() const { return m_role; }
    // The colour in the dark (true) or light scheme: opaque sRGB.
    QColor resolved(bool dark) const;

    friend bool operator==(VLSmartColor a, VLSmartColor b) { return a.m_role == b.m_role; }

private:
    Role m_role;
};

// A font of a run: the body text style at a weight. A run without one takes the view's font.
enum class VLSmartFont { bold, semibold };

// One stretch of a highlighted text with the same colour and font; positions in UTF-16 units.
struct VLSmartRun {
    qsizetype start = 0;
    qsizetype length = 0;
    std::optional<VLSmartColor> color;
    std::optional<VLSmartFont> font;

    friend bool operator==(const VLSmartRun &, const VLSmartRun &) = default;
};

// A highlighted text: the text shown and its runs, which cover it in order, neighbours differing.
struct VLSmartString {
    QString text;
    QList<VLSmartRun> runs;

    QString piece(const VLSmartRun &run) const { return text.mid(run.start, run.length); }
};

namespace VLSmart {

QString rawValue(VLSmartKind kind);
// Exactly one of the raw values (case-sensitive), else nothing.
std::optional<VLSmartKind> kindFromRaw(const QString &raw);
// The eight kinds in declaration order.
QList<VLSmartKind> allKinds();

// The shared colours.
VLSmartColor warnColor();
VLSmartColor waitColor();
VLSmartColor doneColor();
VLSmartColor moneyColor();
VLSmartColor keyColor();

// The colour a whole line of the kind takes: the accent for headings, none for important and plain.
std::optional<VLSmartColor> color(VLSmartKind kind);

// The kind of one line, by its bullet, its first symbols, its capitals and its length.
VLSmartKind classify(const QString &line);
// One line (without line breaks) rendered: bullets and heading marks tidied, "**bold**" and
// "`code`" read, and the line's colour or its words' colours laid on.
VLSmartString line(const QString &line);
// A whole text: every line rendered on its own, empty lines kept, joined by plain line breaks.
VLSmartString attributed(const QString &text);

} // namespace VLSmart
