#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// Other running copies of an application, found by bundle identifier, and the way to bring one
// forward or hand it files. A process announces itself once at start-up; while it runs, it hears
// the requests of later copies through the signals below.
struct RunningApp {
    qint64 pid = 0;
    QString bundleID;
};

class RunningApps : public QObject
{
    Q_OBJECT
public:
    ~RunningApps() override = default;

    // The process-wide service; tests replace it with a double.
    static RunningApps &shared();
    static void setForTesting(RunningApps *apps); // nullptr restores the real one

    // How this process quits when another program asks it to. The suite's quit puts itself here
    // (it ends the process even when the application does not); until then the application is
    // only asked to quit.
    static void setQuit(std::function<void()> quit);
    static void quitApplication(); // runs it

    // Running applications with this bundle identifier, this process included when announced.
    virtual QList<RunningApp> withBundle(const QString &bundleID) = 0;
    virtual bool activate(const RunningApp &app) = 0;
    virtual bool open(const RunningApp &app, const QStringList &files) = 0;

    // Make this process findable under its bundle identifier; false when another copy already is.
    virtual bool announce(const QString &bundleID) = 0;

    // Asks the app to quit the ordinary way (it may take its time, or refuse); true when the
    // request was delivered. May wait briefly for the other copy: call it off the main thread.
    virtual bool terminate(const RunningApp &app)
    {
        Q_UNUSED(app)
        return false;
    }

    // Starts the application at a path (an app bundle, or a program) with these arguments,
    // without bringing it forward; true when it was started.
    virtual bool launch(const QString &path, const QStringList &arguments)
    {
        Q_UNUSED(path)
        Q_UNUSED(arguments)
        return false;
    }

signals:
    void activateRequested();
    // Another program asked this one to quit; quitApplication() runs right after.
    void terminateRequested();
    void filesReceived(const QStringList &files);

protected:
    RunningApps() = default;
};
