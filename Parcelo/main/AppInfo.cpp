/*
 * Looks up the app's icon and version in the main bundle; a missing bundle path, icon file or
 * decodable image yields an empty result, not an error.
 */
#include "Parcelo/main/AppInfo.h"

#include "Velmora/core/Version.h"
#include "platform/Bundle.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

QString AppInfo::iconPath()
{
    const QString bundle = Bundle::main().path;
    if (bundle.isEmpty())
        return {};
    const QString path = QDir(bundle).filePath(QStringLiteral("Contents/Resources/AppIcon.icns"));
    // isFile() also turns down a directory of that name.
    return QFileInfo(path).isFile() ? path : QString();
}

std::optional<QImage> AppInfo::icon()
{
    const QString path = iconPath();
    if (path.isEmpty())
        return std::nullopt;
    QImageReader reader(path);
    const QImage image = reader.read();
    // A file that exists but can't be decoded ends here, so callers never receive a null image.
    if (image.isNull())
        return std::nullopt;
    return image;
}

QString AppInfo::version()
{
    return VLVersion::current(Bundle::main(), QStringLiteral("1.0"));
}
