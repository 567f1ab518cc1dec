#include "Velmora/specs/Smart.h"

#include "Velmora/core/Graphemes.h"
#include "Velmora/core/IcuRegex.h"

#include <QGuiApplication>
#include <QPalette>

#include <array>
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

bool startsWith(const QString &text, const QString &prefix)
{
    const QStringList want = characters(prefix);
    const QStringList have = characters(VLGraphemes::cut(text, want.size()));
    return have == want;
}

bool endsWith(const QString &text, const QString &suffix)
{
    const QStringList want = characters(suffix);
    const QStringList have = characters(text);
    return have.size() >= want.size() && have.mid(have.size() - want.size()) == want;
}

// Whether `sequence` occurs in `chars` as a run of whole characters.
bool containsRun(const QStringList &chars, const QStringList &sequence)
{
    for (qsizetype i = 0; i + sequence.size() <= chars.size(); ++i) {
        if (chars.mid(i, sequence.size()) == sequence)
            return true;
    }
    return false;
}

// The length in UTF-16 units of the text's leading characters that are each one of `set`.
qsizetype leadingRun(const QString &text, const QStringList &set)
{
    qsizetype length = 0;
    for (const QString &c : VLGraphemes::split(text)) {
        if (!set.contains(c))
            break;
        length += c.size();
    }
    return length;
}

