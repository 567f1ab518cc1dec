/*
 * Each reading falls through descending cuts, so the first test that passes decides; color()
 * builds on tone() and words() on wordKey(). At −77 that gives level 1, a warn tone and
 * "signal.weak".
 */
#include "Velmora/ui/Signal.h"

#include "Velmora/core/Strings.h"
#include "Velmora/look/Tokens.h"

namespace VLSignal {

int level(int rssi)
{
    if (rssi >= -55)
        return 4;
    if (rssi >= -65)
        return 3;
    if (rssi >= -75)
        return 2;
    if (rssi >= -85)
        return 1;
    return 0;
}

Tone tone(int rssi)
{
    if (rssi >= -65)
        return Tone::Good;
    if (rssi >= -78)
        return Tone::Warn;
    return Tone::Bad;
}

VLLiveColor color(int rssi)
{
    const VLStatusColors &status = VLTokens::status();
    switch (tone(rssi)) {
    case Tone::Good:
        return status.good;
    case Tone::Warn:
        return status.warn;
    case Tone::Bad:
        return status.bad;
    }
    // Not reached for the three tones; it gives the function a result for a value outside the
    // enum.
    return status.bad;
}

QString wordKey(int rssi)
{
    if (rssi >= -55)
        return QStringLiteral("signal.excellent");
    if (rssi >= -65)
        return QStringLiteral("signal.good");
    if (rssi >= -75)
        return QStringLiteral("signal.fair");
    return QStringLiteral("signal.weak");
}

QString words(int rssi)
{
    return VL::t(wordKey(rssi));
}

} // namespace VLSignal
