#pragma once

#include "platform/SharingService.h"

#include <QPointer>

class QWidget;

// Linux has no AirDrop. This stand-in shows a small window that says so and lists the files;
// with nobody to send to, the person can only cancel, which is reported exactly as the system
// reports a cancelled AirDrop send. Where no window can be seen (the offscreen and minimal
// platforms) it cannot perform at all, as the system without AirDrop.
class LinuxSharingService final : public SharingService
{
    Q_OBJECT
public:
    LinuxSharingService() = default;
    ~LinuxSharingService() override;

    bool canPerform(const QList<QUrl> &items) const override;
    void perform(const QList<QUrl> &items) override;

private:
    void cancel(const QList<QUrl> &items);

    QPointer<QWidget> m_window;
    bool m_reported = false;
};

// A new stand-in, or nullptr outside a widget application (no window can open there).
std::unique_ptr<SharingService> makeLinuxSharingService();
