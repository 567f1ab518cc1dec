#pragma once

#include "platform/AppleScript.h"
#include "platform/Bluetooth.h"
#include "platform/SystemSettings.h"
#include "platform/Wifi.h"
#include "platform/Workspace.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QStringList>
#include <QUrl>

// Doubles of the desktop services the AirDrop engine uses. Each one answers what the test sets
// and records what it was asked to do.

class FakeWifi final : public Wifi
{
public:
    // The Wi-Fi read comes from the scan's background thread.
    std::optional<bool> powerOn() override
    {
        QMutexLocker locker(&m_lock);
        return present ? std::optional<bool>(on) : std::nullopt;
    }
    std::optional<QString> setPower(bool power) override
    {
        QMutexLocker locker(&m_lock);
        ++setPowerCalls;
        if (!present)
            return std::nullopt;
        if (!failure.isEmpty())
            return failure;
        on = power;
        return QString();
    }

    bool present = true;
    bool on = true;
    QString failure; // the system's description when switching fails
    int setPowerCalls = 0;

private:
    QMutex m_lock;
};

class FakeBluetooth final : public Bluetooth
{
public:
    std::optional<bool> powered() override { return state; }
    std::optional<bool> state = true;
};

class FakeWorkspace final : public Workspace
{
public:
    bool openUrl(const QUrl &url) override
    {
        urls << url;
        return opens;
    }
    bool openPath(const QString &path) override
    {
        paths << path;
        return true;
    }
    bool exists(const QString &path) override { return installed.contains(path); }
    std::optional<QString> applicationPath(const QString &bundleIdentifier) override
    {
        const auto found = applications.constFind(bundleIdentifier);
        if (found == applications.constEnd())
            return std::nullopt;
        return *found;
    }
    bool reveal(const QString &path) override
    {
        revealed << path;
        return true;
    }

    QStringList installed;
    QHash<QString, QString> applications; // bundle identifier → the application's path
    QList<QUrl> urls;
    QStringList paths;
    QStringList revealed; // items shown selected in the file manager
    bool opens = true; // false: the desktop has nothing to open addresses with
};

class FakeSystemSettings final : public SystemSettings
{
public:
    bool open(const QUrl &address) override
    {
        opened << address.toString();
        return opens;
    }
    QStringList opened; // exact addresses, "x-apple.systempreferences:…"
    bool opens = true; // false: no settings program on this desktop
};

class FakeAppleScript final : public AppleScript
{
public:
    Outcome run(const QString &source) override
    {
        sources << source;
        return outcome;
    }
    Outcome outcome = Outcome::failed;
    QStringList sources;
};

// Installs one double of each service for as long as it lives.
struct ServiceDoubles {
    ServiceDoubles()
    {
        Wifi::setForTesting(&wifi);
        Bluetooth::setForTesting(&bluetooth);
        Workspace::setForTesting(&workspace);
        SystemSettings::setForTesting(&settings);
        AppleScript::setForTesting(&script);
    }
    ~ServiceDoubles()
    {
        Wifi::setForTesting(nullptr);
        Bluetooth::setForTesting(nullptr);
        Workspace::setForTesting(nullptr);
        SystemSettings::setForTesting(nullptr);
        AppleScript::setForTesting(nullptr);
    }
    ServiceDoubles(const ServiceDoubles &) = delete;
    ServiceDoubles &operator=(const ServiceDoubles &) = delete;

    FakeWifi wifi;
    FakeBluetooth bluetooth;
    FakeWorkspace workspace;
    FakeSystemSettings settings;
    FakeAppleScript script;
};
