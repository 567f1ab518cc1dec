// Linux has no AppleScript: every run reports an error, so callers take their own fallback.
#include "platform/AppleScript.h"

namespace {

class NoAppleScript final : public AppleScript
{
};

AppleScript *&testing()
{
    static AppleScript *script = nullptr;
    return script;
}

} // namespace

AppleScript &AppleScript::shared()
{
    if (testing())
        return *testing();
    static auto *script = new NoAppleScript;
    return *script;
}

void AppleScript::setForTesting(AppleScript *script)
{
    testing() = script;
}
