#include "Velmora/specs/Smart.h"

#include "Velmora/core/Graphemes.h"
#include "Velmora/core/IcuRegex.h"

#include <QGuiApplication>
#include <QPalette>

#include <unicode/ubrk.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <numeric>
#include <utility>

namespace {

// Spaces, tabs and the other Unicode space separators; line breaks are not blank here.
bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text.at(start)))
        ++start;
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// Characters as the user sees them, each in its composed form, so that two characters compare equal
// exactly when they are canonically equivalent ("Ё" typed as "Е" and a combining diaeresis is "Ё";
// "⚠" is not "⚠" with the emoji selector).
QStringList characters(const QString &text)
{
    QStringList out = VLGraphemes::split(text);
    for (QString &c : out)
        c = c.normalized(QString::NormalizationForm_C);
    return out;
}

// Whether `sequence` occurs in `chars` as a run of whole characters.
bool containsRun(const QStringList &chars, const QStringList &sequence)
{
    for (qsizetype i = 0; i + sequence.size() <= chars.size(); ++i) {
        if (std::equal(sequence.cbegin(), sequence.cend(), chars.cbegin() + i))
            return true;
    }
    return false;
}

// A UTF-16 unit that is a character of its own beside any other such unit: letters, digits,
// punctuation and symbols of Latin, Cyrillic, general punctuation, currency, letterlike symbols
// and arrows, none of which the rules of character breaks join to a neighbour (no marks, joiners,
// surrogates, Hangul, flag letters or CR).
bool isLoneUnit(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\t' || (u >= 0x20 && u <= 0x7E) || (u >= 0xA0 && u <= 0x2FF) || (u >= 0x400 && u <= 0x482)
        || (u >= 0x48A && u <= 0x52F) || (u >= 0x2010 && u <= 0x2027) || (u >= 0x2030 && u <= 0x205E)
        || (u >= 0x20A0 && u <= 0x20C0) || (u >= 0x2100 && u <= 0x214F) || (u >= 0x2190 && u <= 0x21FF);
}

// Where each of the text's first `limit` characters ends, in UTF-16 units (all of them when -1).
// Ordinary prose is made of lone units, one character each, and needs no walk; otherwise ICU's
// iterator walks it, opened once for each thread and given one text after another: opening one
// costs more than walking a short line. Without an iterator each UTF-16 unit counts alone, which
// never loses text.
QList<qsizetype> characterEnds(const QString &text, qsizetype limit = -1)
{
    const qsizetype wanted = limit < 0 ? text.size() : std::min(text.size(), limit);
    // The unit after the last one wanted tells whether that one ends a character.
    if (std::all_of(text.cbegin(), text.cbegin() + std::min(text.size(), wanted + 1), isLoneUnit)) {
        QList<qsizetype> ends(wanted);
        std::iota(ends.begin(), ends.end(), 1);
        return ends;
    }

    thread_local const std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> breaks = [] {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator *opened = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        return std::unique_ptr<UBreakIterator, decltype(&ubrk_close)>(
            U_SUCCESS(status) ? opened : nullptr, &ubrk_close);
    }();
    UErrorCode status = U_ZERO_ERROR;
    if (breaks && text.size() <= std::numeric_limits<int32_t>::max())
        ubrk_setText(
            breaks.get(), reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()), &status);
    const bool walk = breaks && text.size() <= std::numeric_limits<int32_t>::max() && U_SUCCESS(status);
    QList<qsizetype> ends;
    qsizetype end = 0;
    while (end < text.size() && (limit < 0 || ends.size() < limit)) {
        const qsizetype next = walk ? qsizetype(ubrk_next(breaks.get())) : end + 1;
        if (next == UBRK_DONE || next <= end)
            break;
        ends.append(next);
        end = next;
    }
    if (breaks) // the iterator must not keep pointing into a text that may go away
        ubrk_setText(breaks.get(), nullptr, 0, &status);
    return ends;
}

