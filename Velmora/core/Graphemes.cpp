#include "Velmora/core/Graphemes.h"

#include <unicode/ubrk.h>

#include <memory>

namespace {

// ICU's character breaks follow the extended grapheme clusters of current Unicode, so an emoji
// joined with zero-width joiners is one character; Qt's own boundary finder splits those.
struct Breaks {
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> iterator { nullptr, &ubrk_close };

    explicit Breaks(const QString &text)
    {
        UErrorCode status = U_ZERO_ERROR;
        iterator.reset(ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar *>(text.utf16()),
            static_cast<int32_t>(text.size()), &status));
        if (U_FAILURE(status))
            iterator.reset();
    }

    // The end of the next character, or -1 past the last one. Without an iterator (ICU could
    // not open one) each UTF-16 unit counts alone, which never loses text.
    qsizetype next(const QString &text, qsizetype from) const
    {
        if (iterator) {
            const int32_t end = ubrk_next(iterator.get());
            return end == UBRK_DONE ? -1 : end;
        }
        return from < text.size() ? from + 1 : -1;
    }
};

} // namespace

namespace VLGraphemes {

QStringList split(const QString &text)
{
    QStringList out;
    const Breaks breaks(text);
    qsizetype start = 0;
    for (qsizetype end = breaks.next(text, 0); end != -1; end = breaks.next(text, end)) {
        out << text.mid(start, end - start);
        start = end;
    }
    return out;
}

qsizetype count(const QString &text)
{
    const Breaks breaks(text);
    qsizetype n = 0;
    for (qsizetype end = breaks.next(text, 0); end != -1; end = breaks.next(text, end))
        ++n;
    return n;
}

QString cut(const QString &text, qsizetype limit)
{
    const Breaks breaks(text);
    qsizetype end = 0;
    for (qsizetype n = 0; n < limit; ++n) {
        const qsizetype next = breaks.next(text, end);
        if (next == -1)
            break;
        end = next;
    }
    return text.left(end);
}

} // namespace VLGraphemes
