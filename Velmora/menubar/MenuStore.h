#pragma once

#include "Velmora/menubar/MenuModel.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// The state the drop-down panel shares with the views that draw it: the model shown, the open
// submenus, the search text, the height of the scrolling rows area and the focus token, and the
// callbacks through which the views ask the panel to act. Main thread only.
class VLMenuStore final : public QObject
{
    Q_OBJECT
public:
    explicit VLMenuStore(QObject *parent = nullptr);

    // Starts empty, with the look button on and no search field.
    const VLMenuModel &model() const { return m_model; }
    void setModel(VLMenuModel model); // always announced: a rebuilt model is new content

    // Ids of the submenus folded open; kept across openings.
    const QSet<QString> &openSub() const { return m_openSub; }
    void setOpenSub(const QSet<QString> &ids);
    void insertOpenSub(const QString &id);
    void removeOpenSub(const QString &id);

    const QString &query() const { return m_query; }
    void setQuery(const QString &query);

    // Absent while every row fits.
    std::optional<double> scrollHeight() const { return m_scrollHeight; }
    void setScrollHeight(std::optional<double> height);

    // Raised by one on every opening: the search field takes the keyboard focus then.
    int focusToken() const { return m_focusToken; }
    void raiseFocusToken();

    // Set by the panel; calling one that is not set does nothing.
    std::function<void(const VLMenuRow &)> act;
    std::function<void()> openLook;
    std::function<void()> changed;
    std::function<void()> layout;

    void callAct(const VLMenuRow &row) const;
    void callOpenLook() const;
    void callChanged() const;
    void callLayout() const;

signals:
    void modelChanged();
    void openSubChanged();
    void queryChanged();
    void scrollHeightChanged();
    void focusTokenChanged();

private:
    VLMenuModel m_model;
    QSet<QString> m_openSub;
    QString m_query;
    std::optional<double> m_scrollHeight;
    int m_focusToken = 0;
};
