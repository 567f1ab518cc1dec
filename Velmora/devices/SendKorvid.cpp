#include "Velmora/devices/Send.h"

#include "Velmora/core/Run.h"
#include "Velmora/core/ToolPool.h"
#include "Velmora/devices/Elsewhere.h"
#include "platform/QrCode.h"

#include <QRegularExpression>
#include <QtConcurrent>

#include <atomic>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

VLSendStatus korStatus(const QString &method, VLSendStatus::State state, const QString &text,
    const QList<VLSendLink> &links = {}, const std::optional<QString> &offerBuild = std::nullopt)
{
    return { method, state, text, links, offerBuild };
}

// What the panel shows of the tool's words: a few hundred characters, the rest cut with "…".
constexpr qsizetype shownChars = 300;
// The tool's answer is a few lines; what it prints beyond this is read and dropped.
constexpr qsizetype keptOutput = 64 * 1024;
// Links shown at most, each a row with its QR code.
constexpr qsizetype keptLinks = 6;
// Far beyond any install link (and beyond what a QR code holds): such an address means nothing.
constexpr qsizetype longestAddress = 4096;
// The tool's answer code when it did not end in time, as timeout(1) gives it.
constexpr int lateCode = 124;

QString shown(const QString &text)
{
    if (text.size() <= shownChars)
        return text;
    qsizetype end = shownChars;
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end) + u"…"_s;
}

QString firstLine(const QString &text)
{
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        return shown(line);
    return {};
}

bool absurd(const VLSendLink &link)
{
    return link.address.size() > longestAddress;
}

// The links worth a row: none with an absurd address, a handful at most.
QList<VLSendLink> sensible(const QList<VLSendLink> &links)
{
    QList<VLSendLink> kept;
    for (const VLSendLink &link : links) {
        if (kept.size() == keptLinks)
            break;
        if (!absurd(link))
            kept.append(link);
    }
    return kept;
}

// A line with every address taken out: what the book may keep of it.
QString withoutAddresses(const QString &line)
{
    static const QRegularExpression address(
        u"[a-z][a-z0-9+.-]*://\\S*|http\\S*"_s, QRegularExpression::CaseInsensitiveOption);
    if (!line.contains(address))
        return line;
    return QString(line).remove(address).simplified();
}

QString duration(double seconds)
{
    if (seconds < 60)
        return QString::number(std::ceil(seconds)) + u" с"_s;
    return QString::number(std::ceil(seconds / 60)) + u" мин"_s;
}

// A project goes to the tool's command line only as a plain folder name, never as an option.
std::optional<VLSendStatus> refusedProject(const QString &project)
{
    if (VLElsewhere::usableProject(project))
        return std::nullopt;
    return korStatus(
        u"link"_s, VLSendStatus::State::failed, u"✗ Такое имя проекта Корвиду не передаю: «"_s + project + u"»"_s);
}

std::atomic<double> korDeadline { 300 };

} // namespace

void VLSend::setKorDeadlineForTesting(double seconds)
{
    korDeadline = seconds > 0 ? seconds : 300;
}

VLSend::KorOut VLSend::kor(const QStringList &arguments)
{
    const std::optional<QString> tool = VLElsewhere::korBin();
    if (!tool)
        return { 127, u"Корвид не установлен (~/Projects/korvid)"_s };
    // A link or a showcase comes in seconds and a background build only starts here; past the
    // deadline the tool and what it started are stopped and the answer says it was late.
    const double deadline = korDeadline.load();
    const VLRun::Out out = VLRun::run(*tool, arguments, std::nullopt, deadline, keptOutput);
    if (!out.started)
        return { 126, out.text };
    if (out.timedOut)
        return { lateCode, u"Корвид не ответил за "_s + duration(deadline) };
    return { out.code, out.text };
}

QList<VLSendLink> VLSend::parseLinks(const QString &text)
{
    QList<VLSendLink> links;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype start = line.indexOf(u"http"_s);
        if (start < 0)
            continue;
        const qsizetype blank = line.indexOf(QLatin1Char(' '), start);
        const QString address = line.mid(start, blank < 0 ? -1 : blank - start);
        qsizetype from = 0, to = start;
        auto trimmed = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char(':'); };
        while (from < to && trimmed(line[from]))
            ++from;
        while (to > from && trimmed(line[to - 1]))
            --to;
        const QString label = line.mid(from, to - from);
        links.append({ label.isEmpty() ? u"Ссылка"_s : label, address });
    }
    return links;
}

std::optional<QImage> VLSend::qr(const QString &text)
{
    return VLQrCode::image(text, 6);
}

void VLSend::runKor(const QStringList &arguments, std::function<void(const KorOut &)> done)
{
    VLSend *self = this;
    (void)QtConcurrent::run(&VLToolPool::shared(), [self, arguments, done = std::move(done)] {
        const KorOut out = kor(arguments);
        QMetaObject::invokeMethod(
            self, [done, out] { done(out); }, Qt::QueuedConnection);
    });
}

