#include "Velmora/core/Quit.h"

#include "Velmora/core/Run.h"
#include "platform/RunningApps.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

bool quitting = false;

// Each quit arms its own watchdog; a reset for tests disarms the ones already running.
std::atomic<int> generation { 0 };

std::function<void(int)> &exitFunction()
{
    static std::function<void(int)> fn;
    return fn;
}

void endProcess()
{
    if (exitFunction()) {
        exitFunction()(0);
        return;
    }
    // Exit handlers are skipped below, so the tools still running are ended here: none outlives
    // the app.
    VLRun::endAll(std::chrono::milliseconds(0));
    // The application object may still be alive on main's stack: skip static destructors. The
    // main thread may be stuck holding a stream, so a stream is flushed only when it is free.
    for (FILE *stream : { stdout, stderr }) {
        if (::ftrylockfile(stream) == 0) {
            ::fflush_unlocked(stream);
            ::funlockfile(stream);
        }
    }
    std::_Exit(0);
}

// The characters of a key press as the keyboard's letter without modifiers: Control turns
// the text of Ctrl-Q into a control character, so letters come from the key code.
std::optional<QString> charactersIgnoringModifiers(const QKeyEvent *event)
{
    const int key = event->key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QString(QChar(u'a' + (key - Qt::Key_A)));
    if (event->text().isEmpty())
        return std::nullopt;
    return event->text();
}

class Monitor final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (VLQuit::isQuitKey(VLQuit::modifiersFromQt(key->modifiers(), key->nativeModifiers()),
                    charactersIgnoringModifiers(key))) {
                VLQuit::quit();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

QPointer<Monitor> &monitor()
{
    static QPointer<Monitor> m;
    return m;
}

// The target of every quit menu item, made on first use and kept for the process.
class Target final : public QObject
{
public:
    static Target &shared()
    {
        static auto *target = new Target;
        return *target;
    }
    void fire() { VLQuit::quit(); }
};

// A request from another program to quit (the running-copy channel) is this same quit.
[[maybe_unused]] const bool quitsForOtherPrograms = [] {
    RunningApps::setQuit([] { VLQuit::quit(); });
    return true;
}();

} // namespace

namespace VLQuit {

KeyModifiers modifiersFromQt(Qt::KeyboardModifiers modifiers, quint32 nativeModifiers)
{
    KeyModifiers out;
    if (modifiers & Qt::ShiftModifier)
        out |= KeyModifier::Shift;
    if (modifiers & Qt::ControlModifier)
        out |= KeyModifier::Command;
    if (modifiers & Qt::MetaModifier)
        out |= KeyModifier::Control;
    if (modifiers & Qt::AltModifier)
        out |= KeyModifier::Option;
    if (modifiers & Qt::KeypadModifier)
        out |= KeyModifier::NumericPad;
    // X11's LockMask; only the X11 platform reports its key state here.
    constexpr quint32 x11LockMask = 0x2;
    if ((nativeModifiers & x11LockMask) && QGuiApplication::platformName() == QLatin1String("xcb"))
        out |= KeyModifier::CapsLock;
    return out;
}

bool isQuitKey(KeyModifiers modifiers, const std::optional<QString> &chars)
{
    const quint32 independent = static_cast<quint32>(modifiers.toInt()) & deviceIndependentMask;
    if (independent != static_cast<quint32>(KeyModifier::Command))
        return false;
    return chars && chars->toLower() == QLatin1String("q");
}

bool isQuitting()
{
    return quitting;
}

bool shortcutInstalled()
{
    return !monitor().isNull();
}

void installShortcut()
{
    if (monitor() || !QCoreApplication::instance())
        return;
    monitor() = new Monitor(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(monitor());
}

QAction *menuItem(const QString &title, QObject *parent)
{
    auto *action = new QAction(title, parent);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QObject::connect(action, &QAction::triggered, &Target::shared(), &Target::fire);
    return action;
}

void quit()
{
    if (quitting)
        return;
    quitting = true;
    // Ends the process 2.0 s from now even when the application does not quit, or quits and then
    // hangs in its teardown once the event loop has gone: a thread of its own, not a timer.
    const int armed = ++generation;
    std::thread([armed] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        if (generation.load() == armed)
            endProcess();
    }).detach();
    QCoreApplication::quit();
}

void setExitForTesting(std::function<void(int)> exit)
{
    exitFunction() = std::move(exit);
}

void resetForTesting()
{
    quitting = false;
    ++generation;
    delete monitor().data();
    monitor() = nullptr;
}

} // namespace VLQuit
