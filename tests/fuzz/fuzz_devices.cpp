// What the node app and the installer app send, and the files they keep: any bytes as the node
// list, the known phones, the phone listing, a readiness reply, the installs history, the
// installer's link output, the fleet's nodes and the alert routes; and the send book's file.
#include "Velmora/devices/Elsewhere.h"
#include "Velmora/devices/Macs.h"
#include "Velmora/devices/Send.h"
#include "Velmora/devices/SendBook.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);
    const QString project = QStringLiteral("Atlas");

    (void)VLElsewhere::parseNodes(bytes, 1.7e12);
    const QList<VLDevice> known = VLElsewhere::parseKnown(bytes);
    const QList<VLDevice> live = VLElsewhere::parseLive(text);
    (void)VLElsewhere::mergePhones(known, live);
    (void)VLElsewhere::parseReadiness(bytes, project);
    (void)VLSend::phoneVersions(bytes, project);
    (void)VLSend::parseKorHistory(bytes, project);
    (void)VLSend::parseLinks(text);

    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    QList<QJsonObject> nodes;
    for (const QJsonValue &node : document.array())
        nodes << node.toObject();
    if (document.isObject())
        nodes << document.object();
    for (const QJsonObject &card : VLMacs::cards(nodes, 1.7e12))
        (void)card;
    if (const std::optional<VLMacs::Routes> routes = VLMacs::Routes::fromJson(document.object())) {
        if (VLMacs::Routes::fromJson(routes->json()) != routes)
            std::abort();
    }

    // The book is read from its file, as at every start.
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("book.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    file.close();
    bool unreadable = false;
    const VLSendBook book = VLSendBook::load(path, &unreadable);
    if (const std::optional<QByteArray> encoded = book.encoded(); encoded && !unreadable) {
        // A book that was read is written so that it reads back the same.
        QFile again(path);
        if (!again.open(QIODevice::WriteOnly | QIODevice::Truncate) || again.write(*encoded) != encoded->size())
            std::abort();
        again.close();
        bool broken = false;
        const VLSendBook back = VLSendBook::load(path, &broken);
        if (broken || back.history.size() != book.history.size() || back.devices.size() != book.devices.size())
            std::abort();
    }
    return 0;
}
