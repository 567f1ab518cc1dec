#include "Parcelo/main/engine/AppInfo.h"

#include "Parcelo/main/engine/DesktopService.h"

#include "Velmora/core/Version.h"
#include "platform/Bundle.h"
#include "platform/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPixmap>

namespace {

std::optional<QImage> readIcon(const QString &path, int pixels)
{
    QImageReader reader(path);
    // A drawing is rendered at the size asked for; a bitmap is read as it is and scaled by whoever shows it.
    if (pixels > 0 && reader.format() == "svg")
        reader.setScaledSize(QSize(pixels, pixels));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace

QString AppInfo::iconPath()
{
    const QString bundle = Bundle::main().path;
    if (bundle.isEmpty())
        return {};
    const QString path = QDir(bundle).filePath(QStringLiteral("Contents/Resources/AppIcon.icns"));
    return QFileInfo(path).isFile() ? path : QString();
}

QString AppInfo::builtInIconPath()
{
    return QStringLiteral(":/tossline/icons/tossline.svg");
}

std::optional<QImage> AppInfo::icon(int side)
{
    // A bundle that carries its own icon file shows that file or, when it cannot be read, nothing.
    const QString bundled = iconPath();
    if (!bundled.isEmpty())
        return readIcon(bundled, 0);
    auto image = readIcon(builtInIconPath(), 2 * side);
    if (image)
        image->setDevicePixelRatio(2);
    return image;
}

QIcon AppInfo::windowIcon()
{
    QIcon icon;
    for (const int side : { 16, 24, 32, 48, 64, 128, 256 }) {
        if (const auto image = readIcon(builtInIconPath(), side))
            icon.addPixmap(QPixmap::fromImage(*image));
    }
    return icon;
}

bool AppInfo::installIcon()
{
    QFile source(builtInIconPath());
    if (!source.open(QIODevice::ReadOnly))
        return false;
    return DesktopService::writeIfChanged(DesktopEntry::iconFile(), source.readAll());
}

QString AppInfo::version()
{
    return VLVersion::current(Bundle::main(), QStringLiteral("1.0"));
}
