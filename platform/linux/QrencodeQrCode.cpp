#include "platform/QrCode.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace {
constexpr int quietZone = 4;
}

std::optional<QImage> VLQrCode::image(const QString &text, int moduleSize)
{
    if (moduleSize < 1)
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    // Version 0 lets the encoder pick the smallest symbol that holds the bytes.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(
            int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        return std::nullopt;
    const int modules = code->width + 2 * quietZone;
    QImage result(modules * moduleSize, modules * moduleSize, QImage::Format_RGB32);
    result.fill(Qt::white);
    QPainter painter(&result);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // The lowest bit of each byte says whether the module is dark.
            if (code->data[y * code->width + x] & 1)
                painter.fillRect(
                    (x + quietZone) * moduleSize, (y + quietZone) * moduleSize, moduleSize, moduleSize, Qt::black);
        }
    }
    return result;
}
