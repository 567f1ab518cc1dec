// The shared look file and the saved own looks: any bytes as either file.
#include "Velmora/look/LookChoice.h"
#include "Velmora/look/LookMine.h"
#include "Velmora/look/Palette.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    if (const auto choice = VLLookChoice::fromJson(bytes)) {
        // The look builds its palettes from whatever levels the file holds, however far out.
        for (const bool dark : { false, true })
            (void)VLPalette::make(VLRGB(0.45, 0.35, 0.9), VLRGB(0.2, 0.7, 0.8), dark, choice->glass, choice->tint,
                choice->contrast, false, std::nullopt, std::nullopt, false);
        const bool valid = choice->isValid();
        // A record that reads is written back unchanged whenever it holds finite numbers.
        if (const auto encoded = choice->encoded()) {
            const auto again = VLLookChoice::fromJson(*encoded);
            if (!again || again->isValid() != valid)
                std::abort();
        }
    }

    if (const auto looks = VLLookMine::decode(bytes)) {
        for (const VLMyLook &look : *looks)
            (void)VLLookMine::nameLength(look.name);
        if (const auto encoded = VLLookMine::encode(*looks)) {
            const auto again = VLLookMine::decode(*encoded);
            if (!again || again->size() != looks->size())
                std::abort();
        }
    }
    return 0;
}
