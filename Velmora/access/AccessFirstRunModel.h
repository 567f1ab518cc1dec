#pragma once

#include "Velmora/access/AccessKind.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

// The state behind one first-run wizard and the engine that asks for the permissions: the rows
// marked for asking are asked one after another with a short pause between them, each kind on its
// own road (the system's question, a settings pane for a refused kind, the clipboard and the Full
// Disk Access pane, a bounded wait for the local network), kinds switched on in System Settings
// are watched by a poll, and every answer goes into the app's hub report at once.
//
// The model is shared: its window holds it, and so does a sequence of requests under way, which
// runs to its end even after the window closed. Answers, the local-network limit and the poll
// hold it weakly. Everything runs on the main thread.
class VLAccessFirstRunModel final : public QObject, public std::enable_shared_from_this<VLAccessFirstRunModel>
{
    Q_OBJECT
public:
    struct Row {
        VLAccessKind kind = VLAccessKind::fullDisk;
        VLAccessState state = VLAccessState::unknown;
        bool ask = false; // to be asked by runAll()
        QString why; // the reason under the kind's name
        bool asking = false; // a request is under way, or the switch in Settings is awaited

        bool operator==(const Row &other) const = default;
    };

    // Asks the system for one kind; the completion runs on the main thread.
    using Request = std::function<void(VLAccessKind, std::function<void(VLAccessState)>)>;

    // `request` defaults to VLAccess::request.
    static std::shared_ptr<VLAccessFirstRunModel> create(
        const QString &bundle, const QString &app, const QList<Row> &rows, double lanLimit, Request request = {});
    ~VLAccessFirstRunModel() override;

    const QList<Row> &rows() const { return m_rows; }
    bool running() const { return m_running; }
    QString bundle() const { return m_bundle; }
    QString app() const { return m_app; }
    double lanLimit() const { return m_lanLimit; }

    // Every row granted, or a local-network row that is no longer waiting (its check can only
    // ever say unknown). True for no rows.
    bool allGranted() const;
    static bool allGranted(const QList<Row> &rows);

    // Asks the rows marked for asking, in order, and starts the poll. Called once.
    void runAll();
    // Asks for one kind now.
    void ask(VLAccessKind kind, std::function<void(VLAccessState)> done = {});

    // Whether the poll runs; stopping it is what closing the window does.
    bool polling() const;
    void stopPolling();

    // Called each time a check finds every row granted; set by the window.
    std::function<void()> onAllGranted;

    // The pause between two requests (600 ms) and the poll's interval (2 s), shorter in tests.
    void setTimingForTesting(int pauseMs, int pollMs);

signals:
    // Rows or running changed.
    void changed();

private:
    VLAccessFirstRunModel(QString bundle, QString app, QList<Row> rows, double lanLimit, Request request);

    std::optional<qsizetype> indexOf(VLAccessKind kind) const;
    void setRunning(bool running);
    void step(QList<VLAccessKind> kinds);
    void startPolling();
    void limitLanWait();
    void checkDone();
    void record(VLAccessKind kind, VLAccessState state, bool withPath) const;

    QList<Row> m_rows;
    bool m_running = false;
    QString m_bundle;
    QString m_app;
    double m_lanLimit;
    Request m_request;
    QTimer *m_poll = nullptr;
    int m_pauseMs = 600;
    int m_pollMs = 2000;
};