void VLSend::link(const QString &project, const QString &name, VLDevice::Kind kind)
{
    if (const std::optional<VLSendStatus> refused = refusedProject(project)) {
        setStatus(project, *refused);
        return;
    }
    const QString label = kind == VLDevice::Kind::android ? u"Android"_s : u"iPhone"_s;
    setStatus(
        project, korStatus(u"link"_s, VLSendStatus::State::running, u"Жду входа владельца (Touch ID / пароль)…"_s));
    owner(u"сделать ссылку на установку «"_s + name + u"» ("_s + label + u")"_s,
        [this, project, name, kind, label](bool granted) {
            if (!granted) {
                setStatus(
                    project, korStatus(u"link"_s, VLSendStatus::State::failed, u"Без входа владельца ссылку не даю"_s));
                return;
            }
            setStatus(project,
                korStatus(u"link"_s, VLSendStatus::State::running, u"Корвид делает ссылку для "_s + label + u"…"_s));
            QStringList arguments { u"ota"_s, project };
            if (kind == VLDevice::Kind::android)
                arguments << u"--android"_s;
            runKor(arguments, [this, project, name, kind](const KorOut &out) { linkEnded(project, name, kind, out); });
        });
}

void VLSend::linkEnded(const QString &project, const QString &name, VLDevice::Kind kind, const KorOut &out)
{
    const bool android = kind == VLDevice::Kind::android;
    const QString label = android ? u"Android"_s : u"iPhone"_s;
    const QList<VLSendLink> links = sensible(parseLinks(out.text));
    if (out.code == 0 && !links.isEmpty()) {
        QString validity;
        for (const QString &line : out.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.startsWith(u"Действует"_s)) {
                validity = shown(line);
                break;
            }
        }
        const QString internet = out.text.contains(u"Через интернет — выключено"_s)
            ? u" Из другой сети — выключено (включается в Корвиде → «Узлы»)."_s
            : QString();
        setStatus(project,
            korStatus(u"link"_s, VLSendStatus::State::done,
                u"✓ "_s + label + u": открой на телефоне или наведи камеру на QR. "_s + validity + internet, links));
        // The record keeps where and until when, never an address: the book outlives the link.
        noteSend(project, name, u"link"_s, u"Ссылка "_s + label, true, withoutAddresses(validity),
            m_versions.value(project).value(kind));
        return;
    }
    if (out.text.contains(u"Нет готовой сборки"_s)) {
        setStatus(project,
            korStatus(u"link"_s, VLSendStatus::State::failed,
                u"Сборки для "_s + label
                    + u" ещё нет — Корвид может собрать её в фоне (~5–10 мин), потом нажми «Ссылка» ещё раз."_s,
                {}, android ? u"android"_s : u"ios"_s));
        return;
    }
    const QString line = firstLine(out.text);
    setStatus(project,
        korStatus(u"link"_s, VLSendStatus::State::failed,
            u"✗ "_s + (line.isEmpty() ? QString(u"Корвид: код "_s + QString::number(out.code)) : line)));
}

void VLSend::buildInBackground(const QString &project)
{
    if (const std::optional<VLSendStatus> refused = refusedProject(project)) {
        setStatus(project, *refused);
        return;
    }
    runKor({ u"pin"_s, project }, [this, project](const KorOut &out) {
        if (out.code == 0)
            setStatus(project,
                korStatus(u"link"_s, VLSendStatus::State::running,
                    u"⏳ Собирается в фоне (Корвид). Когда будет готово — «Ссылка» ещё раз."_s));
        else
            setStatus(project, korStatus(u"link"_s, VLSendStatus::State::failed, u"✗ "_s + shown(out.text.trimmed())));
    });
}

void VLSend::wifi(const QString &project, const QString &name)
{
    setStatus(project, korStatus(u"wifi"_s, VLSendStatus::State::running, u"Открываю витрину по Wi-Fi…"_s));
    runKor({ u"wifi"_s }, [this, project, name](const KorOut &out) { wifiEnded(project, name, out); });
}

void VLSend::wifiEnded(const QString &project, const QString &name, const KorOut &out)
{
    // The home network's addresses: a labelled https address is the installer's link from outside.
    QList<VLSendLink> links;
    for (const VLSendLink &link : parseLinks(out.text)) {
        if (links.size() == 2)
            break;
        if (!absurd(link) && (!link.address.startsWith(u"https://"_s) || link.label == u"Ссылка"_s))
            links.append({ u"Витрина"_s, link.address });
    }
    if (out.code == 0 && !links.isEmpty()) {
        setStatus(project,
            korStatus(u"wifi"_s, VLSendStatus::State::done,
                u"✓ Телефон в той же Wi-Fi: открой адрес или QR → «"_s + name
                    + u"» → «Установить». Работает, пока открыт Корвид."_s,
                links));
        noteSend(project, name, u"wifi"_s, u"Витрина Wi-Fi"_s, true, {});
        return;
    }
    const QString line = firstLine(out.text);
    setStatus(project,
        korStatus(u"wifi"_s, VLSendStatus::State::failed, u"✗ "_s + (line.isEmpty() ? u"Корвид не ответил"_s : line)));
}
