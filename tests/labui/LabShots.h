#pragma once

#include "tests/support/KitWindow.h"

#include <QDir>
#include <QWidget>

// Pictures of the lab views, saved under the build folder's shots/, and finding their parts.
namespace LabShots {

inline QString folder()
{
    const QByteArray build = qgetenv("VL_BUILD_DIR");
    const QString path
        = (build.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(build)) + QStringLiteral("/shots");
    QDir().mkpath(path);
    return path;
}

// A window on the kit's background in one scheme, holding `content`.
inline QWidget *window(QWidget *content, bool dark, const QSize &size)
{
    QWidget *host = kitWindow(content, dark).release();
    host->resize(size);
    return host;
}

inline bool save(QWidget *host, const QString &name)
{
    return host->grab().toImage().save(folder() + u'/' + name + QStringLiteral(".png"));
}

// A child of a view by object name, and whether it shows.
template<typename T> T *child(QWidget *view, const char *name)
{
    return view->findChild<T *>(QString::fromLatin1(name));
}

inline bool shown(QWidget *view, const char *name)
{
    QWidget *w = child<QWidget>(view, name);
    return w && w->isVisibleTo(view);
}

} // namespace LabShots
