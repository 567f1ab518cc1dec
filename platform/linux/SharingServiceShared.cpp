/*
 * Hands out a sharing service from one of two replaceable factories held in function-local
 * statics: the testing one wins when set, then the installed one, and with neither the result is
 * null.
 */
#include "platform/SharingService.h"

namespace {

SharingService::Factory &installed()
{
    static SharingService::Factory f;
    return f;
}

SharingService::Factory &testing()
{
    static SharingService::Factory f;
    return f;
}

} // namespace

std::unique_ptr<SharingService> SharingService::airDrop()
{
    if (testing())
        return testing()();
    return installed() ? installed()() : nullptr;
}

void SharingService::setFactory(Factory f)
{
    installed() = std::move(f);
}

void SharingService::setFactoryForTesting(Factory f)
{
    testing() = std::move(f);
}
