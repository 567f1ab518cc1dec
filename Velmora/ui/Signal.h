#pragma once

#include "Velmora/look/PaletteBox.h"

#include <QString>

// Received signal strength (RSSI, whole dBm; higher, less negative, is stronger) as a level of
// bars, a status tone and a word. The three use different cuts: the level and the word step at
// −55, −65 and −75 (the level also at −85), while the tone turns from good to warn below −65 and
// to bad below −78.
namespace VLSignal {

enum class Tone { Good, Warn, Bad };

// 4 from −55 up, 3 from −65, 2 from −75, 1 from −85, else 0.
int level(int rssi);

// Good from −65 up, warn from −78, else bad.
Tone tone(int rssi);

// The status colour of the tone: `VLTokens::status()` good, warn or bad.
VLLiveColor color(int rssi);

// The text key of the word: "signal.excellent", "signal.good", "signal.fair" or "signal.weak".
QString wordKey(int rssi);

// The word in the interface language.
QString words(int rssi);

} // namespace VLSignal
