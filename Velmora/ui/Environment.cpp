/*
 * Passes settings down the widget tree as dynamic properties: setters store a value on a host and
 * announce it, and readers climb from a widget to the nearest one that holds it. No value is
 * cached, so a lookup also holds after reparenting. vlFollowLook ties a widget to both sources of
 * change, the shared look and these announcements, and answers either with restyle, new geometry
 * and a repaint.
 */
#include "Velmora/ui/Environment.h"

#include <QApplication>
#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace VLEnvironment {

namespace {

constexpr const char *snapshotKey = "vlSnapshot";
constexpr const char *wallKey = "vlSnapshotWall";
constexpr const char *schemeKey = "vlColorScheme";

// The nearest widget from `widget` up whose property `key` is set; an invalid variant if none.
QVariant lookUp(const QWidget *widget, const char *key)
{
    // False, an empty string and -1 are valid variants too, so they end the climb and hide a value
    // set higher up.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(key);
        if (v.isValid())
            return v;
    }
    return {};
}

void announce(QWidget *host)
{
    QList<QWidget *> tree { host };
    tree += host->findChildren<QWidget *>();
    for (QWidget *w : std::as_const(tree)) {
        // sendEvent delivers at once, so the setters store the property first and handlers already
        // read the new value.
        QEvent event(changeEvent());
        QCoreApplication::sendEvent(w, &event);
        w->update();
    }
}

} // namespace

void setSnapshot(QWidget *host, bool on)
{
    host->setProperty(snapshotKey, on);
    announce(host);
}

void setSnapshotWall(QWidget *host, const QString &wall)
{
    host->setProperty(wallKey, wall);
    announce(host);
}

void setColorScheme(QWidget *host, std::optional<ColorScheme> scheme)
{
    // An absent scheme set by a host hides any scheme set further up: the view follows the app.
    host->setProperty(schemeKey, scheme ? QVariant(int(*scheme)) : QVariant(-1));
    announce(host);
}

bool snapshot(const QWidget *widget)
{
    return lookUp(widget, snapshotKey).toBool();
}

QString snapshotWall(const QWidget *widget)
{
    return lookUp(widget, wallKey).toString();
}

std::optional<ColorScheme> colorScheme(const QWidget *widget)
{
    const QVariant v = lookUp(widget, schemeKey);
    if (!v.isValid() || v.toInt() < 0)
        return std::nullopt;
    return ColorScheme(v.toInt());
}

bool systemDark()
{
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness() < 128;
}

bool isDark(const QWidget *widget)
{
    std::optional<ColorScheme> scheme = colorScheme(widget);
    if (!scheme)
        scheme = Look::shared().colorScheme();
    if (!scheme)
        return systemDark();
    return *scheme == ColorScheme::Dark;
}

QEvent::Type changeEvent()
{
    // Each registration returns a new number; the static keeps one for the whole process, so that
    // senders and filters compare the same type.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

} // namespace VLEnvironment

namespace {

// Sends look changes and environment announcements of one widget to its restyle function.
class LookFollower final : public QObject
{
public:
    LookFollower(QWidget *widget, std::function<void()> restyle)
        : QObject(widget)
        , m_widget(widget)
        , m_restyle(std::move(restyle))
    {
        connect(&Look::shared(), &Look::changed, this, &LookFollower::refresh);
        widget->installEventFilter(this);
    }

    void refresh()
    {
        // Runs before updateGeometry, so the layout measures with the new font and margins; empty
        // when the caller has nothing to restyle.
        if (m_restyle)
            m_restyle();
        m_widget->updateGeometry();
        m_widget->update();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A new parent can mean other inherited values, so it counts as a change.
        if (watched == m_widget
            && (event->type() == VLEnvironment::changeEvent() || event->type() == QEvent::ParentChange))
            refresh();
        return false;
    }

private:
    QWidget *m_widget;
    std::function<void()> m_restyle;
};

} // namespace

void vlFollowLook(QWidget *widget, std::function<void()> restyle)
{
    // The widget owns the follower. A second call adds another, and both restyle functions then
    // run on each change.
    auto *follower = new LookFollower(widget, std::move(restyle));
    follower->refresh();
}
