#pragma once

#include <QHash>
#include <QString>

// The health views' own texts in Russian and English, apart from the suite's general table, and
// the number texts that go with them. The language is a text of its own: a code the table lacks
// ("id") takes the Russian texts, while its numbers are written the American way.
namespace VLStatStrings {

using Table = QHash<QString, QHash<QString, QString>>; // language → (key → text)

// "ru" when the first preferred language begins with "ru" or the user names none, else "en";
// worked out on first use, then changed only by setLanguage.
QString language();
void setLanguage(const QString &code);
void resetLanguageForTesting(); // the next use works the language out again

// "ru" and "en", each with the same 42 keys; built once.
const Table &table();

// The text in the current language, else the Russian text, else the key itself.
QString t(const QString &key);

// At most `digits` fraction digits and grouped thousands, for ru_RU when the language is "ru",
// else en_US; ordinary spaces only.
QString num(double value, int digits);

} // namespace VLStatStrings
