// The defaults store's reader: any bytes as a domain's property-list file, binary or XML.
#include "platform/linux/PlistCoding.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto values = PlistCoding::decode(bytes);
    if (values) {
        // Walk what was read, as the typed getters do, and write it back as the store would.
        for (auto it = values->cbegin(); it != values->cend(); ++it)
            (void)it.value().toString();
        (void)PlistCoding::encode(*values);
    }
    return 0;
}
