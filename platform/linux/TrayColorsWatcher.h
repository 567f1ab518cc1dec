#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QObject>
#include <QThread>

#include <optional>

// Follows the icon colours that an XEmbed system tray publishes: the "_NET_SYSTEM_TRAY_COLORS"
// property (foreground, error, warning, success; 16 bits a channel) of the window that owns the
// "_NET_SYSTEM_TRAY_S<screen>" selection. A tray that starts, stops or changes its colours is
// followed. The watch runs on an X connection of its own in a thread of its own, so no X round
// trip ever waits on the caller's thread; the results arrive there as queued calls.
class TrayColorsWatcher final : public QObject
{
    Q_OBJECT
public:
    // `display` as in $DISPLAY; an empty one means $DISPLAY itself.
    explicit TrayColorsWatcher(const QByteArray &display, QObject *parent = nullptr);
    ~TrayColorsWatcher() override;

    // The tray's foreground colour; absent while no tray publishes one (or no tray, or no display).
    std::optional<QColor> foreground() const { return m_foreground; }
    // Whether a first answer has come in.
    bool settled() const { return m_settled; }

    // The foreground of the property's values: the first three, each at most 0xFFFF; absent for
    // anything shorter or out of range.
    static std::optional<QColor> foregroundFrom(const QList<quint32> &values);

signals:
    void foregroundChanged();
    void settledChanged();

private:
    void publish(std::optional<QColor> foreground);

    QThread m_thread;
    std::optional<QColor> m_foreground;
    bool m_settled = false;
};
