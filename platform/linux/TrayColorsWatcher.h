#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRgb>
#include <QThread>

#include <memory>
#include <optional>

// Follows an XEmbed system tray: whether one is there (a window owns the
// "_NET_SYSTEM_TRAY_S<screen>" selection), the icon colours it publishes ("_NET_SYSTEM_TRAY_COLORS":
// foreground, error, warning, success; 16 bits a channel), and, once told where one of our icons
// sits in it, how light the panel is behind that icon. A tray that starts, stops or changes its
// colours is followed, and the panel is looked at again whenever the icon is moved, embedded
// anew, or the desktop's background picture changes. The watch runs on an X connection of its
// own in a thread of its own, so no X round trip ever waits on the caller's thread; the results
// arrive there as queued calls.
class TrayColorsWatcher final : public QObject
{
    Q_OBJECT
public:
    // `display` as in $DISPLAY; an empty one means $DISPLAY itself.
    explicit TrayColorsWatcher(const QByteArray &display, QObject *parent = nullptr);
    ~TrayColorsWatcher() override;

    // The watch of $DISPLAY that the tray host and the bar's colours share: one X connection and
    // one thread for both. It lives while someone holds it; made on the main thread.
    static std::shared_ptr<TrayColorsWatcher> shared();

    // The tray's foreground colour; absent while no tray publishes one (or no tray, or no display).
    std::optional<QColor> foreground() const { return m_foreground; }
    // Whether a tray host is there now (false until the first answer, and without a display).
    bool hasHost() const { return m_host; }
    // How light the panel is behind the icon given to lookBehind(): the median relative
    // luminance (0 black … 1 white) of the pixels there; absent while no icon is given, the
    // icon is not shown, or the pixels cannot be read.
    std::optional<double> background() const { return m_background; }
    // Whether a first answer has come in.
    bool settled() const { return m_settled; }

    // The X window of one of our tray icons; the panel is looked at behind it from now on
    // (0: no icon).
    void lookBehind(quint32 window);

    // The foreground of the property's values: the first three, each at most 0xFFFF; absent for
    // anything shorter or out of range.
    static std::optional<QColor> foregroundFrom(const QList<quint32> &values);
    // The median relative luminance of the pixels; absent for none.
    static std::optional<double> medianLuminance(const QList<QRgb> &pixels);

    // What the X side found, as one answer.
    struct State {
        bool host = false;
        std::optional<QColor> foreground;
        std::optional<double> background;
    };

signals:
    void foregroundChanged();
    void hostChanged();
    void backgroundChanged();
    void settledChanged();

private:
    void publish(const State &state);

    QThread m_thread;
    QPointer<QObject> m_worker;
    std::optional<QColor> m_foreground;
    std::optional<double> m_background;
    bool m_host = false;
    bool m_settled = false;
};
