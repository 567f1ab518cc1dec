#pragma once

#include <QImage>
#include <QString>

#include <optional>

// QR codes for links shown on screen: error-correction level M over the text's UTF-8 bytes, with
// a quiet zone of four modules on every side, black modules on white.
namespace VLQrCode {
// The code of `text` with each module `moduleSize` × `moduleSize` pixels; nothing when the text
// does not fit a QR code or the module size is below 1.
std::optional<QImage> image(const QString &text, int moduleSize);
} // namespace VLQrCode
