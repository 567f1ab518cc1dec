/*
 * Converts property lists to and from Qt values through libplist. decode first scans the raw bytes
 * with a check chosen by the bplist00 prefix, and libplist parses only what passes; fromNode then
 * turns the node tree into QVariants. encode goes the other way through toNode and writes the
 * binary form, while normalized sends one value through both converters with no bytes in between.
 * A PlistPtr owns the root of each tree, so early returns free it. Nothing is kept between calls.
 */
#include "platform/linux/PlistCoding.h"

#include <QDateTime>

#include <plist/plist.h>

#include <cmath>
#include <memory>
#include <vector>

namespace PlistCoding {

namespace {

// Seconds between 1970-01-01 and the property-list epoch 2001-01-01 (UTC).
constexpr qint64 plistEpoch = 978307200;

// plist_t is a bare void pointer, so unique_ptr needs this deleter. Freeing a root frees its
// children too, so only roots may go into a PlistPtr.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Reads width bytes, highest first: 01 02 gives 258. It checks no bounds, so the caller must know
// the bytes exist, and a width above 8 would shift the top bytes out.
quint64 bigEndian(const uchar *p, int width)
{
    quint64 v = 0;
    for (int i = 0; i < width; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Checks a binary property list before libplist parses it: every object lies inside the file,
// no UTF-16 text holds U+0000, every reference names an object, references form no cycle, and
// no chain of containers is deeper than maxDepth. Anything it cannot make sense of is refused.
bool binaryIsSafe(const QByteArray &bytes)
{
    const auto *d = reinterpret_cast<const uchar *>(bytes.constData());
    const quint64 n = quint64(bytes.size());
    // The least accepted is 41 bytes: the 8-byte header, one object byte and the 32-byte trailer.
    // This also keeps the trailer pointer inside the buffer.
    if (n < 8 + 1 + 32)
        return false;
    const uchar *trailer = d + n - 32;
    const int offSize = trailer[6];
    const int refSize = trailer[7];
    const quint64 count = bigEndian(trailer + 8, 8);
    const quint64 top = bigEndian(trailer + 16, 8);
    const quint64 table = bigEndian(trailer + 24, 8);
    const quint64 end = n - 32; // objects and the offset table lie before the trailer
    // Dividing the room by the entry size avoids the overflow that count * offSize could cause.
    // With end 100, table 90 and 2-byte entries there is room for 5, so a count of 6 is refused.
    // Holding count to end also bounds the vectors sized from it below.
    if (offSize < 1 || offSize > 8 || refSize < 1 || refSize > 8 || count == 0 || count > end || top >= count
        || table > end || (end - table) / quint64(offSize) < count)
        return false;

    // Each container's references, as a range of the file.
    struct Refs {
        quint64 at = 0;
        quint64 count = 0;
        // Tells an empty container, of height 1, from a plain value, of height 0; both have a
        // count of 0.
        bool container = false;
    };
    std::vector<Refs> refs(count);
    for (quint64 i = 0; i < count; ++i) {
        const quint64 offset = bigEndian(d + table + i * quint64(offSize), offSize);
        if (offset < 8 || offset >= end)
            return false;
        const uchar marker = d[offset];
        const int type = marker >> 4;
        const bool sized = type == 0x4 || type == 0x5 || type == 0x6 || (type >= 0xA && type <= 0xD);
        // Objects without a length keep their default Refs, so the walk below treats them as
        // leaves.
        if (!sized)
            continue;
        quint64 length = marker & 0x0F;
        quint64 at = offset + 1;
        // A low nibble of 15 means the length follows as an integer object of 1, 2, 4 or 8 bytes.
        // For AF 11 01 00 the width is 2 and the length 256, and the items start 4 bytes after the
        // marker.
        if (length == 0x0F) {
            if (at >= end || (d[at] >> 4) != 0x1 || (d[at] & 0x0F) > 3)
                return false;
            const int width = 1 << (d[at] & 0x0F);
            if (end - at - 1 < quint64(width))
                return false;
            length = bigEndian(d + at + 1, width);
            at += 1 + quint64(width);
        }
        // The length counts 16-bit units, not bytes, so the room is halved before comparing.
        if (type == 0x6) {
            if ((end - at) / 2 < length)
                return false;
            for (quint64 k = 0; k < length; ++k) {
                if (d[at + 2 * k] == 0 && d[at + 2 * k + 1] == 0)
                    return false;
            }
        } else if (type >= 0xA) {
            // A dictionary has a key and a value reference per entry, so 3 entries need 6. The
            // length > end test matters because a huge length could wrap when doubled and pass the
            // second test.
            const quint64 items = type == 0xD ? 2 * length : length;
            if (length > end || (end - at) / quint64(refSize) < items)
                return false;
            refs[i] = Refs { at, items, true };
            for (quint64 k = 0; k < items; ++k) {
                // The walk below uses these references as indexes into state and height without
                // checking them again.
                if (bigEndian(d + at + k * quint64(refSize), refSize) >= count)
                    return false;
            }
        }
    }

    // Heights of the containers below the top object, without recursion; a container's height
    // is one more than its highest child's.
    enum : uchar { unseen, open, done };
    // An open object is on the current path; a done one has its final height.
    std::vector<uchar> state(count, unseen);
    std::vector<quint16> height(count, 0);
    struct Frame {
        quint64 object;
        quint64 next;
    };
    std::vector<Frame> path { Frame { top, 0 } };
    state[top] = open;
    while (!path.empty()) {
        Frame &frame = path.back();
        const Refs &r = refs[frame.object];
        if (frame.next < r.count) {
            const quint64 child = bigEndian(d + r.at + frame.next * quint64(refSize), refSize);
            // Advance before the push_back below, which may reallocate path and leave frame
            // dangling.
            ++frame.next;
            // Meeting an open object again means a cycle. A done child is allowed, since
            // containers may share objects, and is not walked twice.
            if (state[child] == open)
                return false;
            if (state[child] == unseen) {
                if (path.size() > size_t(maxDepth))
                    return false;
                state[child] = open;
                path.push_back(Frame { child, 0 });
            }
            continue;
        }
        // All children are done by now, so their heights are final. For [1, [2]] the inner array
        // gets 1 and the outer 2.
        quint16 h = 0;
        if (r.container) {
            for (quint64 k = 0; k < r.count; ++k)
                h = qMax(h, height[bigEndian(d + r.at + k * quint64(refSize), refSize)]);
            ++h;
        }
        // The limit on path alone is not enough: a chain that runs on through a shared, already
        // done child shows only in the height.
        if (h > maxDepth)
            return false;
        height[frame.object] = h;
        state[frame.object] = done;
        path.pop_back();
    }
    return true;
}

// The element depth of an XML property list, counted without parsing it: start tags that do not
// close themselves open a level, end tags close one; comments, CDATA, declarations and
// processing instructions are skipped, and quoted attribute values are stepped over.
bool xmlIsShallow(const QByteArray &bytes)
{
    const qsizetype n = bytes.size();
    const char *d = bytes.constData();
    int depth = 0;
    qsizetype i = 0;
    // Without a closing mark this returns n, which ends the scan.
    auto skipPast = [&](const char *closing, qsizetype from) {
        const qsizetype j = bytes.indexOf(closing, from);
        return j < 0 ? n : j + qsizetype(qstrlen(closing));
    };
    while ((i = bytes.indexOf('<', i)) >= 0) {
        const QByteArrayView rest(d + i, n - i);
        if (rest.startsWith("<!--")) {
            i = skipPast("-->", i + 4);
        } else if (rest.startsWith("<![CDATA[")) {
            i = skipPast("]]>", i + 9);
        } else if (rest.startsWith("<?")) {
            i = skipPast("?>", i + 2);
        } else if (rest.startsWith("<!")) {
            i = skipPast(">", i + 2);
        } else if (rest.startsWith("</")) {
            --depth;
            i = skipPast(">", i + 2);
        } else {
            // Finds the tag's end while keeping the last non-blank character outside quotes. In <a
            // b="x/"> that is the closing quote, so the tag opens a level; <true/> ends in a slash
            // and does not.
            qsizetype j = i + 1;
            char last = 0;
            while (j < n && d[j] != '>') {
                if (d[j] == '"' || d[j] == '\'') {
                    const char quote = d[j];
                    ++j;
                    while (j < n && d[j] != quote)
                        ++j;
                }
                if (j < n && d[j] != ' ' && d[j] != '\t' && d[j] != '\r' && d[j] != '\n')
                    last = d[j];
                ++j;
            }
            // The increment sits behind the && so that self-closing tags leave depth alone.
            if (last != '/' && ++depth > maxDepth + 2) // the plist element and a leaf's own element
                return false;
            i = j + 1;
        }
        if (i >= n)
            break;
    }
    return true;
}

// Converts one node; `ok` turns false when the tree is deeper than maxDepth (a guard only: the
// checks above refuse such files before libplist builds them).
QVariant fromNode(plist_t node, int depth, bool &ok)
{
    if (depth > maxDepth) {
        ok = false;
        return {};
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t v = 0;
        plist_get_bool_val(node, &v);
        return QVariant(v != 0);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return QVariant(static_cast<qint64>(v));
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return QVariant(v);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char *v = plist_get_string_ptr(node, &length);
        return QVariant(v ? QString::fromUtf8(v, qsizetype(length)) : QString());
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char *v = plist_get_data_ptr(node, &length);
        return QVariant(v ? QByteArray(v, qsizetype(length)) : QByteArray());
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // Node dates count from 2001, so 0 seconds becomes 978307200000 ms. plistEpoch makes the
        // sum 64-bit.
        const qint64 ms = (plistEpoch + sec) * 1000 + usec / 1000;
        return QVariant(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n && ok; ++i) {
            const QVariant item = fromNode(plist_array_get_item(node, i), depth + 1, ok);
            // A node type without a case above comes back invalid and is left out, so later items
            // move up.
            if (item.isValid())
                list << item;
        }
        return QVariant(list);
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        // A null key marks the end. Each key is a copy to be freed here, as is the iterator, while
        // the value still belongs to the tree. When ok turns false the current key is freed before
        // the loop stops.
        while (ok) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!key)
                break;
            const QVariant item = fromNode(value, depth + 1, ok);
            if (item.isValid())
                map.insert(QString::fromUtf8(key), item);
            free(key);
        }
        free(it);
        return QVariant(map);
    }
    default:
        return {};
    }
}

// Builds a tree that the caller owns. Null means the type is not handled or the number is not
// finite; inside a container such a value is dropped rather than failing the whole.
plist_t toNode(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // Negative numbers wrap to unsigned here, and the cast to qint64 in fromNode turns them
        // back: -1 stays -1.
        return plist_new_uint(static_cast<uint64_t>(value.toLongLong()));
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return plist_new_uint(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        return std::isfinite(d) ? plist_new_real(d) : nullptr;
    }
    case QMetaType::QString:
        return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::QByteArray: {
        const QByteArray b = value.toByteArray();
        return plist_new_data(b.constData(), static_cast<uint64_t>(b.size()));
    }
    case QMetaType::QDateTime: {
        const qint64 ms = value.toDateTime().toMSecsSinceEpoch() - plistEpoch * 1000;
        // Rounds down, also before 2001, so the fraction is never negative: -1500 ms gives -2
        // seconds and 500000 microseconds.
        const qint64 sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        return plist_new_date(static_cast<int32_t>(sec), static_cast<int32_t>((ms - sec * 1000) * 1000));
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        plist_t array = plist_new_array();
        for (const QVariant &item : value.toList()) {
            // Once appended, the node belongs to the array and must not be freed separately; the
            // same holds for dictionary items below.
            if (plist_t node = toNode(item))
                plist_array_append_item(array, node);
        }
        return array;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (plist_t node = toNode(it.value()))
                plist_dict_set_item(dict, it.key().toUtf8().constData(), node);
        }
        return dict;
    }
    default:
        return nullptr;
    }
}

} // namespace

