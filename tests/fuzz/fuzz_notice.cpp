// A distributed notice as received from any sender on the session bus: the input holds the
// signal's three texts (name, object JSON, user-info JSON) separated by NUL bytes, which D-Bus
// texts cannot contain.
#include "platform/linux/SessionBusNotice.h"

#include <QList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QList<QByteArray> parts = bytes.split('\0');
    while (parts.size() < 3)
        parts << QByteArray();
    const Notice notice = SessionBusNotice::decode(
        QString::fromUtf8(parts.at(0)), QString::fromUtf8(parts.at(1)), QString::fromUtf8(parts.at(2)));
    if (notice.name != QString::fromUtf8(parts.at(0)))
        std::abort();
    for (auto it = notice.userInfo.cbegin(); it != notice.userInfo.cend(); ++it)
        (void)it.value().toString();
    return 0;
}
