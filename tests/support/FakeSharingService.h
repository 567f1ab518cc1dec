#pragma once

#include "platform/SharingService.h"

#include <QList>
#include <QPointer>

// A scripted AirDrop service. Every send gets a new fake; the test keeps them in `made` and
// reports success, cancellation or failure whenever it likes, from any thread.
class FakeSharingService final : public SharingService
{
    Q_OBJECT
public:
    bool able = true;
    QList<QUrl> performed;

    bool canPerform(const QList<QUrl> &items) const override { return able && !items.isEmpty(); }
    void perform(const QList<QUrl> &items) override { performed = items; }

    void succeed() { emit didShare(performed); }
    void cancel() { emit didFail(performed, cancelledCode, cocoaErrorDomain(), QStringLiteral("Cancelled")); }
    void fail(const QString &description) { emit didFail(performed, 1, QStringLiteral("SHErrorDomain"), description); }
};

// Installs a factory for the fakes for the life of the fixture.
class FakeSharing
{
public:
    explicit FakeSharing(bool available = true, bool able = true)
    {
        SharingService::setFactoryForTesting([this, available, able]() -> std::unique_ptr<SharingService> {
            if (!available)
                return nullptr;
            auto fake = std::make_unique<FakeSharingService>();
            fake->able = able;
            made << fake.get();
            return fake;
        });
    }
    ~FakeSharing() { SharingService::setFactoryForTesting({}); }

    QList<QPointer<FakeSharingService>> made;
};
