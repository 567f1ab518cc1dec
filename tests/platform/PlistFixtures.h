#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Small hand-made property lists that once took the store or the tools down.
namespace PlistFixtures {

inline void appendBigEndian(QByteArray &out, quint64 value, int width)
{
    for (int i = width - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// A binary property list from its objects (the first is the top one), with 4-byte references.
inline QByteArray binary(const QList<QByteArray> &objects)
{
    QByteArray out("bplist00");
    QByteArray offsets;
    for (const QByteArray &object : objects) {
        appendBigEndian(offsets, quint64(out.size()), 4);
        out += object;
    }
    const quint64 table = quint64(out.size());
    out += offsets;
    out += QByteArray(6, '\0');
    out += char(4); // offset size
    out += char(4); // reference size
    appendBigEndian(out, quint64(objects.size()), 8);
    appendBigEndian(out, 0, 8);
    appendBigEndian(out, table, 8);
    return out;
}

inline QByteArray reference(quint64 index)
{
    QByteArray r;
    appendBigEndian(r, index, 4);
    return r;
}

// The 52-byte dictionary whose one key is the UTF-16 text "a\u0000" (one-byte references).
inline QByteArray utf16NulKey()
{
    const unsigned char bytes[] = { 'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xD1, 1, 2, 0x62, 0, 'a', 0, 0, 0x09, 8, 11,
        16, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 17 };
    return QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes);
}

// {"k": "a\u0000"} with the value in UTF-16.
inline QByteArray utf16NulValue()
{
    return binary(
        { QByteArray("\xD1") + reference(1) + reference(2), QByteArray("\x51k", 2), QByteArray("\x62\0a\0\0", 5) });
}

// {"k": [[[…]]]} nested `depth` arrays deep.
inline QByteArray deepBinary(int depth)
{
    QList<QByteArray> objects { QByteArray("\xD1") + reference(1) + reference(2), QByteArray("\x51k", 2) };
    for (int i = 0; i < depth; ++i) {
        const quint64 self = quint64(objects.size());
        objects << (i + 1 < depth ? QByteArray("\xA1") + reference(self + 1) : QByteArray("\xA0"));
    }
    return binary(objects);
}

inline QByteArray deepXml(int depth)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>k</key>"
        + QByteArray("<array>").repeated(depth) + QByteArray("</array>").repeated(depth) + "</dict></plist>\n";
}

// {"a": {"b": "c"}}: a well-formed file, for checks that good files still read.
inline QByteArray nested()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>a</key><dict><key>b</key>"
           "<string>c</string></dict></dict></plist>\n";
}

} // namespace PlistFixtures
