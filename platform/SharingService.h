#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// The system's AirDrop sharing service. Each send gets a service object of its own, which
// reports its outcome once: shared, or failed with an error (code, domain, description). The
// reports may arrive on any thread.
class SharingService : public QObject
{
    Q_OBJECT
public:
    ~SharingService() override = default;

    // The error the system reports when the user cancels in its AirDrop window.
    static constexpr int cancelledCode = 3072;
    static QString cocoaErrorDomain() { return QStringLiteral("NSCocoaErrorDomain"); }

    virtual bool canPerform(const QList<QUrl> &items) const = 0;
    virtual void perform(const QList<QUrl> &items) = 0;

    // Gives a new AirDrop service, or nullptr when the system has none. Tests install their own.
    using Factory = std::function<std::unique_ptr<SharingService>()>;
    static std::unique_ptr<SharingService> airDrop();
    static void setFactoryForTesting(Factory factory); // empty: the real one

signals:
    void didShare(const QList<QUrl> &items);
    void didFail(const QList<QUrl> &items, int code, const QString &domain, const QString &description);

protected:
    SharingService() = default;
};
