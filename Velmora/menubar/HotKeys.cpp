/*
 * Converts hot keys between their symbol text, recorded key events and the stored pair of key code
 * and modifier mask. Two constant tables drive every direction, so a new key or modifier needs
 * just a table row and the matching array size. A recorded event is accepted only after its own
 * text has been parsed again, which keeps both entry points under the same rules.
 */
#include "Velmora/menubar/HotKeys.h"

#include <array>

namespace {

// One row ties the symbol to two unrelated bit sets: `mask` is what a hot key holds, `flag` is
// what a key recorder delivers.
struct Modifier {
    const char16_t *symbol;
    quint32 mask;
    quint64 flag;
};

// The order is also the order of the symbols in the text form.
constexpr std::array<Modifier, 4> mods { {
    { u"⌃", VLHotKey::control, VLHotKey::controlFlag },
    { u"⌥", VLHotKey::option, VLHotKey::optionFlag },
    { u"⇧", VLHotKey::shift, VLHotKey::shiftFlag },
    { u"⌘", VLHotKey::command, VLHotKey::commandFlag },
} };

struct Key {
    const char16_t *name;
    quint32 code;
};

// Key names and their virtual key codes (ANSI layout), looked up in this order.
constexpr std::array<Key, 72> keys { {
    { u"A", 0 },
    { u"S", 1 },
    { u"D", 2 },
    { u"F", 3 },
    { u"H", 4 },
    { u"G", 5 },
    { u"Z", 6 },
    { u"X", 7 },
    { u"C", 8 },
    { u"V", 9 },
    { u"B", 11 },
    { u"Q", 12 },
    { u"W", 13 },
    { u"E", 14 },
    { u"R", 15 },
    { u"Y", 16 },
    { u"T", 17 },
    { u"1", 18 },
    { u"2", 19 },
    { u"3", 20 },
    { u"4", 21 },
    { u"6", 22 },
    { u"5", 23 },
    { u"=", 24 },
    { u"9", 25 },
    { u"7", 26 },
    { u"-", 27 },
    { u"8", 28 },
    { u"0", 29 },
    { u"]", 30 },
    { u"O", 31 },
    { u"U", 32 },
    { u"[", 33 },
    { u"I", 34 },
    { u"P", 35 },
    { u"L", 37 },
    { u"J", 38 },
    { u"'", 39 },
    { u"K", 40 },
    { u";", 41 },
    { u"\\", 42 },
    { u",", 43 },
    { u"/", 44 },
    { u"N", 45 },
    { u"M", 46 },
    { u".", 47 },
    { u"`", 50 },
    { u"Space", 49 },
    { u"⏎", 36 },
    { u"⇥", 48 },
    { u"⌫", 51 },
    { u"⎋", 53 },
    { u"F1", 122 },
    { u"F2", 120 },
    { u"F3", 99 },
    { u"F4", 118 },
    { u"F5", 96 },
    { u"F6", 97 },
    { u"F7", 98 },
    { u"F8", 100 },
    { u"F9", 101 },
    { u"F10", 109 },
    { u"F11", 103 },
    { u"F12", 111 },
    { u"←", 123 },
    { u"→", 124 },
    { u"↓", 125 },
    { u"↑", 126 },
    { u"Home", 115 },
    { u"End", 119 },
    { u"PgUp", 116 },
    { u"PgDn", 121 },
} };

QString str(const char16_t *s)
{
    return QString::fromUtf16(s);
}

} // namespace

// Strips modifiers first and expects the remainder to be exactly one key name. "⌃⌥k" collects
// 0x1000 | 0x800 = 0x1800 and leaves "K", code 40. Empty text, or modifiers alone, match no name
// and give nothing.
std::optional<VLHotKey> VLHotKey::parse(const QString &input)
{
    QString text = input;
    text.remove(QLatin1Char(' '));
    quint32 mask = 0;
    for (const Modifier &mod : mods) {
        const QString symbol = str(mod.symbol);
        if (text.contains(symbol)) {
            // Removes every occurrence, so a repeated symbol counts once.
            text.remove(symbol);
            mask |= mod.mask;
        }
    }
    // Both sides are upper-cased, so "space" finds "Space" as well.
    const QString upper = text.toUpper();
    for (const Key &key : keys) {
        if (str(key.name).toUpper() != upper)
            continue;
        // Without modifiers only the function keys (and so the letter F itself) are accepted.
        if (mask == 0 && !upper.startsWith(QLatin1Char('F')))
            return std::nullopt;
        return VLHotKey { key.code, mask };
    }
    return std::nullopt;
}

std::optional<VLHotKey> VLHotKey::parse(quint16 keyCode, quint64 flags)
{
    // Checked first because `text` would write "?" for an unknown code.
    if (!keyName(keyCode))
        return std::nullopt;
    quint32 mask = 0;
    for (const Modifier &mod : mods) {
        // Flag bits outside the table are ignored. Flags 0xC0000 carry control and option and
        // become mask 0x1800.
        if (flags & mod.flag)
            mask |= mod.mask;
    }
    const VLHotKey key { keyCode, mask };
    // This applies the text parser's modifier rule to recorded keys: a plain K is turned down
    // here.
    if (!parse(key.text()))
        return std::nullopt;
    return key;
}

// Writes symbols in table order whatever order was typed, so "K⌥⌃" comes back as "⌃⌥K".
QString VLHotKey::text() const
{
    QString out;
    for (const Modifier &mod : mods) {
        if (modifiers & mod.mask)
            out += str(mod.symbol);
    }
    out += keyName(keyCode).value_or(QStringLiteral("?"));
    return out;
}

// Code 0 is the key A, so absence has to be an empty optional and not a zero.
std::optional<QString> VLHotKey::keyName(quint32 keyCode)
{
    for (const Key &key : keys) {
        if (key.code == keyCode)
            return str(key.name);
    }
    return std::nullopt;
}

bool VLHotKey::isFunctionKey() const
{
    const auto name = keyName(keyCode);
    // The length test excludes the letter F, which `parse` accepts alone; `VLMenuBarIcon` relies
    // on this to refuse registering it without a modifier.
    return name && name->size() >= 2 && name->startsWith(QLatin1Char('F'));
}
