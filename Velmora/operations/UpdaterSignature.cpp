// The owner check of a downloaded app. The signature travels inside the bundle, as the platform's
// own code signature does: Contents/_CodeSignature/owner.sig, an Ed25519 signature over the list
// of every other file of the bundle with its SHA-256, so that a file added, removed or changed
// after signing fails the check. The key that must have made it is pinned when the suite is built.
#include "Velmora/operations/Updater.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMutex>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Relative to the bundle's root, in the same form as the paths walk builds. It has to name the
// file readSignature opens, or the signature would be part of the list it signs.
const QByteArray signaturePath = QByteArrayLiteral("Contents/_CodeSignature/owner.sig");
// The root is depth 0, so a folder at depth 64 is still listed but a folder inside it fails the
// walk. This bounds the recursion and the descriptors held open along it.
constexpr int maxDepth = 64;
constexpr qsizetype maxEntries = 100000;
constexpr qint64 maxSignature = 4096;

// An empty key means no override: ownerKey then uses the built-in one. The key is read and written
// only under the lock.
struct TestKey {
    QMutex lock;
    QByteArray key;
};

TestKey &testKey()
{
    static TestKey k;
    return k;
}

// Returns a copy made under the lock. fromHex skips characters that are not hex digits, so a
// malformed built-in key shows up as a wrong length, which signedByOwner checks.
QByteArray ownerKey()
{
    {
        QMutexLocker locker(&testKey().lock);
        if (!testKey().key.isEmpty())
            return testKey().key;
    }
    return QByteArray::fromHex(QByteArrayLiteral(VL_OWNER_KEY));
}

// O_NOFOLLOW refuses a link only in the last component of the name, so callers go down one folder
// at a time. The result is negative on failure; otherwise the caller owns the descriptor.
int openAt(int dir, const char *name, int flags)
{
    int fd;
    do {
        fd = ::openat(dir, name, flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Reads from the current position to the end and leaves the descriptor open. A read error gives no
// digest, so part of a file never passes for the whole.
std::optional<QByteArray> digestOf(int fd)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer, n));
    }
    return hash.result().toHex();
}

struct Entry {
    QByteArray path;
    QByteArray line;
};

// Lists the folder open at `dir` (which it closes) under `prefix`; false at anything that is
// not a folder, file or link, or that cannot be read.
bool walk(int dir, const QByteArray &prefix, int depth, QList<Entry> &entries)
{
    // On success the stream owns the descriptor and closedir releases it; only a failed fdopendir
    // leaves it to be closed here.
    DIR *stream = ::fdopendir(dir);
    if (!stream) {
        ::close(dir);
        return false;
    }
    const std::unique_ptr<DIR, int (*)(DIR *)> closer(stream, ::closedir);
    for (;;) {
        // readdir returns null both at the end and on an error. Only errno tells them apart, so it
        // is cleared before each call.
        errno = 0;
        const dirent *entry = ::readdir(stream);
        if (!entry)
            return errno == 0;
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        // A newline ends each line of the list, so a name holding one could make two different
        // bundles give the same text.
        if (name.contains('\n') || entries.size() >= maxEntries)
            return false;
        const QByteArray path = prefix + name;
        struct stat st;
        if (::fstatat(::dirfd(stream), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (S_ISDIR(st.st_mode)) {
            if (depth >= maxDepth)
                return false;
            const int sub = openAt(::dirfd(stream), entry->d_name, O_RDONLY | O_DIRECTORY);
            if (sub < 0 || !walk(sub, path + '/', depth + 1, entries))
                return false;
        } else if (S_ISLNK(st.st_mode)) {
            QByteArray target(PATH_MAX, '\0');
            // readlinkat adds no terminator and cuts a long target silently. A result that fills
            // the buffer may be cut, so it is refused.
            const ssize_t n = ::readlinkat(::dirfd(stream), entry->d_name, target.data(), target.size());
            if (n < 0 || n >= target.size())
                return false;
            target.truncate(n);
            // The link's target text is hashed, not what it points to. The leading "l" keeps a
            // link apart from a file whose contents equal that text, which gets "f".
            entries << Entry { path,
                "l " + QCryptographicHash::hash(target, QCryptographicHash::Sha256).toHex() + ' ' + path + '\n' };
        } else if (S_ISREG(st.st_mode)) {
            // Only a regular file is left out here; a link at this path is listed like any other.
            if (path == signaturePath)
                continue;
            // The entry may be replaced between fstatat and this open. O_NONBLOCK keeps a pipe
            // from stalling the open, and the fstat below checks the type of what was really
            // opened.
            const int fd = openAt(::dirfd(stream), entry->d_name, O_RDONLY | O_NONBLOCK);
            if (fd < 0)
                return false;
            struct stat opened;
            std::optional<QByteArray> digest;
            if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode))
                digest = digestOf(fd);
            ::close(fd);
            if (!digest)
                return false;
            entries << Entry { path, "f " + *digest + ' ' + path + '\n' };
        } else {
            return false;
        }
    }
}

