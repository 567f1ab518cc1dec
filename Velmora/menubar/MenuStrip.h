#pragma once

#include "Velmora/menubar/SensorSampler.h"
#include "Velmora/menubar/StripModel.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

class QMenu;
class QPainter;
class QPaintDevice;
class QFont;
class VLFolderWatch;
class VLStatusBarItem;

// The host app's strip: one status item with the icons of the suite apps whose own icons are
// hidden in one-icon mode, each with its status dot, and one with live readings of the machine.
// It re-reads the hub whenever an app registers its icon or menu-bar settings are saved, and
// whenever an app starts or stops; the sensors are sampled every 5 seconds.
//
// The tray shows each item as one icon and does not tell where in it a click landed, so a click
// on the modules item opens one menu that lists every module with its own menu as a submenu
// (the only module's menu itself when there is one), at the place the item opens its menus.
class VLMenuStrip final : public QObject
{
    Q_OBJECT
public:
    // Starts the strip once per process, in the host app only, unless VL_STRIP is "0".
    static void startIfHost(const std::optional<QString> &bundle);
    static VLMenuStrip *shared();
    static void resetForTesting(); // drops the running strip

    explicit VLMenuStrip(VLSensorSources sources = {}, QObject *parent = nullptr);
    ~VLMenuStrip() override;

    void start();
    void reload();
    void tickSensors();
    // A hub notice: one reload 0.7 seconds after the first of a burst.
    void changed();

    // The menus a click opens. With a slot (0 at the left of the modules item) the menu of the
    // icon there, or the overflow menu; without, every module's menu in one.
    QMenu *modulesMenu(std::optional<int> slot = std::nullopt);
    QMenu *sensorsMenu();
    QMenu *moduleMenu(const VLStripEntry &entry, QWidget *parent = nullptr);
    void addCommon(QMenu *menu);

    // Quits the app and opens it again 2 seconds later.
    static void restart(const VLStripEntry &entry);
    void setInStrip(const QString &bundle, bool inStrip);
    void toggleSensor(const QString &id);

    QList<VLStripEntry> entries() const { return m_entries; }
    QList<VLSensorReading> readings() const { return m_readings; }
    QStringList sensorIds() const { return m_sensorIds; }
    VLStatusBarItem *modulesItem() const { return m_modulesItem.get(); }
    VLStatusBarItem *sensorsItem() const { return m_sensorsItem.get(); }
    int reloads() const { return m_reloads; }

    // Drawing, in points; images carry `scale` device pixels per point.
    static QImage modulesImage(const QList<VLStripEntry> &entries, int max, const QColor &label, qreal scale = 2);
    static QImage sensorsImage(const QList<VLSensorReading> &readings, const QColor &label, qreal scale = 2);
    static double width(const VLSensorReading &reading);
    static void drawSensor(QPainter &p, const VLSensorReading &reading, const QRectF &cell, const QColor &label);
    static void drawLogo(
        QPainter &p, const QString &symbol, const QString &dot, const QRectF &slot, const QColor &label);
    // `at` is the dot's lower-left corner.
    static void drawDot(QPainter &p, const QString &dot, const QPointF &at, double size);
    static QString mark(const QString &dot);

    // "NSStatusItem Preferred Position " + name, seeded unless the user placed the item.
    static void seedPosition(const QString &autosaveName, double position);

private:
    std::unique_ptr<VLStatusBarItem> makeItem(const QString &autosaveName, double position);
    void drawModules();
    void drawSensors();
    int maximum() const;
    void checkLiveness();

    std::unique_ptr<VLStatusBarItem> m_modulesItem;
    std::unique_ptr<VLStatusBarItem> m_sensorsItem;
    std::unique_ptr<QMenu> m_modulesMenu;
    std::unique_ptr<QMenu> m_sensorsMenu;
    VLSensorSampler m_sampler;
    QList<VLStripEntry> m_entries;
    QList<VLSensorReading> m_readings;
    QTimer m_sensorsTimer;
    bool m_reloadPending = false;
    VLMenuBarSettings m_settings;
    QStringList m_sensorIds;
    // Liveness of every registered app as last read: apps that quit write nothing, so the
    // sensor tick notices them.
    QList<std::pair<qint32, bool>> m_liveness;
    std::unique_ptr<VLFolderWatch> m_iconsWatch;
    int m_reloads = 0;
};
