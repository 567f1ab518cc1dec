/*
 * Fills the in-memory state with sample data for one project, so that the views have something to
 * show without a device or a tool. The book is pointed at a throwaway file first; then versions,
 * history, known devices and a finished link status are put in place, and the change signal goes
 * out once at the end.
 */
#include "Velmora/devices/Send.h"

#include <QDir>

#include <algorithm>

using namespace Qt::StringLiterals;

void VLSend::demo(const QString &project, const QString &name)
{
    // Every later save goes to a throwaway file, never to the user's book.
    setFile(QDir(QDir::tempPath()).filePath(u"vl-send-demo.json"_s));

    m_versions.insert(project,
        Versions {
            { VLDevice::Kind::mac, u"3.0.0 (412)"_s },
            { VLDevice::Kind::iphone, u"1.1.0 (24)"_s },
            { VLDevice::Kind::android, u"1.1.0 (24)"_s },
        });
    // Older than the Android version above: 1.0.0 (20) against 1.1.0 (24).
    m_korInstalled.insert(project, { { u"px"_s, u"1.0.0 (20)"_s } });

    const QDateTime at = now();
    // Only this project's records go, so a second call does not double them.
    m_book.history.removeIf([&](const VLSendRecord &r) { return r.project == project; });
    const auto add
        = [&](qint64 secondsAgo, const QString &method, const QString &target, const std::optional<QString> &deviceId,
              const QString &version, bool ok, const QString &result) {
              VLSendRecord r;
              r.date = at.addSecs(-secondsAgo);
              r.project = project;
              r.name = name;
              r.method = method;
              r.target = target;
              r.deviceId = deviceId;
              r.version = version;
              r.ok = ok;
              r.result = result;
              m_book.history.append(r);
          };
    // Oldest first, the order the book keeps: 26 hours, 3 hours, 40 minutes ago.
    add(26 * 3600, u"icloud"_s, u"iCloud Drive"_s, std::nullopt, {}, true, {});
    add(3 * 3600, u"airdrop"_s, u"AirDrop"_s, std::nullopt, {}, false, u"Отменено"_s);
    add(40 * 60, u"device"_s, u"iPhone Arvid Orlin"_s, u"ip"_s, u"1.1.0 (24)"_s, true, u"✓ Установлено"_s);

    // Replaces the whole list; "ip" has the date of its record above.
    m_book.devices = {
        { u"ip"_s, u"iPhone Arvid Orlin"_s, u"iphone"_s, at.addSecs(-40 * 60) },
        { u"mini"_s, u"Mac mini (офис)"_s, u"mac"_s, at.addSecs(-5 * 86400) },
    };

    VLSendStatus status;
    status.method = u"link"_s;
    status.state = VLSendStatus::State::done;
    status.text = u"✓ iPhone: открой на телефоне или наведи камеру на QR. Действует до 30.10 16:40."_s;
    status.links
        = { { u"Дома (та же Wi-Fi)"_s, u"https://192.168.1.24:4791/i/"_s + project + u".ios.1793350800.Wd7m"_s } };
    m_status.insert(project, status);

    emit changed();
}
