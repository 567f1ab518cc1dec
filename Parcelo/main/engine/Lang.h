#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The app's text language: every text of the app has a Russian and an English form.
namespace L {

// Russian when the first preferred language starts with "ru"; English otherwise, an empty
// list included. Computed once, on first use, from any thread; constant afterwards.
bool ru();

// The rule itself, for a given list of preferred languages.
bool ruFor(const QStringList &preferredLanguages);

// Picks the Russian or the English form by ru().
inline QString t(const QString &russian, const QString &english)
{
    return ru() ? russian : english;
}

// Tests fix the language; nullopt returns to the computed value.
void setForTesting(std::optional<bool> russian);

} // namespace L
