#pragma once

#include <QString>

#include <optional>

// A global hot key in the suite's own terms: a virtual key code of the kVK_ table and a modifier
// mask (control 0x1000, option 0x800, shift 0x200, command 0x100). Its text form (⌃⌥K) is what
// the hub settings store under "hotkeys" in menubar.json and what users see.
struct VLHotKey {
    quint32 keyCode = 0;
    quint32 modifiers = 0;

    static constexpr quint32 control = 0x1000;
    static constexpr quint32 option = 0x800;
    static constexpr quint32 shift = 0x200;
    static constexpr quint32 command = 0x100;

    // Event modifier flags as a key recorder receives them.
    static constexpr quint64 controlFlag = 0x40000;
    static constexpr quint64 optionFlag = 0x80000;
    static constexpr quint64 shiftFlag = 0x20000;
    static constexpr quint64 commandFlag = 0x100000;

    // Spaces are ignored, letters may be in either case and modifier symbols may stand anywhere.
    static std::optional<VLHotKey> parse(const QString &text);
    // A recorded key press: only keys of the table, and only what reads back from its own text.
    static std::optional<VLHotKey> parse(quint16 keyCode, quint64 flags);

    // Modifier symbols in table order, then the key's name ("?" for a code outside the table).
    QString text() const;

    // The key name of a code, when the table has one.
    static std::optional<QString> keyName(quint32 keyCode);

    // Function keys F1 to F12: the only keys that may stand alone as a global hot key.
    bool isFunctionKey() const;

    friend bool operator==(const VLHotKey &, const VLHotKey &) = default;
};
