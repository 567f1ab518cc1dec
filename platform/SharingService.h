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

    // Gives a new AirDrop service, or nullptr when the system has none. The program puts the
    // real one in place at start-up (its window needs widgets, which this library does not
    // link); without it there is none. Tests install their own over it.
    using Factory = std::function<std::unique_ptr<SharingService>()>;
    static std::unique_ptr<SharingService> airDrop();
    static void setFactory(Factory factory);
    static void setFactoryForTesting(Factory factory); // empty: the one set at start-up

signals:
    void didShare(const QList<QUrl> &items);
    void didFail(const QList<QUrl> &items, int code, const QString &domain, const QString &description);

protected:
    SharingService() = default;
};
