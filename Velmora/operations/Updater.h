#pragma once

#include "Velmora/core/Release.h"
#include "Velmora/core/VelmoraSettings.h"
#include "Velmora/core/VelmoraSystem.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The suite's own updater: reads the release manifest from the update source, finds which suite
// apps are installed at which versions, plans which to bring up to date, and installs each with
// checksum and owner-signature checks, setting the previous copy aside and putting it back when
// the new one fails. Every call is synchronous and blocks its caller (downloads, archive tools,
// restarts): never call it on the main thread. Nothing is logged.
namespace VLUpdater {

// The code-signing team of the suite's owner, a build setting.
QString team();

// The update source: ORLIN_GET as it stands when the environment holds it (also when empty),
// else "https://" and the server's host set at build time; empty when the build names no host.
// A base that starts with "file://" is a local folder.
QString base();
void setBase(const QString &base);

// The file with the server's access keys: the home's ".config/orlin-get/.env.local".
QString accessFile();
void setAccessFile(const QString &path);

// Where suite apps live: the home's Applications, then "/Applications". New apps go to the first.
QStringList appDirs();

struct Installed {
    QString path; // the bundle, ending in ".app"
    QString version; // the bundle's short version, "0" when it has none
    qint64 build = 0; // the bundle's build number, 0 when it has none

    friend bool operator==(const Installed &, const Installed &) = default;
};

// The text curl reads with "-K -": the address and output between escaped double quotes, and the
// access headers only for an https address when the access file holds both keys. Where the
// headers go, curl follows no redirect: fetch follows them itself, so that the keys never reach
// another host. The keys go nowhere else than into this text, which travels on curl's input.
QString curlConfig(const QString &url, const std::optional<QString> &out);

// Where a redirect from `url` to `location` may go: the absolute address, and whether it still
// carries the access headers (only to the same host). Nothing when the address is unusable or
// leaves for another host without https.
struct Hop {
    QString url;
    bool keys = false;
};
std::optional<Hop> redirect(const QString &url, const QString &location);

// The most a download may bring: the manifest is read whole, so a few megabytes; an archive
// anything the unpacker takes (2 GiB of content) and then some. The manifest's own `size` is not
// consulted.
inline constexpr qint64 manifestCap = 4 * 1024 * 1024;
inline constexpr qint64 archiveCap = 3LL * 1024 * 1024 * 1024;

// Copies base + "/" + name to a new owner-only file at `to` (an existing one makes it fail):
// from the folder of a "file://" base, else with curl. true when the whole file is there. A file
// that grows past `cap` bytes is given up as it passes it, whatever length the server announced
// (or did not), and removed.
bool fetch(const QString &name, const QString &to, const QString &base, qint64 cap = archiveCap);

// The release manifest of the source, or nothing when it did not come or does not decode.
std::optional<VLRelease> latest(const QString &base);

// The first of the folders that holds name + ".app" with a readable Info.plist.
std::optional<Installed> installed(const QString &app, const QStringList &dirs);

// The manifest's files that this Mac should install or update, in manifest order.
QList<VLRelease::File> plan(
    const VLRelease &release, const VLVelmoraSettings &settings, const QStringList &dirs, bool missing);

// What one app's update came to.
struct Outcome {
    enum class Kind { updated, deferred, failed, upToDate };
    Kind kind = Kind::upToDate;
    QString text;

    static Outcome updated(const QString &text) { return { Kind::updated, text }; }
    static Outcome deferred(const QString &text) { return { Kind::deferred, text }; }
    static Outcome failed(const QString &text) { return { Kind::failed, text }; }
    static Outcome upToDate() { return { Kind::upToDate, {} }; }

    friend bool operator==(const Outcome &, const Outcome &) = default;
};

// A check of an app bundle's path.
using Check = std::function<bool(const QString &path)>;

// Brings one planned file up to date: download, checksum, unpack, `verify` of the unpacked app, a
// check that it is the app announced (the installed app's bundle identifier, the manifest's
// version), a copy beside the installed app swapped in by rename, restart, `started`, and the
// previous copy to the hub's "rollback" folder. The installed path holds the whole previous app
// or the whole new one at every moment; a failed start swaps the previous one back.
Outcome apply(const VLRelease::File &file, const QString &base, const QStringList &dirs, VLVelmoraSystem &system,
    const Check &verify, const Check &started);

// The whole update from the source: one row per planned app, the host app "os" last; or the
// single row "Вельмора" when nothing is planned, the source does not answer, or another update
// of this user runs. Holding the update lock, it first removes the work that ended updates left
// in the temporary folder and finishes or undoes installs that were interrupted.
QList<QPair<QString, Outcome>> run(const QString &base, bool missing);

// Whether the app was signed by the suite's owner: Contents/_CodeSignature/owner.sig holds an
// Ed25519 signature, by the owner's key pinned at build time, over ownerList of the bundle. No
// key, no signature, a bad one or a bundle that ownerList refuses: false.
bool signedByOwner(const QString &appPath);

// What the owner signs: one line per file of the bundle but the signature itself, sorted by
// path, each "f <sha256> <path>\n" for a file and "l <sha256 of the target> <path>\n" for a
// symbolic link, paths relative to the bundle. Nothing when the bundle cannot be read whole or
// holds anything else (a device, a pipe, a name with a line feed).
std::optional<QByteArray> ownerList(const QString &appPath);

// The check run and apply use: signedByOwner with the owner's key. Tests put their own raw
// 32-byte public key in its place; an empty key goes back to the pinned one.
void setOwnerKeyForTesting(const QByteArray &publicKey);

// A check that the restarted app of the file's module runs: when the module runs now, up to 10
// probes a second apart until it is seen running again; otherwise passes at once.
Check startedCheck(const VLRelease::File &file, VLVelmoraSystem &system);

} // namespace VLUpdater
