#pragma once

#include "tests/support/KitWindow.h"

#include <QDir>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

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

// How much a widget stands out from what lies under it in `host`: the mean, over its box grown by
// `margin` for what it draws around itself (a shadow), of each pixel's largest channel difference
// from the same box drawn without it. Its place in the layout is kept while it is left out.
inline double ink(QWidget *host, QWidget *w, int margin = 0)
{
    const QRect box
        = QRect(w->mapTo(host, QPoint(0, 0)), w->size()).adjusted(-margin, -margin, margin, margin) & host->rect();
    const QImage with = host->grab(box).toImage().convertToFormat(QImage::Format_RGB32);
    const QSizePolicy kept = w->sizePolicy();
    QSizePolicy holding = kept;
    holding.setRetainSizeWhenHidden(true);
    w->setSizePolicy(holding);
    w->hide();
    const QImage without = host->grab(box).toImage().convertToFormat(QImage::Format_RGB32);
    w->show();
    w->setSizePolicy(kept);
    double sum = 0;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            const QRgb a = with.pixel(x, y);
            const QRgb b = without.pixel(x, y);
            sum += std::max(
                { std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)) });
        }
    }
    return with.isNull() ? 0 : sum / (with.width() * with.height());
}

} // namespace LabShots
