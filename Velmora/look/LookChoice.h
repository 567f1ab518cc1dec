#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// One complete look in its stored form: the body of the shared look file and of a saved own look.
// The field names are the JSON keys. The optional fields stay absent when the file leaves them
// out; what an absent field means (a font of "system", a veil of 0.5, …) is the live look's
// business, never filled in here, so that comparing a read record with a new one sees no
// difference that is not there.
struct VLLookChoice {
    QString style;
    double hue = 0;
    double glass = 0;
    double tint = 0;
    QString theme;
    double text = 1;
    double contrast = 0;
    double radius = 1;
    double density = 1;
    std::optional<QString> accent;
    std::optional<QString> bg;
    std::optional<QString> ink;
    std::optional<QString> image;
    std::optional<QString> font;
    std::optional<QString> working;
    std::optional<double> blur;
    std::optional<double> veil;

    VLLookChoice() = default;
    VLLookChoice(QString style, double hue, double glass, double tint, QString theme, double text, double contrast,
        double radius, double density, std::optional<QString> accent = {}, std::optional<QString> bg = {},
        std::optional<QString> ink = {}, std::optional<QString> image = {}, std::optional<QString> font = {},
        std::optional<QString> working = {}, std::optional<double> blur = {}, std::optional<double> veil = {});

    // Every field within its valid values; a NaN or an infinity is never in range.
    bool isValid() const;

    // Texts equal; numbers within 0.001 of each other; an absent blur or veil counts as 0.
    friend bool operator==(const VLLookChoice &a, const VLLookChoice &b);

    // Absent when a required key is missing, or any known key holds a value of the wrong JSON
    // type. A null under an optional key reads as absent; keys of other names are ignored.
    static std::optional<VLLookChoice> fromJson(const QJsonObject &object);
    static std::optional<VLLookChoice> fromJson(const QByteArray &bytes);

    // The nine required keys always, an optional key only when present. Absent when a number is
    // not finite (JSON has no way to write it).
    std::optional<QJsonObject> toJson() const;
    std::optional<QByteArray> encoded() const; // compact JSON

    // "#" and six characters that a base-16 parse of a signed 64-bit integer accepts.
    static bool isColourText(const QString &text);
};
