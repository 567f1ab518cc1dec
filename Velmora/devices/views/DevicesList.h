#pragma once

#include "Velmora/devices/Device.h"
#include "Velmora/devices/Send.h"

#include <QHash>
#include <QWidget>

#include <optional>

class QVBoxLayout;
class VLElsewhere;
class VLLabel;
class VLSendCapsule;
class VLSendSymbolButton;
class VLWorking;

// "На моё устройство": for one project, the user's own Macs and phones with whether each is
// online, what version it has and whether a build comes first, and the buttons that install or
// update the project's build on one of them or on all that need it. Everything shown comes from
// the install-elsewhere and send models, redrawn whenever either announces a change; the only
// state of its own is which confirmation is open. It never refreshes the models by itself.
class VLDevicesList final : public QWidget
{
    Q_OBJECT
public:
    VLDevicesList(const QString &project, const QString &name, const QString &via, QWidget *parent = nullptr);
    ~VLDevicesList() override;

    // The devices that installing on all would serve.
    QList<VLDevice> targets() const;
    // The readiness of the project for the device's kind; an empty one when there is none.
    VLReady rd(const VLDevice &device) const;

    // Absent: no question open; "*": the question for all targets; a device id: that device's.
    const std::optional<QString> &confirm() const { return m_confirm; }

    // A small capsule button of the list: caption-2 semibold title, 7 × 2 points of padding, the
    // colour at 0.16 inside and 0.5 along the outline.
    static VLSendCapsule *pill(const QString &title, const std::function<QColor(bool)> &color, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class Row;

    void refresh();
    void devicesChanged();
    void installAll();
    void installOne(const VLDevice &device);
    void setConfirm(const std::optional<QString> &confirm);
    std::optional<VLInstallJob> job(const VLDevice &device) const;

    QString m_project;
    QString m_name;
    QString m_via;
    std::optional<QString> m_confirm;

    VLSendCapsule *m_all;
    VLWorking *m_working;
    VLSendSymbolButton *m_refresh;
    QWidget *m_confirmAll;
    VLSendCapsule *m_confirmAllYes;
    VLLabel *m_empty;
    QVBoxLayout *m_rows;
    QVBoxLayout *m_notesBox;
    QList<Row *> m_rowList;
    QStringList m_notes;
};
