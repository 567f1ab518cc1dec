#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// One distributed notice: a name under the suite's identifier, an optional object text (for
// example the bundle identifier a notice is meant for) and optional user info.
struct Notice {
    QString name;
    std::optional<QString> object;
    QVariantMap userInfo;
};

// The distributed notification centre through which the suite's apps tell each other that a
// shared file changed. A notice goes to every observer in every process of the user's session,
// this process included; with no such channel, posting does nothing and observers hear nothing.
class Notifications : public QObject
{
    Q_OBJECT
public:
    ~Notifications() override = default;

    // The process-wide centre; tests replace it with a double.
    static Notifications &shared();
    static void setForTesting(Notifications *center); // nullptr restores the real one

    // Posts for immediate delivery.
    virtual void post(
        const QString &name, const std::optional<QString> &object = std::nullopt, const QVariantMap &userInfo = {})
        = 0;

    // Calls back on the context's thread for every notice of that name, and of that object when
    // one is given. Disconnect the result (or destroy the context) to stop.
    QMetaObject::Connection observe(const QString &name, const std::optional<QString> &object, const QObject *context,
        std::function<void(const Notice &)> callback);

signals:
    // Every notice this process hears, whatever its name.
    void received(const Notice &notice);

protected:
    Notifications() = default;
};