// The text without its first `n` characters.
QString dropCharacters(const QString &text, qsizetype n)
{
    return text.mid(VLGraphemes::cut(text, n).size());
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

const IcuRegex &moneyWords()
{
    static const IcuRegex re(
        QStringLiteral(
            R"re((\$\s?\d[\d\s.,]*|\d[\d\s.,]*\s?(?:\$|₽|€|руб\w*|долл\w*|USD|EUR)|₽\s?\d[\d\s.,]*|€\s?\d[\d\s.,]*|цен[аыеуой]\w*|стоимост\w*|оплат\w*|бюджет\w*))re"),
        IcuRegex::CaseInsensitive);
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

// A text with one colour and one font slot per UTF-16 unit while it is being styled.
struct Styled {
    QString text;
    QList<std::optional<VLSmartColor>> colors;
    QList<std::optional<VLSmartFont>> fonts;

    void append(const QString &piece)
    {
        text += piece;
        colors.resize(text.size());
        fonts.resize(text.size());
    }
    void setColor(qsizetype start, qsizetype end, VLSmartColor color)
    {
        for (qsizetype i = start; i < end; ++i)
            colors[i] = color;
    }
    void setFont(qsizetype start, qsizetype end, VLSmartFont font)
    {
        for (qsizetype i = start; i < end; ++i)
            fonts[i] = font;
    }
    // Whether the whole range already carries one and the same colour.
    bool oneColor(qsizetype start, qsizetype end) const
    {
        if (start >= end || !colors[start])
            return false;
        for (qsizetype i = start + 1; i < end; ++i) {
            if (colors[i] != colors[start])
                return false;
        }
        return true;
    }

    VLSmartString runs() const
    {
        VLSmartString out { text, {} };
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (!out.runs.isEmpty() && out.runs.last().color == colors[i] && out.runs.last().font == fonts[i]) {
                ++out.runs.last().length;
                continue;
            }
            out.runs.append(VLSmartRun { i, 1, colors[i], fonts[i] });
        }
        return out;
    }
};

// Reads "**bold**" and "`code`" from left to right: the markers go, what they enclose is kept as it
// stands, and the enclosed bold stretches are returned as spans of the output.
Styled readMarkup(const QString &display)
{
    Styled out;
    const QStringList chars = VLGraphemes::split(display);
    const QString star = QStringLiteral("*");
    const QString tick = QStringLiteral("`");
    const auto joined = [&](qsizetype from, qsizetype to) {
        QString piece;
        for (qsizetype k = from; k < to; ++k)
            piece += chars.at(k);
        return piece;
    };
    qsizetype i = 0;
    while (i < chars.size()) {
        const QString &c = chars.at(i);
        if (c == star && i + 1 < chars.size() && chars.at(i + 1) == star) {
            qsizetype close = i + 2;
            while (close + 1 < chars.size() && !(chars.at(close) == star && chars.at(close + 1) == star))
                ++close;
            if (close + 1 < chars.size()) {
                const QString inner = joined(i + 2, close);
                const qsizetype start = out.text.size();
                out.append(inner);
                if (!inner.isEmpty())
                    out.setFont(start, out.text.size(), VLSmartFont::bold);
                i = close + 2;
                continue;
            }
        } else if (c == tick) {
            const qsizetype close = chars.indexOf(tick, i + 1);
            if (close != -1) {
                out.append(joined(i + 1, close));
                i = close + 1;
                continue;
            }
        }
        out.append(c);
        ++i;
    }
    return out;
}

Styled renderLine(const QString &raw)
{
    const VLSmartKind kind = VLSmart::classify(raw);

    const qsizetype indentEnd = leadingRun(raw, { QStringLiteral(" "), QStringLiteral("\t") });
    const QString indent = raw.left(indentEnd);
    QString rest = raw.mid(indentEnd);

    if (kind == VLSmartKind::heading) {
        rest = trimBlanks(rest.mid(leadingRun(rest, { QStringLiteral("#") })));
    } else if (startsWith(rest, QStringLiteral("- ")) || startsWith(rest, QStringLiteral("* "))) {
        rest = QStringLiteral(u"\u2022 ") + dropCharacters(rest, 2);
    }

    Styled out = readMarkup(indent + rest);
    const qsizetype size = out.text.size();

    if (const std::optional<VLSmartColor> color = VLSmart::color(kind)) {
        out.setColor(0, size, *color);
        if (kind == VLSmartKind::heading)
            out.setFont(0, size, VLSmartFont::bold);
        else if (kind == VLSmartKind::warn || kind == VLSmartKind::wait)
            out.setFont(0, size, VLSmartFont::semibold);
        return out;
    }

    struct Pass {
        const IcuRegex &words;
        std::optional<VLSmartColor> color;
        std::optional<VLSmartFont> font;
    };
    const std::array<Pass, 6> passes { {
        { warnWords(), VLSmart::warnColor(), VLSmartFont::semibold },
        { waitWords(), VLSmart::waitColor(), VLSmartFont::semibold },
        { moneyWords(), VLSmart::moneyColor(), std::nullopt },
        { keyWords(), VLSmart::keyColor(), std::nullopt },
        { doneWords(), VLSmart::doneColor(), std::nullopt },
        { importantWords(), std::nullopt, VLSmartFont::semibold },
    } };
    // Passes run in this order and an earlier colour is never painted over by a later pass on the
    // same words; a match that only partly overlaps a coloured stretch is styled in full.
    for (const Pass &pass : passes) {
        for (const IcuRegex::Match &match : pass.words.matches(out.text)) {
            const qsizetype start = match.start;
            const qsizetype end = match.start + match.length;
            if (start < 0 || end > size || start >= end || out.oneColor(start, end))
                continue;
            if (pass.color)
                out.setColor(start, end, *pass.color);
            if (pass.font)
                out.setFont(start, end, *pass.font);
        }
    }
    return out;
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
    QString s = trimBlanks(line);
    for (const QString &bullet : bullets()) {
        if (startsWith(s, bullet)) {
            s = trimBlanks(dropCharacters(s, 2));
            break;
        }
    }

    if (startsWith(s, QStringLiteral("#")))
        return VLSmartKind::heading;
    for (const Markers &list : markers()) {
        for (const QString &symbol : list.symbols) {
            if (startsWith(s, symbol))
                return list.kind;
        }
    }
    if (startsWith(s, QStringLiteral("НУЖНО РЕШЕНИЕ")) || startsWith(s, QStringLiteral("ЖДЁТ")))
        return VLSmartKind::wait;

    const qsizetype length = VLGraphemes::count(s);
    if (length <= 60 && endsWith(s, QStringLiteral(":")) && hasLetter(s)
        && s.normalized(QString::NormalizationForm_C) == s.toUpper().normalized(QString::NormalizationForm_C))
        return VLSmartKind::heading;
    const QString stars = QStringLiteral("**");
    if (length <= 80 && length >= 5 && startsWith(s, stars) && endsWith(s, stars))
        return VLSmartKind::heading;

    // A marker after a list number or another short prefix still counts.
    const QStringList head = characters(VLGraphemes::cut(s, 4));
    for (const Markers &list : markers()) {
        for (const QString &symbol : list.symbols) {
            if (containsRun(head, characters(symbol)))
                return list.kind;
        }
    }
    return VLSmartKind::plain;
}

VLSmartString line(const QString &line)
{
    return renderLine(line).runs();
}

VLSmartString attributed(const QString &text)
{
    Styled whole;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            whole.append(QStringLiteral("\n"));
        const Styled one = renderLine(lines.at(i));
        const qsizetype offset = whole.text.size();
        whole.append(one.text);
        for (qsizetype k = 0; k < one.text.size(); ++k) {
            whole.colors[offset + k] = one.colors[k];
            whole.fonts[offset + k] = one.fonts[k];
        }
    }
    return whole.runs();
}

} // namespace VLSmart
