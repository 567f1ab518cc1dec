#pragma once

#include <QString>
#include <QStringList>

// Texts measured and cut as the user sees them: one character is a letter with its marks, an
// emoji sequence or a CR LF pair, never a half of one.
namespace VLGraphemes {

// Every user-perceived character of the text, in order.
QStringList split(const QString &text);
// How many user-perceived characters the text has.
qsizetype count(const QString &text);
// The text's first `limit` user-perceived characters (all of it when it has no more; none for a
// limit of zero or below).
QString cut(const QString &text, qsizetype limit);

} // namespace VLGraphemes
