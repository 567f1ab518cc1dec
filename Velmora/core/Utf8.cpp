#include "Velmora/core/Utf8.h"

namespace VLUtf8 {

qsizetype cutCharacter(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    qsizetype start = size;
    while (start > 0 && size - start < 3 && (uchar(bytes.at(start - 1)) & 0xC0) == 0x80)
        --start;
    if (start == 0)
        return 0;
    --start;
    const uchar lead = uchar(bytes.at(start));
    const qsizetype have = size - start;
    const qsizetype need = lead >= 0xC2 && lead <= 0xDF ? 2
        : lead >= 0xE0 && lead <= 0xEF                  ? 3
        : lead >= 0xF0 && lead <= 0xF4                  ? 4
                                                        : 0;
    if (need == 0 || have >= need)
        return 0;
    if (have >= 2) {
        // The second byte of some leads has a narrower range: outside it the start is no
        // character at all (an overlong form, a surrogate, or past U+10FFFF).
        const uchar second = uchar(bytes.at(start + 1));
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90)
            || (lead == 0xF4 && second > 0x8F))
            return 0;
    }
    return have;
}

} // namespace VLUtf8
