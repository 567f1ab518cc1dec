#pragma once

#include "Velmora/core/Clock.h"
#include "Velmora/operations/SystemStats.h"
#include "Velmora/operations/SystemStatsReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTest>
#include <QWidget>

// The monitor's stats file under the test's own account home, and a clock that stands still, so
// that a snapshot's age is exactly what a test says.
namespace StatsFixture {

inline constexpr double nowSeconds = 1.8e9;

inline VLFixedClock &clock()
{
    static VLFixedClock fixed(nowSeconds * 1000);
    return fixed;
}

inline void useFixedClock()
{
    VLClock::setForTesting(&clock());
}

inline QString path()
{
    return VLSystemStats::fileURL().toLocalFile();
}

// Replaces the stats file with `snapshot`, written `age` seconds ago, and has the shared reader
// read it. The file is replaced, never written through.
inline bool write(QJsonObject snapshot, double age = 0)
{
    if (!snapshot.contains(QStringLiteral("t")))
        snapshot.insert(QStringLiteral("t"), nowSeconds - age);
    if (!QDir().mkpath(QFileInfo(path()).absolutePath()))
        return false;
    QSaveFile file(path());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(snapshot).toJson());
    if (!file.commit())
        return false;
    VLSystemStatsReader::shared().reload();
    return true;
}

inline bool write(const char *json, double age = 0)
{
    return write(QJsonDocument::fromJson(QByteArray(json)).object(), age);
}

// No stats file at all.
inline void remove()
{
    QFile::remove(path());
    VLSystemStatsReader::shared().reload();
}

// Shows `window` and makes it the active window, as a click on it would. The offscreen platform
// activates every window it shows, a desktop without a window manager none: a test that needs the
// keyboard focus asks for it.
inline bool showActive(QWidget *window)
{
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// The folder for pictures a person looks at, under the build folder.
inline QString shotsFolder()
{
    const QByteArray build = qgetenv("VL_BUILD_DIR");
    const QString folder
        = (build.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(build)) + QStringLiteral("/shots");
    QDir().mkpath(folder);
    return folder;
}

} // namespace StatsFixture
