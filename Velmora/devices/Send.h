#pragma once

#include "Velmora/devices/Device.h"
#include "Velmora/devices/SendBook.h"
#include "platform/SharingService.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

// One link to show with a QR code: what it is for and the address. An install link is a bearer
// secret: it lives in memory and on screen only, never in a log, a file or a send record.
struct VLSendLink {
    QString label;
    QString address;

    friend bool operator==(const VLSendLink &, const VLSendLink &) = default;
};

// The latest send of one project, as the send panel shows it.
struct VLSendStatus {
    enum class State { running, done, failed };

    QString method; // "airdrop", "icloud", "link" or "wifi"
    State state = State::running;
    QString text; // one line for the user
    QList<VLSendLink> links; // filled by a link or a Wi-Fi showcase that worked
    std::optional<QString> offerBuild; // "ios" or "android": no phone build yet, one can be made in the background

    friend bool operator==(const VLSendStatus &, const VLSendStatus &) = default;
};

inline size_t qHash(VLSendStatus::State state, size_t seed = 0) noexcept
{
    return qHash(int(state), seed);
}

// Sending a project's build to the user's own devices and into other hands: the send book, the
// latest send status of each project, the available and installed versions, and the ways of
// sending (AirDrop, iCloud Drive, an install link with QR codes, the home Wi-Fi showcase). One
// instance per process. It lives on the main thread: every operation is called there and returns
// at once; slow work (packing, copying, reading versions, running the installer app's tool) runs
// in the background and lands back on the main thread. Every change of the published state (book,
// status, versions, korInstalled) is announced by one changed().
//
// Making the model attaches it to VLElsewhere::shared().onFinish, so every install on one of the
// user's devices that ends becomes a "device" record in the book.
class VLSend final : public QObject
{
    Q_OBJECT

public:
    using Versions = QHash<VLDevice::Kind, QString>;

    // What a device has compared with what is available now.
    struct Verdict {
        enum class Kind { update, same, install };

        Kind kind = Kind::install;
        QString from; // update: the installed version; same: the version
        QString to; // update: the available version

        static Verdict update(const QString &from, const QString &to) { return { Kind::update, from, to }; }
        static Verdict same(const QString &version) { return { Kind::same, version, {} }; }
        static Verdict install() { return {}; }

        friend bool operator==(const Verdict &, const Verdict &) = default;
    };

    // What the installer app's tool answered.
    struct KorOut {
        int code = 0;
        QString text; // standard output and standard error as written
    };

    static VLSend &shared(); // made on first use from any thread; lives for the process

    // The book's file (VLSendBook::file): loading and saving always use its current value.
    static QString file();
    static void setFile(const QString &path);

    // Published state.
    const VLSendBook &book() const { return m_book; }
    const QHash<QString, VLSendStatus> &status() const { return m_status; } // by project
    const QHash<QString, Versions> &versions() const { return m_versions; } // by project
    // By project, then device id: the version on each phone as the installer app's history has it.
    const QHash<QString, QHash<QString, QString>> &korInstalled() const { return m_korInstalled; }
    // AirDrop sends waiting for the system's answer.
    qsizetype airdropsWaiting() const { return qsizetype(m_airdrops.size()); }

    // The book. note appends the record (the newest 200 stay), remembers the device with the
    // record's date when one is given, and saves; remember changes only the known devices and does
    // not save. Saving writes in the background, in the order asked, adding this process's
    // changes to the book as the file holds it then (other apps of the suite write it too); the
    // book in memory is not read again. Failures are not reported and the next save tries again.
    // The application's quit waits for the writer, and so does the end of the process.
    void note(const VLSendRecord &record, const std::optional<VLDevice> &device);
    void remember(const VLDevice &device, const std::optional<QDateTime> &sent);
    QList<VLDevice> merged(const QList<VLDevice> &live) const { return m_book.merged(live); }
    std::optional<QDateTime> lastSent(const QString &deviceId) const { return m_book.lastSent(deviceId); }
    void save();
    // Blocks until every save asked for so far is written: for tests.
    static void waitForSaves();

    // The project's records, newest first.
    QList<VLSendRecord> history(const QString &project) const;
    // Asks the device's owner to confirm, showing the reason; the reply comes later on the main
    // thread, true only when the owner was confirmed.
    void owner(const QString &reason, std::function<void(bool granted)> reply);

    // Versions. refresh reads the project's available versions and the installer app's history in
    // the background and then replaces the project's entries of versions and korInstalled.
    void refresh(const QString &project);
    // Available version per kind of device: the Mac's from ~/Projects/<project>/build.sh and the
    // commit count, the phones' from the installer app's readiness file. Blocks while git runs.
    static Versions readVersions(const QString &project);
    static std::optional<QString> macVersion(const QString &buildSh);
    static Versions phoneVersions(const QByteArray &data, const QString &project);
    // Device id to the version the installer app last installed there for the project's app.
    static QHash<QString, QString> readKorHistory(const QString &project);
    static QHash<QString, QString> parseKorHistory(const QByteArray &data, const QString &appName);
    std::optional<QString> installed(const QString &project, const VLDevice &device) const;
    Verdict verdict(const QString &project, const VLDevice &device) const;

