#pragma once

#include <QByteArrayView>

// Reads of a file's first bytes stop at a byte limit, which may fall inside a character.
namespace VLUtf8 {

// How many bytes at the end begin a UTF-8 character that the end cuts short (0 to 3): a lead
// byte and the continuation bytes after it, fewer than the character needs, that could still
// grow into a valid character. Bytes that are wrong already count as no cut: they are no text.
qsizetype cutCharacter(QByteArrayView bytes);

} // namespace VLUtf8
