/*
 * Holds one process-wide Bundle that setMain overwrites in place, so references from main() stay
 * valid.
 */
#include "platform/Bundle.h"

namespace {

Bundle &mainBundle()
{
    static Bundle bundle;
    return bundle;
}

} // namespace

const Bundle &Bundle::main()
{
    return mainBundle();
}

void Bundle::setMain(Bundle bundle)
{
    mainBundle() = std::move(bundle);
}
