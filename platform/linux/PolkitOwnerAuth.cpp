#include "platform/OwnerAuth.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// polkit's checker, asked about this process for an action every system has, with an agent
// allowed to ask the user. Without an authority, an agent or an answer in time, it is a refusal.
constexpr int answerTimeoutMs = 120000;
constexpr qsizetype sayLimit = 4096;
const QString checker = u"/usr/bin/pkcheck"_s;
const QString action = u"org.freedesktop.policykit.exec"_s;

class PolkitOwnerAuth final : public OwnerAuth
{
public:
    // polkit shows its own text for the action; the reason is not passed on.
    void ask(const QString &reason, Reply reply) override
    {
        Q_UNUSED(reason)
        auto *process = new QProcess(QCoreApplication::instance());
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->setStandardInputFile(QProcess::nullDevice());
        auto done = std::make_shared<bool>(false);
        const auto finish = [process, reply, done](const Answer &result) {
            if (*done)
                return;
            *done = true;
            process->disconnect();
            if (process->state() != QProcess::NotRunning)
                process->kill();
            process->deleteLater();
            answer(reply, result);
        };
        // What the checker says is kept to its first lines: only they are shown, and nothing it
        // writes piles up meanwhile.
        auto said = std::make_shared<QByteArray>();
        const auto keep = [process, said] {
            const QByteArray piece = process->readAll();
            said->append(piece.left(std::max<qsizetype>(0, sayLimit - said->size())));
        };
        QObject::connect(process, &QProcess::readyRead, process, keep);
        QObject::connect(
            process, &QProcess::finished, process, [finish, keep, said](int code, QProcess::ExitStatus how) {
                if (how == QProcess::NormalExit && code == 0) {
                    finish({ true, {} });
                    return;
                }
                keep();
                const QString text = QString::fromUtf8(*said).trimmed();
                finish({ false, text.isEmpty() ? u"pkcheck: код %1"_s.arg(code) : text });
            });
        QObject::connect(process, &QProcess::errorOccurred, process, [process, finish](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                finish({ false, u"pkcheck: "_s + process->errorString() });
        });
        QTimer::singleShot(answerTimeoutMs, process, [finish] { finish({ false, u"pkcheck: нет ответа"_s }); });
        process->start(checker,
            { u"--action-id"_s, action, u"--process"_s, QString::number(QCoreApplication::applicationPid()),
                u"--allow-user-interaction"_s });
    }
};

OwnerAuth *s_override = nullptr;

} // namespace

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
