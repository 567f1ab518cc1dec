#pragma once

#include "Parcelo/main/engine/Checks.h"
#include "Parcelo/main/engine/Visibility.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QThreadPool;

// What the app knows about AirDrop on this computer (visibility, diagnostic rows, the last note
// for the user) and the operations that change it. Lives on the main thread; every field is
// read and written there, and the slow work (system tools, the scan, the wait after a switch)
// runs on background threads and comes back through the main thread's event loop.
class AirDropState : public QObject
{
    Q_OBJECT
public:
    // The colour of the status-item dot; the same cases, in the same order, as the status
    // item's own dot.
    enum class Dot { green, yellow, red, gray, blue, purple, none };

    explicit AirDropState(QObject *parent = nullptr);

    // The one instance of the app, created on first use and kept for the process.
    static AirDropState &shared();

    // Published fields. Each assignment of one of them is announced by one changed() signal,
    // whether or not the value differs.
    Visibility visibility() const { return m_visibility; }
    bool visibilityKnown() const { return m_visibilityKnown; } // false: the setting was never written
    const QList<Check> &checks() const { return m_checks; } // empty until the first refresh ends
    std::optional<QString> note() const { return m_note; }

    // Called after every refresh has published (the status dot follows it).
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

    Dot dot() const;
    QString summary() const;

    // Reads Bluetooth now, scans in the background, then publishes visibility, visibilityKnown
    // and checks (with their fixes) and calls onChange. Refreshes are not serialised: two
    // started together both publish, and the one whose scan ends last stays.
    void refresh();

    // The periodic timer's refresh: skipped while the scan of its previous tick still runs, so
    // slow tools cannot pile up scans. Other refreshes are not affected.
    void tick();

    // Switches AirDrop visibility: clears the note, then in the background writes the setting,
    // ends "sharingd", waits, reads it back; sets the success or failure note (on failure also
    // opens AirDrop in Finder) and refreshes.
    void set(Visibility visibility);

    // Opens the system's AirDrop window, or Finder plus a hint in the note.
    void openFinderAirDrop();

    // The row with its one-click fix, if it gets one. Used by the refresh for every row.
    Check attachFix(Check row);

    // Opens a System Settings pane ("com.apple.BluetoothSettings", …); true when a settings
    // program was asked to show it.
    static bool openSettings(const QString &pane);
    // Opens a pane as the "Open …" buttons do: when nothing on this desktop opens it, the note
    // names the pane that could not be opened.
    void openPane(const QString &pane);
    // Opens the Downloads folder; when nothing on this desktop opens it, the note says so.
    void openDownloadsFolder();

    // The note lines of a pane, and of the Downloads folder, that nothing could open.
    static QString noSettingsProgramNote(const QString &pane);
    static QString noDownloadsProgramNote();

    // Bluetooth power, or nothing when it cannot be known. Any thread; it may wait for the system.
    static std::optional<bool> bluetoothState();

    // The six diagnostic rows and the visibility setting. Background thread; touches no state.
    static ScanResult scan(std::optional<bool> bluetooth);

    // Publishes a scan's result as a finished refresh does (views tested without system tools).
    void publishForTesting(const ScanResult &result) { publish(result); }

    // The pause between ending "sharingd" and reading the setting back.
    void setSwitchDelayForTesting(std::chrono::milliseconds delay) { m_switchDelay = delay; }
    // Waits until no scan or switch runs in the background, so a test can take its doubles away.
    static void waitForWorkForTesting();

signals:
    void changed();

private:
    static QThreadPool &workers();
    void refreshThen(std::function<void()> done);
    void publish(const ScanResult &result);
    void setNote(std::optional<QString> note);
    // Opens AirDrop in Finder after a refused switch: the Finder hint, when one is needed, goes
    // after the failure text in the note, so that the user still reads that the switch failed.
    void openFinderAirDropAfter(const std::optional<QString> &failure);
    static void turnWifiOn(AirDropState *state);

    Visibility m_visibility = Visibility::contacts;
    bool m_visibilityKnown = false;
    QList<Check> m_checks;
    std::optional<QString> m_note;
    std::function<void()> m_onChange;
    bool m_tickScanning = false;
    std::chrono::milliseconds m_switchDelay { 1200 };
};
