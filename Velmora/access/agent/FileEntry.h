#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <exception>
#include <optional>

// One item of the file system as the file routines and the file agent see it.
struct VLFileEntry {
    QString path; // as asked for or built by the lister: not resolved, not cleaned
    QString name; // the last component of the path
    bool isDir = false; // a link that leads to a folder counts as a folder
    qint64 size = 0;
    double mtime = 0; // seconds since 1970 UTC, with fraction

    // The extension of `name`, lower-cased; empty when the name has no dot.
    QString ext() const;
    QDateTime date() const;
    // A folder with one of the bundle extensions: listed, never entered.
    bool isBundle() const;

    // The wire form the agent sends: "dir" for the folder flag.
    QJsonObject json() const;
    // Lenient: only a string "path" is required.
    static std::optional<VLFileEntry> fromJson(const QJsonObject &object);

    // The record form: "isDir" for the folder flag; every key is required with its type.
    QJsonObject encoded() const;
    static std::optional<VLFileEntry> decoded(const QJsonObject &object);

    bool operator==(const VLFileEntry &other) const = default;
};

size_t qHash(const VLFileEntry &entry, size_t seed = 0);

// The one error of every file routine, with the text the suite shows the user.
class VLFilesError : public std::exception
{
public:
    enum class Kind { denied, agent, io, needsAgent, noFullDisk };

    static VLFilesError denied(const QString &text) { return VLFilesError(Kind::denied, text); }
    static VLFilesError agent(const QString &text) { return VLFilesError(Kind::agent, text); }
    static VLFilesError io(const QString &text) { return VLFilesError(Kind::io, text); }
    static VLFilesError needsAgent() { return VLFilesError(Kind::needsAgent, {}); }
    static VLFilesError noFullDisk() { return VLFilesError(Kind::noFullDisk, {}); }

    Kind kind() const { return m_kind; }
    // The carried text; empty for the two cases that carry none.
    QString text() const { return m_text; }
    QString errorDescription() const;
    const char *what() const noexcept override { return m_what.constData(); }

    bool operator==(const VLFilesError &other) const { return m_kind == other.m_kind && m_text == other.m_text; }

private:
    VLFilesError(Kind kind, const QString &text);

    Kind m_kind;
    QString m_text;
    QByteArray m_what;
};

// A failure of the system's own file calls, passed on unchanged: its errno and a text for people.
class VLSystemFileError : public std::exception
{
public:
    VLSystemFileError(int code, const QString &path);

    int code() const { return m_code; }
    QString description() const { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    int m_code;
    QString m_description;
    QByteArray m_what;
};

// The facade's constants that the entry, the local operations and the agent share.
namespace VLFiles {

inline constexpr int maxWalkDepth = 8;
inline constexpr int maxNewestDepth = 4;
// The most entries one walk gathers: far more than a real folder tree down to the deepest walk
// holds, and a bound on what links, which can multiply a tree with every level, may cost.
inline constexpr int maxWalkEntries = 100000;

const QSet<QString> &bundleExts();
const QSet<QString> &defaultSkip();
QString hint();
QString hintFullDisk();

} // namespace VLFiles
