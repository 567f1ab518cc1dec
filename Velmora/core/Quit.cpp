#include "Velmora/core/Quit.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

bool quitting = false;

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
    // The application object may still be alive on main's stack: skip static destructors.
    std::fflush(nullptr);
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

QPointer<QTimer> &forcedExit()
{
    static QPointer<QTimer> timer;
    return timer;
}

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
    QCoreApplication::quit();
    // Ends the process even when the application does not quit (something postponed it).
    auto *timer = new QTimer(&Target::shared());
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, endProcess);
    timer->start(2000);
    forcedExit() = timer;
}

void setExitForTesting(std::function<void(int)> exit)
{
    exitFunction() = std::move(exit);
}

void resetForTesting()
{
    quitting = false;
    delete forcedExit().data();
    delete monitor().data();
    monitor() = nullptr;
}

} // namespace VLQuit