std::optional<QVariantMap> decode(const QByteArray &bytes)
{
    // libplist takes a 32-bit length, so the cast below would cut a larger size short.
    if (bytes.isEmpty() || bytes.size() > qsizetype(UINT32_MAX))
        return std::nullopt;
    const bool binary = bytes.startsWith("bplist00");
    // The check must come before parsing, because libplist builds the whole tree before fromNode
    // can test its depth.
    if (binary ? !binaryIsSafe(bytes) : !xmlIsShallow(bytes))
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root)
        return std::nullopt;
    PlistPtr guard(root);
    // Only a dictionary at the top is accepted; a list or a single value gives nullopt.
    if (plist_get_node_type(root) != PLIST_DICT)
        return std::nullopt;
    bool ok = true;
    QVariant map = fromNode(root, 0, ok);
    if (!ok)
        return std::nullopt;
    return map.toMap();
}

std::optional<QByteArray> encode(const QVariantMap &values)
{
    // Entries that toNode cannot represent are missing from the result without an error.
    PlistPtr root(toNode(QVariant(values)));
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.get(), &bytes, &length);
    if (!bytes)
        return std::nullopt;
    // QByteArray makes its own copy, so libplist's buffer can be released right after.
    QByteArray data(bytes, static_cast<qsizetype>(length));
    plist_to_bin_free(bytes);
    return data;
}

// Gives a value the types that fromNode produces, so it can be compared with decoded ones: an int
// 5 comes back as a qint64, a QStringList as a QVariantList and a date in UTC. Values with no node
// form give nullopt.
std::optional<QVariant> normalized(const QVariant &value)
{
    PlistPtr node(toNode(value));
    if (!node)
        return std::nullopt;
    bool ok = true;
    QVariant back = fromNode(node.get(), 0, ok);
    if (!ok || !back.isValid())
        return std::nullopt;
    return back;
}

} // namespace PlistCoding
