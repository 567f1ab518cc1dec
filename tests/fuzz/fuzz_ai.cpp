// What the lab server's AI calls send: any bytes as the models and services replies and as the
// lines of a streamed chat answer.
#include "Velmora/lab/AIChatRequest.h"
#include "Velmora/lab/AIModels.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonValue reply = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    (void)VLAI::parseModels(reply);
    (void)VLAI::parseServices(reply);
    const QString text = QString::fromUtf8(bytes);
    for (const QStringView line : QStringView(text).split(u'\n'))
        (void)VLAI::parse(line);
    (void)VLAI::split(text);
    return 0;
}
