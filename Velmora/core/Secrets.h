#pragma once

#include <QString>
#include <QStringList>

// Tells whether a text holds something shaped like a credential: a well-known service's key or
// token, a private-key block, a key of the suite's own format, or a password-like assignment.
// It only recognises shapes; the text is never kept, printed or sent anywhere.
namespace VLHub {

// The prefix of the suite's own keys, version 1; every suite key starts with it.
inline constexpr char16_t suiteKeyPrefix[] = u"orlin-v1.";

// The nine forms, in the order they are tried. Every form but the last is case-sensitive; the
// last (an assignment to a password, secret, token or API key) ignores case.
QStringList secretPatterns();

// True when at least one of the forms occurs anywhere in the text. Safe from any thread.
bool looksSecret(const QString &text);

} // namespace VLHub
