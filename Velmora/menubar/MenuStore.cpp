/*
 * Keeps the values the panel and its views share, and announces their changes. Each setter stores
 * before it emits, so a slot that reads the store back finds the new value. Submenu ids, search
 * text and scroll height emit only on a real difference.
 */
#include "Velmora/menubar/MenuStore.h"

VLMenuStore::VLMenuStore(QObject *parent)
    : QObject(parent)
    , m_model({}, true, false)
{ }

void VLMenuStore::setModel(VLMenuModel model)
{
    m_model = std::move(model);
    emit modelChanged();
}

void VLMenuStore::setOpenSub(const QSet<QString> &ids)
{
    if (ids == m_openSub)
        return;
    m_openSub = ids;
    emit openSubChanged();
}

void VLMenuStore::insertOpenSub(const QString &id)
{
    if (m_openSub.contains(id))
        return;
    m_openSub.insert(id);
    emit openSubChanged();
}

void VLMenuStore::removeOpenSub(const QString &id)
{
    // QSet::remove returns false for an id that was not there, so that case emits nothing.
    if (m_openSub.remove(id))
        emit openSubChanged();
}

void VLMenuStore::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
}

void VLMenuStore::setScrollHeight(std::optional<double> height)
{
    // Two absent heights compare equal, while an absent one differs from every number.
    if (height == m_scrollHeight)
        return;
    m_scrollHeight = height;
    emit scrollHeightChanged();
}

void VLMenuStore::raiseFocusToken()
{
    ++m_focusToken;
    emit focusTokenChanged();
}

void VLMenuStore::callAct(const VLMenuRow &row) const
{
    if (act)
        act(row);
}

void VLMenuStore::callOpenLook() const
{
    if (openLook)
        openLook();
}

void VLMenuStore::callChanged() const
{
    if (changed)
        changed();
}

void VLMenuStore::callLayout() const
{
    if (layout)
        layout();
}