// The first characters of a text, up to a limit, from one walk of ICU's character breaks: where
// each ends and, asked for, each in its composed form. Every test of a line's start and end reads
// them, so a line is walked once however many prefixes it is tested for.
class Characters
{
public:
    Characters(const QString &text, qsizetype limit)
        : m_text(text)
        , m_ends(characterEnds(text, limit + 1))
    {
        if (m_ends.size() > limit) {
            m_more = true;
            m_ends.resize(limit);
        }
        m_composed.resize(m_ends.size());
    }

    // How many characters were read: all of the text's unless `more`.
    qsizetype size() const { return m_ends.size(); }
    bool more() const { return m_more; }
    // The UTF-16 units of the first `n` characters.
    qsizetype units(qsizetype n) const { return n <= 0 ? 0 : m_ends.at(n - 1); }
    // One character in its raw and its composed form.
    QStringView raw(qsizetype i) const { return QStringView(m_text).mid(units(i), m_ends.at(i) - units(i)); }
    const QString &at(qsizetype i) const
    {
        if (!m_composed.at(i))
            m_composed[i] = raw(i).toString().normalized(QString::NormalizationForm_C);
        return *m_composed.at(i);
    }

    bool startsWith(const QStringList &prefix) const
    {
        if (prefix.size() > size())
            return false;
        for (qsizetype i = 0; i < prefix.size(); ++i) {
            if (at(i) != prefix.at(i))
                return false;
        }
        return true;
    }
    // Meaningful when all characters were read.
    bool endsWith(const QStringList &suffix) const
    {
        if (suffix.size() > size())
            return false;
        for (qsizetype i = 0; i < suffix.size(); ++i) {
            if (at(size() - suffix.size() + i) != suffix.at(i))
                return false;
        }
        return true;
    }
    QStringList first(qsizetype n) const
    {
        QStringList out;
        for (qsizetype i = 0; i < std::min(n, size()); ++i)
            out << at(i);
        return out;
    }

private:
    QString m_text;
    QList<qsizetype> m_ends;
    bool m_more = false;
    mutable QList<std::optional<QString>> m_composed;
};

// The length in UTF-16 units of the text's leading characters that are each one of the units in
// `set` (a unit with a mark on it is another character).
qsizetype leadingRun(const QString &text, QStringView set)
{
    qsizetype units = 0;
    while (units < text.size() && set.contains(text.at(units)))
        ++units;
    if (units == 0)
        return 0;
    const Characters head(text, units);
    qsizetype n = 0;
    while (n < head.size() && head.raw(n).size() == 1 && set.contains(head.raw(n).front()))
        ++n;
    return head.units(n);
}

bool hasLetter(const QString &text)
{
    for (const char32_t c : text.toUcs4()) {
        if (QChar::isLetter(c))
            return true;
    }
    return false;
}

// The marker symbols that open a line of each coloured kind, both with and without the emoji
// selector where a symbol exists in both forms.
struct Markers {
    VLSmartKind kind;
    QStringList symbols;
};

const std::array<Markers, 5> &markers()
{
    static const std::array<Markers, 5> lists { {
        { VLSmartKind::warn,
            { QStringLiteral(u"\u26A0\uFE0F"), QStringLiteral(u"\u26A0"), QStringLiteral(u"\u2757"),
                QStringLiteral(u"\u203C\uFE0F"), QStringLiteral(u"\U0001F6AB"), QStringLiteral(u"\u274C"),
                QStringLiteral(u"\u26D4"), QStringLiteral(u"\U0001F6D1"), QStringLiteral(u"\U0001F534") } },
        { VLSmartKind::wait,
            { QStringLiteral(u"\u23F3"), QStringLiteral(u"\u231B"), QStringLiteral(u"\U0001F7E0"),
                QStringLiteral(u"\u2753") } },
        { VLSmartKind::done,
            { QStringLiteral(u"\u2705"), QStringLiteral(u"\u2714\uFE0F"), QStringLiteral(u"\u2714"),
                QStringLiteral(u"\u2611\uFE0F"), QStringLiteral(u"\U0001F7E2"), QStringLiteral(u"\U0001F389") } },
        { VLSmartKind::money,
            { QStringLiteral(u"\U0001F4B0"), QStringLiteral(u"\U0001F4B5"), QStringLiteral(u"\U0001F4B3"),
                QStringLiteral(u"\U0001F4B2"), QStringLiteral(u"\U0001F4B8") } },
        { VLSmartKind::key,
            { QStringLiteral(u"\U0001F511"), QStringLiteral(u"\U0001F510"), QStringLiteral(u"\U0001F5DD"),
                QStringLiteral(u"\U0001F4C5"), QStringLiteral(u"\u23F0"), QStringLiteral(u"\U0001F5D3") } },
    } };
    return lists;
}

