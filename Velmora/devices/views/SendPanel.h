#pragma once

#include "Velmora/devices/Device.h"
#include "Velmora/devices/Send.h"

#include <QWidget>

#include <optional>

class QHBoxLayout;
class QVBoxLayout;
class VLDevicesList;
class VLLabel;
class VLSendCapsule;
class VLWorking;

// The panel under the send button: in one rounded box, the user's own devices (or why there are
// none), the other ways of sending (AirDrop, a signed link with QR code for iPhone or Android,
// iCloud Drive, the home Wi-Fi showcase), the status of the project's latest send with its links
// and QR codes, the last places sent to, and a note on safety. It holds no state of its own:
// everything comes from the send and install-elsewhere models and every action is a call to them.
class VLSendPanel final : public QWidget
{
    Q_OBJECT
public:
    VLSendPanel(const std::optional<QString> &project, const QString &name, const std::optional<QString> &appPath,
        const std::optional<QString> &projectPath, const QString &via, QWidget *parent = nullptr);

    // The key of the panel's statuses and history: the project, or the app's name without one.
    QString key() const { return m_project.value_or(m_name); }
    // Whether the project has a phone build of that kind to offer, or one that can be made.
    bool phone(VLDevice::Kind kind) const;

    // A way button: caption-2 semibold title, 7 × 3 points of padding, blue at 0.1 inside and
    // 0.35 along the outline, the tooltip as help.
    static VLSendCapsule *way(const QString &title, const QString &tooltip, QWidget *parent);

    VLDevicesList *devicesList() const { return m_list; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void showStatus(const std::optional<VLSendStatus> &status);

    std::optional<QString> m_project;
    QString m_name;
    std::optional<QString> m_appPath;
    std::optional<QString> m_projectPath;
    QString m_via;

    VLDevicesList *m_list = nullptr;
    VLSendCapsule *m_linkIphone = nullptr;
    VLSendCapsule *m_linkAndroid = nullptr;
    VLSendCapsule *m_wifi = nullptr;
    QWidget *m_status;
    VLWorking *m_statusWorking;
    VLLabel *m_statusText;
    VLSendCapsule *m_build;
    QVBoxLayout *m_links;
    QList<VLSendLink> m_shownLinks;
    QWidget *m_history;
    QVBoxLayout *m_historyLines;
    QStringList m_shownHistory;
};