    // AirDrop and iCloud Drive. The file to send: the app bundle when it exists, else the newest
    // apk or ipa of the project's build folders.
    static std::optional<QString> source(
        const std::optional<QString> &appPath, const std::optional<QString> &projectPath);
    // The file to hand over: the file itself, or a zip of an app bundle whose top folder is the
    // bundle, in a new owner-only "vl-send-<UUID>" folder of the temporary folder; nothing when
    // packing failed. Blocks while it packs.
    static std::optional<QString> prepare(const QString &file);
    // The iCloud Drive folder in the account's home.
    static QString icloudRoot();
    void airdrop(const QString &project, const QString &name, const std::optional<QString> &appPath,
        const std::optional<QString> &projectPath);
    void icloud(const QString &project, const QString &name, const std::optional<QString> &appPath,
        const std::optional<QString> &projectPath);

    // Through the installer app. link asks the owner, then the installer for a signed install
    // link; buildInBackground asks it to build the missing phone build; wifi opens its showcase on
    // the home network.
    void link(const QString &project, const QString &name, VLDevice::Kind kind);
    void buildInBackground(const QString &project);
    void wifi(const QString &project, const QString &name);
    // Runs the installer app's tool to its end, 5 minutes at most (then it is stopped and the
    // answer is 124 with a text saying so): 127 when it is not installed, 126 when it cannot
    // start. Its first 64 KiB of output are kept. Blocks: never on the main thread.
    static KorOut kor(const QStringList &arguments);
    // The deadlines of the git run that counts a project's commits (20 s) and of the installer
    // app's tool (5 min); 0 goes back to the real one.
    static void setGitDeadlineForTesting(double seconds);
    static void setKorDeadlineForTesting(double seconds);
    // The links of the tool's output, one per line that holds "http", in output order.
    static QList<VLSendLink> parseLinks(const QString &text);
    // The QR code of the text, six pixels a module.
    static std::optional<QImage> qr(const QString &text);

    // The send panel's demonstration state for one project; the book file moves to a temporary
    // one so that nothing real is touched.
    void demo(const QString &project, const QString &name);

    // Back to the state of a fresh start with an empty book (work under way still lands), attached
    // again to the install-elsewhere model.
    void resetForTesting();
    // A project's versions and status set as a refresh or a send would set them: for tests of the
    // views.
    void setVersionsForTesting(
        const QString &project, const Versions &available, const QHash<QString, QString> &onPhones = {});
    void setStatusForTesting(const QString &project, const VLSendStatus &status) { setStatus(project, status); }
    // How many refreshes were started so far.
    int refreshesStarted() const { return m_refreshes; }
    // How many saves were asked for so far.
    int savesAsked() const { return m_saves; }

signals:
    void changed();

private:
    VLSend();
    void attach();
    static QDateTime now(); // this second in UTC: the book keeps whole seconds
    // The installer app's folder in the account's home.
    static QString korvidFolder();
    void setStatus(const QString &project, const VLSendStatus &status);
    // Notes a send that went to no device of the user's, dated now.
    void noteSend(const QString &project, const QString &name, const QString &method, const QString &target, bool ok,
        const QString &result, const QString &version = {});
    void installFinished(const QString &project, const QString &name, const VLDevice &device, const VLInstallJob &job);
    void airdropReady(
        const QString &project, const QString &name, const QString &source, const std::optional<QString> &file);
    void airdropEnded(quint64 share, bool ok, const QString &text);
    // Runs the tool in the background and hands its answer to `done` on the main thread.
    void runKor(const QStringList &arguments, std::function<void(const KorOut &)> done);
    void linkEnded(const QString &project, const QString &name, VLDevice::Kind kind, const KorOut &out);
    void wifiEnded(const QString &project, const QString &name, const KorOut &out);

    struct Share {
        QString project;
        QString name;
        std::unique_ptr<SharingService> service;
    };

    VLSendBook m_book;
    QHash<QString, VLSendStatus> m_status;
    QHash<QString, Versions> m_versions;
    QHash<QString, QHash<QString, QString>> m_korInstalled;
    std::map<quint64, Share> m_airdrops; // by share number, one per sharing-service object
    quint64 m_lastShare = 0;
    struct Unsaved; // the changes of the book that the file does not hold yet
    std::shared_ptr<Unsaved> m_unsaved;
    int m_refreshes = 0;
    int m_saves = 0;
};
