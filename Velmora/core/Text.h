#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// A text in the suite's three languages: Russian, English and Indonesian. Module titles,
// setting labels and notes, and the labels of choices are written this way.
struct VLText {
    QString ru;
    QString en;
    QString id;

    VLText() = default;
    VLText(QString ru, QString en, QString id);

    // Russian for "ru", Indonesian for "id", English for every other code (the empty one too).
    QString text(const QString &language) const;
    // The keys among "ru", "en" and "id", in this order, whose text is blank: nothing but spaces,
    // tabs and other space separators. A line break is not blank.
    QStringList missing() const;

    // All three keys are written, and all three must be texts when read.
    QJsonObject toJson() const;
    static std::optional<VLText> fromJson(const QJsonValue &value);

    friend bool operator==(const VLText &a, const VLText &b);
};

size_t qHash(const VLText &text, size_t seed = 0);

namespace VLTexts {

// Whether two texts are the same text: canonically equivalent spellings ("é" as one code point
// or as "e" with a combining accent) count as equal, as they do for the user.
bool same(const QString &a, const QString &b);
// A hash that agrees with same().
size_t hash(const QString &text, size_t seed = 0);

} // namespace VLTexts
