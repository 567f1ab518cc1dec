#pragma once

#include <QByteArray>
#include <QCborValue>
#include <QJsonValue>
#include <QString>

#include <optional>

// How every file of the hub is written, shared by the menu-bar records and the suite core.
//
// JSON takes one form everywhere: two-space indentation, "key" : value, object keys in sorted
// order, "/" left unescaped, no trailing newline. Files are owner-only from their first byte:
// the bytes go to a temporary file created with mode 0600 beside the target, which is then
// renamed over it, so readers in other processes see the old or the new file, never a part.
namespace VLHubWriter {

// The hub's JSON text of a value; absent when it holds something JSON cannot carry (NaN, an
// infinity, bytes, a key that is not a text). Integers are written as integers and reals
// always with a fraction or an exponent ("3.0"), so that a reader can tell them apart again.
// A QJsonValue keeps no such difference (3.0 in it is the integer 3); a caller that must keep a
// whole real a real passes a QCborValue.
std::optional<QByteArray> prettyJSON(const QCborValue &value);
std::optional<QByteArray> prettyJSON(const QJsonValue &value);

// Creates the folder and every missing folder above it with mode 0700; folders that already
// exist keep their permissions. Gives the error text, or nothing on success.
std::optional<QString> makeFolders(const QString &folder);

// Writes the bytes to the path through an owner-only temporary file and a rename. Gives the
// error text, or nothing on success; on failure the previous file is left as it was. Temporary
// files of the same path that a killed writer left behind, a minute old or more, are removed.
std::optional<QString> writeAtomically(const QString &path, const QByteArray &data);

// A file written piece by piece, for contents too large to gather in memory first, and put in
// place the same way: nothing shows at the path until commit, which gives the error text of the
// first step that failed, or nothing on success. Dropped without a commit, the temporary goes.
class AtomicFile
{
public:
    explicit AtomicFile(QString path);
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // False once any step has failed; later writes then do nothing.
    bool write(const char *bytes, qsizetype size);
    bool write(const QByteArray &bytes) { return write(bytes.constData(), bytes.size()); }
    std::optional<QString> commit();

private:
    QString m_path;
    QByteArray m_temporary;
    int m_fd = -1;
    bool m_created = false;
    bool m_committed = false;
    std::optional<QString> m_error;
};

// Sets the file's mode to 0600; false when that fails.
bool makeOwnerOnly(const QString &path);

// The folder part of a path (the path without its last component).
QString folderOf(const QString &path);

} // namespace VLHubWriter
