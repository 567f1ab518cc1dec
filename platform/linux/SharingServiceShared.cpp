#include "platform/SharingService.h"

std::unique_ptr<SharingService> makeLinuxSharingService();

namespace {

SharingService::Factory &factory()
{
    static SharingService::Factory f;
    return f;
}

} // namespace

std::unique_ptr<SharingService> SharingService::airDrop()
{
    return factory() ? factory()() : makeLinuxSharingService();
}

void SharingService::setFactoryForTesting(Factory f)
{
    factory() = std::move(f);
}
