#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

// The suite's interface texts, looked up by key in the current language's table, and the
// process-wide interface language that the number and date texts follow too.
namespace VL {

// Language code → (key → text).
using Table = QHash<QString, QHash<QString, QString>>;

// The text for the key in the current language, else its Russian text, else the key itself.
// Russian is the fallback whatever the language, even for Indonesian.
QString t(const QString &key);

// "ru" when the first preferred language begins with "ru" or the user names none, else "en";
// fixed on first use. Setting any code also sets the permission texts' language to it.
QString language();
void setLanguage(const QString &code);

// The tables: "ru" and "en" with the same 91 keys, "id" with 8.
Table table();
void setTable(const Table &table);

// Merges texts into the tables: a new language gets a table, an existing key its new text.
void add(const Table &more);

// A number with at most `digits` fraction digits and grouped thousands, written the Russian
// way for "ru" and the American way otherwise, with ordinary spaces only.
QString num(double value, int digits);
// The same for a given language rather than the interface language: "ru" writes the Russian
// way, any other code the American way. For texts that keep a language of their own.
QString num(double value, int digits, const QString &language);

// "dd.MM.yyyy HH:mm" (time) or "dd.MM.yyyy" in the local time zone.
QString date(const QDateTime &when, bool time);

// Forget the language and tables so that the next use builds them again.
void resetForTesting();

} // namespace VL
