#pragma once

#include "Parcelo/main/engine/ServiceProvider.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class QMenu;
class VLStatusItem;
class VLWindow;
class QWidget;

// The app itself: its launch sequence, the status item with its menu, the one window, the
// 15-second refresh of the AirDrop state, and what happens when the app is opened again.
class App final : public QObject
{
    Q_OBJECT
public:
    // The window's content is made by `content` when the window is created.
    explicit App(std::function<QWidget *()> content, QObject *parent = nullptr);
    ~App() override;

    // Runs the launch sequence, once.
    void applicationDidFinishLaunching();
    // Opening the app again shows the window.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // Closing the window quits only when the desktop has no tray: then nothing else could reach
    // the app again. A tray host that goes away while the window is closed brings the window up.
    bool applicationShouldTerminateAfterLastWindowClosed() const { return !m_trayAvailable(); }

    // The status menu as it stands right now.
    QMenu *buildMenu();

    VLStatusItem *bar() const { return m_bar.get(); }
    VLWindow *window() const { return m_window.get(); }
    QTimer *timer() const { return m_timer.get(); }
    ServiceProvider &services() { return m_services; }

    // Files handed over on the command line (by the file manager's "Send via Tossline").
    static QStringList filesIn(const QStringList &arguments);

    // Test seams: the command line, the exit of a second copy, and whether the desktop has a tray.
    void setArgumentsForTesting(QStringList arguments) { m_arguments = std::move(arguments); }
    void setExitForTesting(std::function<void(int)> exit) { m_exit = std::move(exit); }
    void setTrayAvailableForTesting(std::function<bool()> available) { m_trayAvailable = std::move(available); }
    // How long a hidden start waits for a tray to appear, and how often it looks.
    void setTrayWaitForTesting(int totalMs, int everyMs)
    {
        m_trayWaitMs = totalMs;
        m_trayPollMs = everyMs;
    }
    void setQuitForTesting(std::function<void()> quit) { m_quit = std::move(quit); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sendFiles(const QStringList &paths);
    void waitForTray();
    void trayHostChanged();
    void sendAndEnd(const QStringList &paths);

    std::function<QWidget *()> m_content;
    std::unique_ptr<VLStatusItem> m_bar;
    std::unique_ptr<VLWindow> m_window;
    std::unique_ptr<QTimer> m_timer;
    ServiceProvider m_services;
    QStringList m_arguments;
    std::function<void(int)> m_exit;
    std::function<bool()> m_trayAvailable;
    std::function<void()> m_quit;
    std::unique_ptr<QTimer> m_trayWait;
    int m_trayWaitMs = 10000;
    int m_trayPollMs = 250;
    bool m_launched = false;
    bool m_launchMemoryReturned = false;
    bool m_ended = false;
};
