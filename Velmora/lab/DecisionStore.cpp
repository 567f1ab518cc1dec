/*
 * Keeps the pending permissions, the automatic mode and the progress of the user's decisions, and
 * tells views through changed(). A timer repeats refresh(), which fills the list and the mode from
 * two separate calls. A decision or answer marks its id busy, goes to the server and ends in
 * finish(), which leaves a note. Callbacks hold a QPointer, so a reply that comes after the store
 * is gone does nothing.
 */
#include "Velmora/lab/DecisionStore.h"

#include "Velmora/core/hub/JsonFields.h"
#include "Velmora/lab/Decisions.h"

#include <QPointer>
#include <QTimer>

#include <cmath>
#include <limits>

namespace {

const QString chief = QStringLiteral("/api/chief");

} // namespace

VLDecisionStore::VLDecisionStore(QObject *parent)
    : QObject(parent)
{ }

VLDecisionStore::~VLDecisionStore() = default;

VLDecisionStore &VLDecisionStore::shared()
{
    static VLDecisionStore *store = new VLDecisionStore;
    return *store;
}

void VLDecisionStore::start(const QString &via, double every)
{
    m_via = via;
    // The timer first fires after a full interval, so the first data is asked for here.
    refresh();
    // A second start() replaces the timer, so two of them never poll side by side. On the first
    // start the pointer is null, which delete accepts.
    delete m_timer;
    m_timer = new QTimer(this);
    // An interval of nothing would refresh without pause.
    const double seconds = std::isfinite(every) && every > 0 ? every : 1.0;
    // Capped before the cast, because converting a double beyond the int range is undefined. 0.25
    // seconds gives 250 ms.
    m_timer->setInterval(int(std::min(seconds * 1000.0, double(std::numeric_limits<int>::max()))));
    connect(m_timer, &QTimer::timeout, this, &VLDecisionStore::refresh);
    m_timer->start();
}

void VLDecisionStore::stop()
{
    delete m_timer;
    m_timer = nullptr;
}

double VLDecisionStore::every() const
{
    return m_timer ? m_timer->interval() / 1000.0 : 0.0;
}

// The two calls finish in any order and fail independently; a failed one leaves the values it
// would have set as they were.
void VLDecisionStore::refresh()
{
    QPointer<VLDecisionStore> self(this);
    VLDecisions::pending([self](const std::optional<QList<VLPerm>> &perms) {
        if (self && perms)
            self->setPerms(*perms);
    });
    VLDecisions::call(chief, std::nullopt, true, [self](const VLCallResult &result) {
        if (!self || !result.ok)
            return;
        const QJsonValue settings = result.json.toObject().value(QStringLiteral("settings"));
        if (!settings.isObject())
            return;
        const QJsonObject object = settings.toObject();
        // Without "auto" the server speaks the older form, and setModeA() then sends "approve" and
        // "answerMax" too.
        self->m_legacy = !object.contains(QStringLiteral("auto"));
        // Zero is ignored because it is what switching off writes. The last positive limit
        // survives, so switching on again restores it.
        if (const auto limit = VLJsonFields::truncated(object.value(QStringLiteral("answerMax"))); limit && *limit > 0)
            self->m_answerMax = *limit;
        self->setAuto(VLDecisions::mode(object));
    });
}

QList<VLPerm> VLDecisionStore::perms(const QString &project) const
{
    const QString name = project.toLower();
    QList<VLPerm> out;
    for (const VLPerm &perm : m_perms) {
        if (perm.project == name)
            out.append(perm);
    }
    return out;
}

// Shows the new mode at once and puts the former one back if the server refuses. When the mode
// would not change, nothing is sent; this covers switching on while "think" is set.
void VLDecisionStore::setModeA(bool on)
{
    const VLDecisions::Settings next = VLDecisions::settings(on, m_auto, m_legacy, m_answerMax);
    if (m_auto == next.mode)
        return;
    const std::optional<QString> before = m_auto;
    setAuto(next.mode);
    const QJsonObject body {
        { QStringLiteral("action"), QStringLiteral("settings") },
        { QStringLiteral("settings"), next.set },
        { QStringLiteral("via"), m_via },
    };
    QPointer<VLDecisionStore> self(this);
    VLDecisions::call(chief, body, true, [self, before](const VLCallResult &result) {
        if (!self)
            return;
        // Reads the settings back, so the server's own view replaces the assumed one.
        if (result.ok)
            self->refresh();
        else
            self->setAuto(before);
    });
}

void VLDecisionStore::decide(const VLPerm &perm, bool allow)
{
    // Copied because the reply comes later, when the list that `perm` refers to may have been
    // replaced.
    const QString id = perm.id;
    m_busy.insert(id);
    emit changed();
    QPointer<VLDecisionStore> self(this);
    VLDecisions::decide(id, allow, [self, id](bool ok, const QString &text) {
        if (!self)
            return;
        // Taken off without waiting for the next poll. No signal here: finish() emits once for the
        // shorter list, the busy mark and the note together. After a failure the request stays and
        // can be decided again.
        if (ok) {
            QList<VLPerm> left = self->m_perms;
            left.removeIf([&id](const VLPerm &perm) { return perm.id == id; });
            self->m_perms = left;
        }
        self->finish(id, text);
        if (ok && self->m_onDecided)
            self->m_onDecided();
    });
}

// Shares the busy marks and notes with decide(), keyed by id, but leaves the permission list
// alone.
void VLDecisionStore::answer(const QString &id, const QString &text)
{
    m_busy.insert(id);
    emit changed();
    QPointer<VLDecisionStore> self(this);
    VLDecisions::answer(id, text, [self, id](bool ok, const QString &result) {
        if (!self)
            return;
        self->finish(id, result);
        if (ok && self->m_onDecided)
            self->m_onDecided();
    });
}

void VLDecisionStore::finish(const QString &id, const QString &text)
{
    m_busy.remove(id);
    m_note.insert(id, text);
    emit changed();
}

void VLDecisionStore::setPerms(const QList<VLPerm> &perms)
{
    // The full arguments are no part of a record's equality, yet a view shows them.
    bool same = perms.size() == m_perms.size();
    for (qsizetype i = 0; same && i < perms.size(); ++i)
        same = perms.at(i) == m_perms.at(i) && perms.at(i).fullArg == m_perms.at(i).fullArg;
    if (same)
        return;
    m_perms = perms;
    emit changed();
}

void VLDecisionStore::setAuto(const std::optional<QString> &mode)
{
    if (m_auto == mode)
        return;
    m_auto = mode;
    emit changed();
}
