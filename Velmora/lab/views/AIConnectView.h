#pragma once

#include "Velmora/lab/AIModels.h"

#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class VLAIConn;
class VLLabel;
class VLSpinner;

// Tells the owner what the AI is missing and lets him fix it: when the lab server does not run it
// says so and offers a re-check; otherwise he picks one of the services the server knows, opens its
// key page, pastes the key and saves it in the server, after which the models are asked for again.
// The key is only held in the masked field, sent once and cleared after a good save.
class VLAIConnectView final : public QWidget
{
    Q_OBJECT
public:
    explicit VLAIConnectView(std::function<void()> onReady = {}, QWidget *parent = nullptr);
    VLAIConnectView(VLAIConn &ai, std::function<void()> onReady, QWidget *parent = nullptr);

    QList<VLAIService> services() const { return m_services; }
    QString pick() const { return m_pick; }
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::optional<VLAIService> svc() const;
    // Fetches the service list, unless the lab server is known not to run.
    void load();
    // Saves the typed key for the service.
    void connect(const VLAIService &service);
    void recheck();
    // One entry per service, named as it shows.
    void fillPicker();
    void refresh();

    VLAIConn &m_ai;
    std::function<void()> m_onReady;
    QList<VLAIService> m_services;
    QString m_pick = QStringLiteral("google-ai");
    bool m_busy = false;
    QString m_error;

    VLLabel *m_title = nullptr;
    VLLabel *m_offlineText = nullptr;
    QPushButton *m_recheck = nullptr;
    VLLabel *m_intro = nullptr;
    QComboBox *m_picker = nullptr;
    VLLabel *m_hint = nullptr;
    QWidget *m_keyRow = nullptr;
    QLineEdit *m_key = nullptr;
    QPushButton *m_keyPage = nullptr;
    QWidget *m_connectRow = nullptr;
    QWidget *m_errorBox = nullptr;
    VLLabel *m_errorText = nullptr;
    QPushButton *m_connect = nullptr;
    VLSpinner *m_spinner = nullptr;
};