const QStringList &bullets()
{
    static const QStringList list { QStringLiteral("- "), QStringLiteral("* "), QStringLiteral(u"\u2022 "),
        QStringLiteral("> ") };
    return list;
}

// What a line's start and end are compared with, as composed characters, made once.
struct Shapes {
    std::array<QList<QStringList>, 5> markers; // in the order of markers()
    QList<QStringList> bullets;
    QStringList hash = characters(QStringLiteral("#"));
    QStringList dash = characters(QStringLiteral("- "));
    QStringList star = characters(QStringLiteral("* "));
    QStringList decision = characters(QStringLiteral("НУЖНО РЕШЕНИЕ"));
    QStringList waits = characters(QStringLiteral("ЖДЁТ"));
    QStringList colon = characters(QStringLiteral(":"));
    QStringList stars = characters(QStringLiteral("**"));

    Shapes()
    {
        for (std::size_t i = 0; i < markers.size(); ++i) {
            for (const QString &symbol : ::markers().at(i).symbols)
                markers.at(i).append(characters(symbol));
        }
        for (const QString &bullet : ::bullets())
            bullets.append(characters(bullet));
    }
};

const Shapes &shapes()
{
    static const Shapes made;
    return made;
}

// The word patterns, compiled once. None has word boundaries: a pattern also marks part of a word.
const IcuRegex &warnWords()
{
    static const IcuRegex re(
        QStringLiteral(
            R"re((блокер\w*|отказ\w*|не\s+работает|не\s+получилось|сломан\w*|ошибк\w*|нельзя|критичн\w*|внимание|опасн\w*|провал\w*|blocker|blocked|failed|error))re"),
        IcuRegex::CaseInsensitive);
    return re;
}

const IcuRegex &waitWords()
{
    static const IcuRegex re(
        QStringLiteral(
            R"re((ждёт\s+(?:от\s+тебя|тебя|решени\w+|ответ\w*)|жд[уёе]т?\s+(?:тво\w+|решени\w+|ответ\w*)|нужно\s+решение|нужен\s+ответ|на\s+твоё\s+решение|НУЖНО\s+РЕШЕНИЕ))re"),
        IcuRegex::CaseInsensitive);
    return re;
}

const IcuRegex &doneWords()
{
    static const IcuRegex re(
        QStringLiteral(R"re((готово|сделано|выполнено|завершено|выложено|работает|проверено|done))re"),
        IcuRegex::CaseInsensitive);
    return re;
}

// Money: "$ 5", "5 000 ₽", "12,50 EUR", "₽100", "€ 3" and the words of price, cost, payment and
// budget. A number with its currency after it is read as one pattern would read it,
// "\d[\d\s.,]*\s?(?:\$|₽|€|руб\w*|долл\w*|USD|EUR)", but without trying again at every digit:
// that pattern can only end where the run of digits, blanks, points and commas after the first
// digit ends (a blank in front of the currency is part of the run), so when no currency follows a
// run, none follows it from any later digit of the run either, and the search goes on after it.
// Every other form ends with its own run and is found as it stands; group 1 tells a bare number.
// ([\w] is \w, read without ICU keeping a state for every letter.)
const IcuRegex &moneyStarts()
{
    static const IcuRegex re(
        QStringLiteral(
            R"re(\$\s?\d[\d\s.,]*|(\d)[\d\s.,]*|₽\s?\d[\d\s.,]*|€\s?\d[\d\s.,]*|цен[аыеуой][\w]*|стоимост[\w]*|оплат[\w]*|бюджет[\w]*)re"),
        IcuRegex::CaseInsensitive);
    return re;
}

