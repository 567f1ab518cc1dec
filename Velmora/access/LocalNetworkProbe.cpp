#include "Velmora/access/LocalNetworkProbe.h"

#include "Velmora/access/AccessQueue.h"
#include "Velmora/access/Once.h"
#include "platform/Bundle.h"
#include "platform/PermissionBackend.h"

#include <QStringList>
#include <QVariant>

#include <cmath>
#include <memory>

namespace {

const QString fallbackType = QStringLiteral("_vl-velmora._tcp");

// The service discovery error the system gives a browse refused by policy.
constexpr int policyDenied = -65570;

// One run's once-guard, browser and completion; alive until its time-out has fired.
struct Context {
    VLOnce once;
    std::unique_ptr<ServiceBrowser> browser;
    std::function<void(VLAccessState)> completion;

    void finish(VLAccessState state)
    {
        if (!once.pass())
            return;
        if (browser)
            browser->cancel();
        completion(state);
    }
};

int milliseconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    return seconds >= 24 * 3600 ? 24 * 3600 * 1000 : int(std::ceil(seconds * 1000));
}

} // namespace

namespace VLLocalNetworkProbe {

QString serviceType()
{
    const QVariant services = Bundle::main().info.value(QStringLiteral("NSBonjourServices"));
    if (services.metaType().id() == QMetaType::QStringList) {
        const QStringList list = services.toStringList();
        if (!list.isEmpty())
            return list.first();
    } else if (services.metaType().id() == QMetaType::QVariantList) {
        const QVariantList list = services.toList();
        if (!list.isEmpty() && list.first().metaType().id() == QMetaType::QString) {
            bool allTexts = true;
            for (const QVariant &entry : list)
                allTexts = allTexts && entry.metaType().id() == QMetaType::QString;
            if (allTexts)
                return list.first().toString();
        }
    }
    return fallbackType;
}

void run(double timeout, std::function<void(VLAccessState)> completion)
{
    auto context = std::make_shared<Context>();
    context->completion = std::move(completion);
    const QString type = serviceType();
    const std::weak_ptr<Context> weak = context;

    VLAccessQueue::async([context, type, weak] {
        context->browser = PermissionBackend::shared().browser(type);
        if (!context->browser)
            return;
        context->browser->onState = [weak](ServiceBrowser::State state, int error) {
            if ((state == ServiceBrowser::State::failed || state == ServiceBrowser::State::waiting)
                && error == policyDenied) {
                if (auto alive = weak.lock())
                    alive->finish(VLAccessState::denied);
            }
        };
        context->browser->onResults = [weak](int count) {
            if (count <= 0)
                return;
            if (auto alive = weak.lock())
                alive->finish(VLAccessState::granted);
        };
        if (!context->once.done())
            context->browser->start();
    });
    // The time-out holds the context: a browser that never reports still ends the run, and the
    // browser goes away on the thread it lives on.
    VLAccessQueue::after(milliseconds(timeout), [context] {
        context->finish(VLAccessState::unknown);
        context->browser.reset();
    });
}

} // namespace VLLocalNetworkProbe
