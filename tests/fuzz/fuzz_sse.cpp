// What the lab server's queue event stream sends: any bytes as the body of the stream, delivered
// in pieces cut where the first byte says, and any text as one event block.
#include "Velmora/lab/QueueStream.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data) + 1, static_cast<qsizetype>(size - 1));
    const qsizetype step = qsizetype(data[0]) + 1;

    VLSSEReader reader;
    qsizetype events = 0;
    reader.setOnEvent([&](const QByteArray &event) {
        // An event always has data, and never more than was sent.
        if (event.isEmpty())
            std::abort();
        ++events;
    });
    for (qsizetype at = 0; at < bytes.size(); at += step)
        reader.receive(bytes.mid(at, step));
    if (reader.buffered() > bytes.size() || events > bytes.size() / 2 + 1)
        std::abort();

    // The data of one block is made of its data lines and so is never longer than the block.
    const QString block = QString::fromUtf8(bytes);
    if (VLSSEReader::data(block).size() > block.size())
        std::abort();
    return 0;
}
