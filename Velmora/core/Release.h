#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// The release manifest the update server publishes as "latest.json": the release as a whole and
// one entry per downloadable app.
struct VLRelease {
    struct File {
        QString id; // the catalogue id of the module this file updates
        QString app; // the app bundle's name without ".app"
        QString version; // compared with the installed app's short version
        qint64 build = 0; // breaks a tie between equal versions
        QString zip; // the archive's file name on the server
        QString sha256; // the archive's digest, 64 lowercase hexadecimal digits
        qint64 size = 0; // the archive's size in bytes
        bool open = false; // carried for the updater

        QJsonObject toJson() const;
        // Every key is required with its type.
        static std::optional<File> fromJson(const QJsonValue &value);

        friend bool operator==(const File &, const File &) = default;
    };

    qint64 format = 0;
    QString version;
    QString built;
    QList<File> files;

    QJsonObject toJson() const;
    // Strict: a missing key or a value of the wrong type, here or in any file, fails the whole
    // manifest.
    static std::optional<VLRelease> fromJson(const QJsonValue &value);

    friend bool operator==(const VLRelease &, const VLRelease &) = default;
};

// Which of two app versions is newer: dotted numbers compared position by position once build
// suffixes are removed, missing positions counting as 0; the build number breaks a tie.
namespace VLVersionOrder {

struct Version {
    QString version;
    qint64 build = 0;
};

// "1.4.2 (87)" and "1.4.2+87" give 1, 4, 2; empty pieces are dropped and a piece that is no
// decimal integer counts as 0.
QList<qint64> parts(const QString &version);

bool newer(const Version &a, const Version &than);

} // namespace VLVersionOrder
