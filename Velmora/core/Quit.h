#pragma once

#include <QFlags>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QObject;

// The quit command of a suite app: the standard quit key, a quit menu item, and a quit that is
// certain: the application is asked to quit, and the process ends 2.0 s later whatever
// became of that request.
namespace VLQuit {

// Modifier keys in the platform's own terms. On Linux the key that plays the part of Command
// (the one of Ctrl-Q, Ctrl-C, …) is Control; the physical Super key stands for Control here.
enum class KeyModifier : quint32 {
    CapsLock = 1u << 16,
    Shift = 1u << 17,
    Control = 1u << 18,
    Option = 1u << 19,
    Command = 1u << 20,
    NumericPad = 1u << 21,
    Help = 1u << 22,
    Function = 1u << 23,
};
Q_DECLARE_FLAGS(KeyModifiers, KeyModifier)

// The bits that name modifier keys; other bits say which physical key and are ignored.
inline constexpr quint32 deviceIndependentMask = 0xffff0000u;

// The one place where the keyboard's modifiers become ours. `nativeModifiers` is the X11 key
// state when there is one, used only for Caps Lock, which Qt does not report.
KeyModifiers modifiersFromQt(Qt::KeyboardModifiers modifiers, quint32 nativeModifiers = 0);

// The key test of the quit key: exactly Command, and the character "q" in either case.
bool isQuitKey(KeyModifiers modifiers, const std::optional<QString> &chars);

bool isQuitting();
bool shortcutInstalled();

// Watches every key press of the application, once, and quits on the quit key, swallowing it.
void installShortcut();

// A menu action with this title and the quit key that quits when triggered.
QAction *menuItem(const QString &title, QObject *parent = nullptr);

// Quits once: asks the application to quit and ends the process 2.0 s later, from a watchdog
// thread, whatever the main thread is doing by then.
void quit();

// Tests: how the process ends after quit (called on the watchdog's thread), and back to running
// with no shortcut and no armed watchdog.
void setExitForTesting(std::function<void(int)> exit); // empty: end the process
void resetForTesting();

} // namespace VLQuit

Q_DECLARE_OPERATORS_FOR_FLAGS(VLQuit::KeyModifiers)