// The currency after a number's run.
const IcuRegex &moneyCurrency()
{
    static const IcuRegex re(
        QStringLiteral(R"re(\$|₽|€|руб[\w]*|долл[\w]*|USD|EUR)re"), IcuRegex::CaseInsensitive);
    return re;
}

const IcuRegex &keyWords()
{
    static const IcuRegex re(
        QStringLiteral(
            R"re((ключ\w*|токен\w*|доступ\w*|парол\w*|api[-\s]?key|срок\w*|дедлайн\w*|до\s+\d{1,2}[./]\d{1,2}(?:[./]\d{2,4})?))re"),
        IcuRegex::CaseInsensitive);
    return re;
}

const IcuRegex &importantWords()
{
    static const IcuRegex re(
        QStringLiteral(R"re((ГЛАВНОЕ|ВАЖНО|важно|нужно|обязательно|главное))re"), IcuRegex::CaseInsensitive);
    return re;
}

// A text with one colour and one font slot per UTF-16 unit while it is being styled, each slot one
// byte: 0 for none, else the colour's role or the font, plus one.
struct Styled {
    QString text;
    QList<quint8> colors;
    QList<quint8> fonts;

    static quint8 slot(std::optional<VLSmartColor> color) { return color ? quint8(color->role()) + 1 : 0; }
    static quint8 slot(std::optional<VLSmartFont> font) { return font ? quint8(*font) + 1 : 0; }

    void reserve(qsizetype size)
    {
        text.reserve(size);
        colors.reserve(size);
        fonts.reserve(size);
    }
    void append(QStringView piece, std::optional<VLSmartFont> font = std::nullopt)
    {
        text += piece;
        colors.resize(text.size());
        fonts.resize(text.size(), slot(font));
    }
    void append(const Styled &other)
    {
        text += other.text;
        colors += other.colors;
        fonts += other.fonts;
    }
    void setColor(qsizetype start, qsizetype end, VLSmartColor color)
    {
        std::fill(colors.begin() + start, colors.begin() + end, slot(color));
    }
    void setFont(qsizetype start, qsizetype end, VLSmartFont font)
    {
        std::fill(fonts.begin() + start, fonts.begin() + end, slot(font));
    }
    // Whether the whole range already carries one and the same colour.
    bool oneColor(qsizetype start, qsizetype end) const
    {
        if (start >= end || !colors.at(start))
            return false;
        return std::all_of(colors.cbegin() + start + 1, colors.cbegin() + end,
            [first = colors.at(start)](quint8 c) { return c == first; });
    }

    VLSmartString runs() const
    {
        VLSmartString out { text, {} };
        for (qsizetype i = 0; i < text.size();) {
            qsizetype end = i + 1;
            while (end < text.size() && colors.at(end) == colors.at(i) && fonts.at(end) == fonts.at(i))
                ++end;
            std::optional<VLSmartColor> color;
            if (colors.at(i))
                color = VLSmartColor(VLSmartColor::Role(colors.at(i) - 1));
            std::optional<VLSmartFont> font;
            if (fonts.at(i))
                font = VLSmartFont(fonts.at(i) - 1);
            out.runs.append(VLSmartRun { i, end - i, color, font });
            i = end;
        }
        return out;
    }
};

