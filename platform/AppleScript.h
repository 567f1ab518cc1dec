#pragma once

#include <QString>

// Runs an AppleScript source (driving Finder and System Events). Where scripting is not
// available, a run reports an error, so callers take their own fallback.
class AppleScript
{
public:
    enum class Outcome {
        notCreated, // the source gave no script object
        succeeded,
        failed, // running it reported an error
    };

    virtual ~AppleScript() = default;

    // The process-wide service; tests replace it with a double.
    static AppleScript &shared();
    static void setForTesting(AppleScript *script); // nullptr restores the real one

    virtual Outcome run(const QString &source)
    {
        Q_UNUSED(source)
        return Outcome::failed;
    }
};
