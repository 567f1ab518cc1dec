#pragma once

#include "Velmora/access/AccessKind.h"
#include "Velmora/access/AccessReport.h"

#include <QList>
#include <QProcessEnvironment>
#include <QStringList>

#include <functional>
#include <optional>

class VLAccessFirstRunWindow;

// The entry point of the first-run permissions wizard, reached by name through the class
// registry: the single-instance guard and the app's own report step call start(), which does its
// work once per process, 1.2 s later on the main thread.
class VLAccessFirstRunStarter final
{
public:
    // Any thread, any number of times.
    static void start();
    // Registers start() under the name the guard looks up; called once from the app's start-up
    // (a static initialiser could be dropped by the linker).
    static void registerClass();
};

// Whether the wizard opens in this process, what it asks, and opening it.
namespace VLAccessFirstRun {

// The switch that forces the wizard, matched exactly.
inline constexpr char forceArg[] = "--vl-access";
// The notice with which another program asks this app to show its wizard again; its object is
// the app's bundle identifier.
inline constexpr char askAgain[] = "app.orlin.access.ask-again";

// The order in which the wizard lists and asks the kinds.
const QList<VLAccessKind> &order();
// `kinds` sorted stably by that order.
QList<VLAccessKind> sorted(QList<VLAccessKind> kinds);

// True when the wizard must not run: VL_NO_ACCESS_PROMPT set (other than empty, "0" or
// "false"), a test session of the platform, or an allowed extra copy of the app.
bool disabled(const QStringList &args, const QProcessEnvironment &env);

// The kinds to ask, in input order: not granted now, and never asked before unless forced.
QList<VLAccessKind> plan(const QList<VLAccessKind> &kinds, const std::optional<VLAccessReport> &report, bool force,
    const std::function<VLAccessState(VLAccessKind)> &live);

// Checks (off the main thread), refreshes the app's report and opens the wizard when something
// is left to ask; an open wizard is only brought forward. Main thread.
void startIfNeeded(bool force);

// The open wizard, or null.
VLAccessFirstRunWindow *controller();

// Centres the window, keeps it above others and activates it.
void bringForward(VLAccessFirstRunWindow *window);

// The closing window lets go of itself, so that a later start may open a new wizard.
void forget(VLAccessFirstRunWindow *window);

} // namespace VLAccessFirstRun
