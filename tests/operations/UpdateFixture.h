/*
 * Builds on disk what an updater test needs: app bundles, their owner signature, zip archives and
 * the latest.json manifest. A usual run goes makeApp, Key::signApp, zip, sha256, then entry and
 * publish, because the signature lies inside the bundle and must be there before packing, and the
 * digest can be taken only from the finished archive. The functions share no state; paths and
 * values pass from one to the next through the caller.
 */
#pragma once

#include "Velmora/core/Run.h"
#include "Velmora/operations/Updater.h"
#include "platform/ToolTable.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/evp.h>

// Apps, signatures, archives and manifests as the update server would publish them.
namespace UpdateFixture {

// Creates missing parent folders and replaces an existing file. False means the file could not be
// opened or took fewer bytes than given; a folder that could not be made shows up as the failed
// open.
inline bool write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// folder/name.app with an Info.plist (no version keys when version is empty, no identifier when
// identifier is empty) and a program.
inline QString makeApp(const QString &folder, const QString &name, const QString &version, const QString &build = {},
    const QString &exe = QStringLiteral("prog"), const QString &identifier = {})
{
    const QString app = folder + QLatin1Char('/') + name + QStringLiteral(".app");
    // The texts go into the XML unescaped, so callers must not pass characters such as & or < in
    // them.
    QByteArray keys = "<key>CFBundleExecutable</key><string>" + exe.toUtf8() + "</string>";
    if (!identifier.isEmpty())
        keys += "<key>CFBundleIdentifier</key><string>" + identifier.toUtf8() + "</string>";
    if (!version.isEmpty())
        keys += "<key>CFBundleShortVersionString</key><string>" + version.toUtf8() + "</string>";
    if (!build.isEmpty())
        keys += "<key>CFBundleVersion</key><string>" + build.toUtf8() + "</string>";
    write(app + QStringLiteral("/Contents/Info.plist"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + keys + "</dict></plist>\n");
    write(app + QStringLiteral("/Contents/MacOS/") + exe, "#!/bin/sh\nexit 0\n");
    return app;
}

// An Ed25519 key pair made for one test.
class Key
{
public:
    // The two null pointers select OpenSSL's default library context and properties. The object
    // owns the key and frees it in the destructor, which is why copying is deleted: two copies
    // would free it twice.
    Key() { m_key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"); }
    ~Key() { EVP_PKEY_free(m_key); }
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;

    QByteArray publicKey() const
    {
        // A raw Ed25519 public key is 32 bytes; size tells OpenSSL the room there is and comes
        // back as the length written.
        QByteArray raw(32, '\0');
        size_t size = size_t(raw.size());
        EVP_PKEY_get_raw_public_key(m_key, reinterpret_cast<unsigned char *>(raw.data()), &size);
        return raw;
    }

    QByteArray sign(const QByteArray &message) const
    {
        QByteArray signature(64, '\0');
        size_t size = size_t(signature.size());
        EVP_MD_CTX *context = EVP_MD_CTX_new();
        // The digest stays null because Ed25519 does its own hashing, and it signs in a single
        // call, so there is no update step between this and EVP_DigestSign.
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key);
        EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &size,
            reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()));
        EVP_MD_CTX_free(context);
        return signature.left(qsizetype(size));
    }

    // Signs the bundle as the owner does: the signature of its file list, in the bundle.
    bool signApp(const QString &app) const
    {
        // Without a file list nothing is written and the result is false. Change the bundle's
        // files before this call, not after it, since the signature covers the list as it is now.
        const std::optional<QByteArray> list = VLUpdater::ownerList(app);
        return list && write(app + QStringLiteral("/Contents/_CodeSignature/owner.sig"), sign(*list));
    }

private:
    EVP_PKEY *m_key = nullptr;
};

// Packs the bundle into a zip with the bundle's own name on top, as releases are packed.
inline bool zip(const QString &app, const QString &zipPath)
{
    // Only exit code 0 counts as packed. --keepParent is what puts name.app, and not just its
    // contents, at the top of the archive.
    return VLRun::run(ToolTable::path(QStringLiteral("/usr/bin/ditto")),
               { QStringLiteral("-c"), QStringLiteral("-k"), QStringLiteral("--sequesterRsrc"),
                   QStringLiteral("--keepParent"), app, zipPath },
               std::nullopt, 60)
               .code
        == 0;
}

inline QString sha256(const QString &path)
{
    // The whole file is read into memory. The result is 64 lowercase hex digits, or an empty
    // string when the file cannot be opened.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
}

inline VLRelease::File entry(const QString &id, const QString &app, const QString &version, qint64 build,
    const QString &zipName = {}, const QString &digest = {})
{
    // Filled by position, so the order must follow the fields of VLRelease::File; the last two are
    // fixed at 0 and false.
    return { id, app, version, build, zipName, digest, 0, false };
}

inline bool publish(const QString &folder, const QList<VLRelease::File> &files)
{
    // Everything but the list of files is constant, so two manifests differ only in their entries.
    // An earlier latest.json in the folder is replaced.
    VLRelease release { 1, QStringLiteral("1.0"), QStringLiteral("2026-01-01"), files };
    return write(folder + QStringLiteral("/latest.json"), QJsonDocument(release.toJson()).toJson());
}

} // namespace UpdateFixture
