#pragma once

#include <QString>

// System tools are named by their macOS paths ("/usr/bin/defaults", "/usr/bin/killall", …).
// The table gives the program to run for one: on Linux the stand-in built from
// platform/linux/tools, which keeps its state under HOME. Tests can point a tool at a fixture.
namespace ToolTable {

QString path(const QString &systemPath);

// The folder that holds the stand-ins: VL_TOOLS_DIR from the environment, the build's own
// folder, or "libexec" beside the executable's folder.
QString standInFolder();

void setForTesting(const QString &systemPath, const QString &program); // empty program: clear
void resetForTesting();

} // namespace ToolTable