std::optional<QByteArray> readSignature(const QString &appPath)
{
    // Each step opened from the one before without following links, so the signature read is
    // the bundle's own.
    int fd = openAt(AT_FDCWD, QFile::encodeName(appPath).constData(), O_RDONLY | O_DIRECTORY);
    for (const char *step : { "Contents", "_CodeSignature" }) {
        if (fd < 0)
            return std::nullopt;
        const int next = openAt(fd, step, O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    if (fd < 0)
        return std::nullopt;
    const int file = openAt(fd, "owner.sig", O_RDONLY | O_NONBLOCK);
    ::close(fd);
    if (file < 0)
        return std::nullopt;
    struct stat st;
    std::optional<QByteArray> bytes;
    if (::fstat(file, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxSignature) {
        QByteArray data(qsizetype(st.st_size), '\0');
        const ssize_t n = ::read(file, data.data(), size_t(data.size()));
        // A short read gives no signature. An empty file gives an empty one, which signedByOwner
        // refuses.
        if (n == ssize_t(data.size()))
            bytes = data;
    }
    ::close(file);
    return bytes;
}

} // namespace

namespace VLUpdater {

std::optional<QByteArray> ownerList(const QString &appPath)
{
    const int root = openAt(AT_FDCWD, QFile::encodeName(appPath).constData(), O_RDONLY | O_DIRECTORY);
    if (root < 0)
        return std::nullopt;
    QList<Entry> entries;
    if (!walk(root, {}, 0, entries))
        return std::nullopt;
    // readdir promises no order, so the byte order of the paths makes the text repeatable:
    // "Contents/Info.plist" comes before "Contents/MacOS/app". The signer must produce exactly
    // this text.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.path < b.path; });
    QByteArray list;
    for (const Entry &entry : entries)
        list += entry.line;
    return list;
}

bool signedByOwner(const QString &appPath)
{
    const QByteArray key = ownerKey();
    // A raw Ed25519 public key is 32 bytes, so the built-in text needs 64 hex digits.
    if (key.size() != 32)
        return false;
    const std::optional<QByteArray> signature = readSignature(appPath);
    if (!signature || signature->isEmpty())
        return false;
    const std::optional<QByteArray> list = ownerList(appPath);
    if (!list)
        return false;
    EVP_PKEY *pkey = EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(key.constData()), size_t(key.size()));
    if (!pkey)
        return false;
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    bool valid = false;
    // No digest is named because Ed25519 does its own hashing and takes the whole message in one
    // call. EVP_DigestVerify can also return a negative error, so only 1 counts as valid.
    if (context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, pkey) == 1) {
        valid = EVP_DigestVerify(context, reinterpret_cast<const unsigned char *>(signature->constData()),
                    size_t(signature->size()), reinterpret_cast<const unsigned char *>(list->constData()),
                    size_t(list->size()))
            == 1;
    }
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(pkey);
    return valid;
}

// An empty key brings the built-in one back.
void setOwnerKeyForTesting(const QByteArray &publicKey)
{
    QMutexLocker locker(&testKey().lock);
    testKey().key = publicKey;
}

} // namespace VLUpdater
