// What another copy of the app sends over the running-copy socket, and what it answers: the input
// is the byte stream, read line by line as the receiving side does.
#include "platform/linux/RunningCopyMessage.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    for (const QByteArray &line : bytes.split('\n')) {
        const auto request = RunningCopyMessage::request(line);
        if (request.type != RunningCopyMessage::Request::Type::Open && !request.files.isEmpty())
            std::abort();
        if (const auto reply = RunningCopyMessage::object(line)) {
            (void)reply->value(QStringLiteral("pid")).toInteger();
            (void)reply->value(QStringLiteral("bundle")).toString();
            (void)reply->value(QStringLiteral("ok")).toBool();
        }
    }
    return 0;
}