// Reads "**bold**" and "`code`" from left to right: the markers go, what they enclose is kept as it
// stands, and the enclosed bold stretches are returned as spans of the output. Markers are whole
// characters: a "*" with a mark on it is another character.
Styled readMarkup(const QString &display)
{
    const QList<qsizetype> ends = characterEnds(display);
    const auto start = [&ends](qsizetype i) { return i == 0 ? 0 : ends.at(i - 1); };
    const auto is = [&](qsizetype i, QChar c) {
        return i < ends.size() && ends.at(i) - start(i) == 1 && display.at(start(i)) == c;
    };
    const QStringView text(display);
    Styled out;
    out.reserve(display.size());
    qsizetype plain = 0; // where the characters not yet copied begin
    const auto copy = [&](qsizetype i) { out.append(text.mid(plain, start(i) - plain)); };
    qsizetype i = 0;
    while (i < ends.size()) {
        if (is(i, u'*') && is(i + 1, u'*')) {
            qsizetype close = i + 2;
            while (close + 1 < ends.size() && !(is(close, u'*') && is(close + 1, u'*')))
                ++close;
            if (close + 1 < ends.size()) {
                copy(i);
                out.append(text.mid(start(i + 2), start(close) - start(i + 2)), VLSmartFont::bold);
                i = close + 2;
                plain = start(i);
                continue;
            }
        } else if (is(i, u'`')) {
            qsizetype close = i + 1;
            while (close < ends.size() && !is(close, u'`'))
                ++close;
            if (close < ends.size()) {
                copy(i);
                out.append(text.mid(start(i + 1), start(close) - start(i + 1)));
                i = close + 1;
                plain = start(i);
                continue;
            }
        }
        ++i;
    }
    copy(ends.size());
    return out;
}

// One line with its markup read and its line colour laid on; `words` tells whether the word
// patterns still run over it (plain and important lines).
Styled renderLine(const QString &raw, bool &words)
{
    const VLSmartKind kind = VLSmart::classify(raw);

    const qsizetype indentEnd = leadingRun(raw, u" \t");
    const QString indent = raw.left(indentEnd);
    QString rest = raw.mid(indentEnd);

    if (kind == VLSmartKind::heading) {
        rest = trimBlanks(rest.mid(leadingRun(rest, u"#")));
    } else {
        const Characters head(rest, 2);
        if (head.startsWith(shapes().dash) || head.startsWith(shapes().star))
            rest = QStringLiteral(u"\u2022 ") + rest.mid(head.units(2));
    }

    Styled out = readMarkup(indent + rest);
    const qsizetype size = out.text.size();
    const std::optional<VLSmartColor> color = VLSmart::color(kind);
    words = !color;
    if (color) {
        out.setColor(0, size, *color);
        if (kind == VLSmartKind::heading)
            out.setFont(0, size, VLSmartFont::bold);
        else if (kind == VLSmartKind::warn || kind == VLSmartKind::wait)
            out.setFont(0, size, VLSmartFont::semibold);
    }
    return out;
}

// The word patterns over one text, each with one search kept for all its lines.
class WordPasses
{
public:
    explicit WordPasses(const QString &text)
        : m_warn(warnWords().search(text))
        , m_wait(waitWords().search(text))
        , m_money(moneyStarts().search(text))
        , m_currency(moneyCurrency().search(text))
        , m_key(keyWords().search(text))
        , m_done(doneWords().search(text))
        , m_important(importantWords().search(text))
    { }

