/*
 * Decides whether the owner agrees by running polkit's checker as a child process on this
 * process's id and turning its exit into an Answer. A missing policy file is refused before
 * anything starts. Otherwise the exit, a failed start and a timer all lead to one shared finish
 * step, where the first to arrive wins. Replies leave through OwnerAuth::answer, which queues them
 * on the application object, so a caller hears nothing before its event loop runs, even for an
 * immediate refusal.
 */
#include "platform/linux/PolkitOwnerAuth.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Two minutes in milliseconds, since the user may have to type a password meanwhile.
constexpr int answerTimeoutMs = 120000;
constexpr qsizetype sayLimit = 4096;

// The refusal when polkit does not know the action: asking anyway would only bring its error.
QString noAction()
{
    return u"в polkit нет действия "_s + PolkitOwnerAuth::action + u" — его ставит scripts/deps"_s;
}

// Not owned: whoever sets it must keep it alive until it is replaced or cleared.
OwnerAuth *s_override = nullptr;

} // namespace

PolkitOwnerAuth::PolkitOwnerAuth()
    : PolkitOwnerAuth(Setup())
{ }

PolkitOwnerAuth::PolkitOwnerAuth(Setup setup)
    : m_setup(std::move(setup))
{ }

void PolkitOwnerAuth::ask(const QString &reason, Reply reply)
{
    Q_UNUSED(reason)
    const bool known = std::any_of(m_setup.actionFolders.cbegin(), m_setup.actionFolders.cend(),
        [](const QString &folder) { return QFileInfo(folder + u"/"_s + action + u".policy"_s).isFile(); });
    if (!known) {
        answer(std::move(reply), { false, noAction() });
        return;
    }
    auto *process = new QProcess(QCoreApplication::instance());
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    auto done = std::make_shared<bool>(false);
    // The flag is shared by the copies of this lambda held by the handlers below, so the reply is
    // given once.
    const auto finish = [process, reply, done](const Answer &result) {
        if (*done)
            return;
        *done = true;
        // Disconnecting comes before kill(), whose own exit and error signals would otherwise call
        // back in here. Deletion is deferred because this usually runs inside a signal of the
        // process itself.
        process->disconnect();
        if (process->state() != QProcess::NotRunning)
            process->kill();
        process->deleteLater();
        answer(reply, result);
    };
    // What the checker says is kept to its first lines: only they are shown, and nothing it
    // writes piles up meanwhile.
    auto said = std::make_shared<QByteArray>();
    // Always drains the pipe but keeps only what still fits: with 4000 bytes held, a 200-byte
    // piece adds 96.
    const auto keep = [process, said] {
        const QByteArray piece = process->readAll();
        said->append(piece.left(std::max<qsizetype>(0, sayLimit - said->size())));
    };
    QObject::connect(process, &QProcess::readyRead, process, keep);
    QObject::connect(process, &QProcess::finished, process, [finish, keep, said](int code, QProcess::ExitStatus how) {
        if (how == QProcess::NormalExit && code == 0) {
            finish({ true, {} });
            return;
        }
        keep();
        const QString text = QString::fromUtf8(*said).trimmed();
        // The file is there but the authority has not read it (or refuses it).
        if (text.contains(action + u" is not registered"_s))
            finish({ false, noAction() });
        else
            finish({ false, text.isEmpty() ? u"pkcheck: код %1"_s.arg(code) : text });
    });
    // Only a failed start is handled here, because no finished signal follows it; a crash also
    // arrives as finished and is refused there.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish({ false, u"pkcheck: "_s + process->errorString() });
    });
    // The process is the timer's context, so deleting it cancels the pending call.
    QTimer::singleShot(answerTimeoutMs, process, [finish] { finish({ false, u"pkcheck: нет ответа"_s }); });
    process->start(m_setup.checker,
        { u"--action-id"_s, action, u"--process"_s, QString::number(QCoreApplication::applicationPid()),
            u"--allow-user-interaction"_s });
}

OwnerAuth &OwnerAuth::shared()
{
    if (s_override)
        return *s_override;
    static auto *auth = new PolkitOwnerAuth;
    return *auth;
}

void OwnerAuth::setForTesting(OwnerAuth *auth)
{
    s_override = auth;
}

// The base class refuses with an empty text unless a subclass overrides this.
void OwnerAuth::ask(const QString &reason, Reply reply)
{
    Q_UNUSED(reason)
    answer(std::move(reply), { false, {} });
}

void OwnerAuth::answer(Reply reply, const Answer &answer)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [reply = std::move(reply), answer] { reply(answer); }, Qt::QueuedConnection);
}
