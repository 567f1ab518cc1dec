#include "platform/GlobalHotKeys.h"
#include "platform/linux/X11GlobalHotKeys.h"

namespace {

GlobalHotKeys *&testing()
{
    static GlobalHotKeys *keys = nullptr;
    return keys;
}

} // namespace

GlobalHotKeys &GlobalHotKeys::shared()
{
    if (testing())
        return *testing();
    // Kept for the process: its grabs end with the display connection.
    static auto *keys = new X11GlobalHotKeys;
    return *keys;
}

void GlobalHotKeys::setForTesting(GlobalHotKeys *keys)
{
    testing() = keys;
}