    // Runs over the stretch of `out` from `from` to `to`, one line, as if it were all the text.
    void apply(Styled &out, qsizetype from, qsizetype to)
    {
        const auto paint = [&](const QList<IcuRegex::Match> &matches, std::optional<VLSmartColor> color,
                               std::optional<VLSmartFont> font) {
            for (const IcuRegex::Match &match : matches) {
                const qsizetype start = match.start;
                const qsizetype end = match.start + match.length;
                if (start < from || end > to || start >= end || out.oneColor(start, end))
                    continue;
                if (color)
                    out.setColor(start, end, *color);
                if (font)
                    out.setFont(start, end, *font);
            }
        };
        // Passes run in this order and an earlier colour is never painted over by a later pass on
        // the same words; a match that only partly overlaps a coloured stretch is styled in full.
        paint(m_warn.all(from, to), VLSmart::warnColor(), VLSmartFont::semibold);
        paint(m_wait.all(from, to), VLSmart::waitColor(), VLSmartFont::semibold);
        paint(money(from, to), VLSmart::moneyColor(), std::nullopt);
        paint(m_key.all(from, to), VLSmart::keyColor(), std::nullopt);
        paint(m_done.all(from, to), VLSmart::doneColor(), std::nullopt);
        paint(m_important.all(from, to), std::nullopt, VLSmartFont::semibold);
    }

private:
    // See moneyStarts(): a bare number is money only with its currency right after its run, and
    // when none is there the search goes on after the run.
    QList<IcuRegex::Match> money(qsizetype from, qsizetype to)
    {
        QList<IcuRegex::Match> out;
        while (const std::optional<IcuRegex::Match> match = m_money.next(from, to)) {
            from = match->start + match->length;
            if (match->captured.value(1).isEmpty()) { // not a bare number: money as it stands
                out << *match;
            } else if (const std::optional<IcuRegex::Match> unit = m_currency.at(from, to)) {
                out << IcuRegex::Match { match->start, from + unit->length - match->start, {} };
                from += unit->length;
            }
        }
        return out;
    }

    IcuRegex::Search m_warn;
    IcuRegex::Search m_wait;
    IcuRegex::Search m_money;
    IcuRegex::Search m_currency;
    IcuRegex::Search m_key;
    IcuRegex::Search m_done;
    IcuRegex::Search m_important;
};

// Every line of the text rendered, joined by plain line breaks; as one line, whatever it holds,
// when `oneLine` is set.
Styled render(const QString &text, bool oneLine)
{
    Styled whole;
    whole.reserve(text.size()); // reading markup and bullets never makes a line longer
    QList<std::pair<qsizetype, qsizetype>> wordLines;
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = oneLine ? -1 : text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        if (start > 0)
            whole.append(u"\n");
        bool words = false;
        const Styled one = renderLine(text.mid(start, end - start), words);
        const qsizetype from = whole.text.size();
        whole.append(one);
        if (words)
            wordLines.append({ from, whole.text.size() });
        start = end + 1;
    }
    WordPasses passes(whole.text);
    for (const auto &[from, to] : wordLines)
        passes.apply(whole, from, to);
    return whole;
}

} // namespace

QColor VLSmartColor::resolved(bool dark) const
{
    const auto rgb = [dark](std::array<float, 3> darkTriple, std::array<float, 3> lightTriple) {
        const std::array<float, 3> &t = dark ? darkTriple : lightTriple;
        return QColor::fromRgbF(t[0], t[1], t[2]);
    };
    switch (m_role) {
    case Role::accent: {
        // A program without a desktop has no accent of its own: the platform's default blue.
        if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            return QColor(0, 122, 255);
        QColor accent = QGuiApplication::palette().color(QPalette::Highlight).toRgb();
        accent.setAlpha(255);
        return accent;
    }
    case Role::warn:
        return rgb({ 1.0f, 0.42f, 0.38f }, { 0.8f, 0.12f, 0.1f });
    case Role::wait:
        return rgb({ 1.0f, 0.68f, 0.22f }, { 0.8f, 0.42f, 0.0f });
    case Role::done:
        return rgb({ 0.38f, 0.84f, 0.5f }, { 0.1f, 0.55f, 0.22f });
    case Role::money:
        return rgb({ 0.96f, 0.8f, 0.3f }, { 0.62f, 0.45f, 0.0f });
    case Role::key:
        return rgb({ 0.5f, 0.7f, 1.0f }, { 0.1f, 0.36f, 0.84f });
    }
    return {};
}

namespace VLSmart {

QString rawValue(VLSmartKind kind)
{
    switch (kind) {
    case VLSmartKind::heading:
        return QStringLiteral("heading");
    case VLSmartKind::warn:
        return QStringLiteral("warn");
    case VLSmartKind::wait:
        return QStringLiteral("wait");
    case VLSmartKind::done:
        return QStringLiteral("done");
    case VLSmartKind::money:
        return QStringLiteral("money");
    case VLSmartKind::key:
        return QStringLiteral("key");
    case VLSmartKind::important:
        return QStringLiteral("important");
    case VLSmartKind::plain:
        return QStringLiteral("plain");
    }
    return {};
}

QList<VLSmartKind> allKinds()
{
    return { VLSmartKind::heading, VLSmartKind::warn, VLSmartKind::wait, VLSmartKind::done, VLSmartKind::money,
        VLSmartKind::key, VLSmartKind::important, VLSmartKind::plain };
}

std::optional<VLSmartKind> kindFromRaw(const QString &raw)
{
    for (const VLSmartKind kind : allKinds()) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

VLSmartColor warnColor()
{
    return VLSmartColor(VLSmartColor::Role::warn);
}
VLSmartColor waitColor()
{
    return VLSmartColor(VLSmartColor::Role::wait);
}
VLSmartColor doneColor()
{
    return VLSmartColor(VLSmartColor::Role::done);
}
VLSmartColor moneyColor()
{
    return VLSmartColor(VLSmartColor::Role::money);
}
VLSmartColor keyColor()
{
    return VLSmartColor(VLSmartColor::Role::key);
}

std::optional<VLSmartColor> color(VLSmartKind kind)
{
    switch (kind) {
    case VLSmartKind::heading:
        return VLSmartColor(VLSmartColor::Role::accent);
    case VLSmartKind::warn:
        return warnColor();
    case VLSmartKind::wait:
        return waitColor();
    case VLSmartKind::done:
        return doneColor();
    case VLSmartKind::money:
        return moneyColor();
    case VLSmartKind::key:
        return keyColor();
    case VLSmartKind::important:
    case VLSmartKind::plain:
        return std::nullopt;
    }
    return std::nullopt;
}

VLSmartKind classify(const QString &line)
{
    // Every test below reads at most the first 81 characters: the longest prefix has 13, the
    // length rules stop at 80, and the marker search looks at four.
    constexpr qsizetype read = 81;
    const Shapes &shape = shapes();
    QString s = trimBlanks(line);
    std::optional<Characters> head(std::in_place, s, read);
    for (const QStringList &bullet : shape.bullets) {
        if (head->startsWith(bullet)) {
            s = trimBlanks(s.mid(head->units(2)));
            head.emplace(s, read);
            break;
        }
    }

    if (head->startsWith(shape.hash))
        return VLSmartKind::heading;
    for (std::size_t i = 0; i < shape.markers.size(); ++i) {
        for (const QStringList &symbol : shape.markers.at(i)) {
            if (head->startsWith(symbol))
                return markers().at(i).kind;
        }
    }
    if (head->startsWith(shape.decision) || head->startsWith(shape.waits))
        return VLSmartKind::wait;

    const qsizetype length = head->more() ? read + 1 : head->size();
    if (length <= 60 && head->endsWith(shape.colon) && hasLetter(s)
        && s.normalized(QString::NormalizationForm_C) == s.toUpper().normalized(QString::NormalizationForm_C))
        return VLSmartKind::heading;
    if (length <= 80 && length >= 5 && head->startsWith(shape.stars) && head->endsWith(shape.stars))
        return VLSmartKind::heading;

    // A marker after a list number or another short prefix still counts.
    const QStringList first = head->first(4);
    for (std::size_t i = 0; i < shape.markers.size(); ++i) {
        for (const QStringList &symbol : shape.markers.at(i)) {
            if (containsRun(first, symbol))
                return markers().at(i).kind;
        }
    }
    return VLSmartKind::plain;
}

VLSmartString line(const QString &line)
{
    return render(line, true).runs();
}

VLSmartString attributed(const QString &text)
{
    return render(text, false).runs();
}

} // namespace VLSmart
