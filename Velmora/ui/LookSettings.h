#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;
class QScrollArea;
class QHBoxLayout;
class QVBoxLayout;
class VLLabel;
class VLLookPreview;
class VLSegmented;
class VLToggleRow;

// The screen on which a person changes the look every suite app shares: the live preview, the
// saved looks, the tab switcher, the chosen tab, the "together" toggle and the footer with the
// reset button. It sets no size, title or padding of its own; its container gives them.
//
// Changes made by the person (clicks, drags, key presses on the screen's controls) go through
// `byUser`, which passes them on to the shared look file while the look follows the others;
// changes that arrive from the file, from other apps or from code never write back.
class VLLookSettings : public QWidget
{
    Q_OBJECT
public:
    // The tab keys, in the switcher's order.
    static const QStringList &tabKeys();

    // `tab` is shown as given: a key of no tab shows the themes tab with no segment checked.
    VLLookSettings(bool compact, bool preview, const QString &tab, QWidget *parent = nullptr);

    bool isCompact() const { return m_compact; }
    bool hasPreview() const { return m_preview != nullptr; }
    QString tab() const { return m_tab; }
    // Shows another tab as the switcher does.
    void setTab(const QString &key);
    // The tab widget on show now.
    QWidget *currentTab() const;

    // The set the person picked on the themes tab; absent until one is picked.
    std::optional<QString> setID() const { return m_setID; }
    void setSetID(const QString &id) { m_setID = id; }
    // Background picture names, read once when the screen is made.
    QStringList names() const { return m_names; }
    // After a picture was added.
    void setNames(const QStringList &names) { m_names = names; }

    // Runs a change the person made. When it changed the look and the screen is not drawn as a
    // snapshot, the look is published to the shared look file (which writes only while the look
    // follows the others).
    void byUser(const std::function<void()> &change);

    // A labelled control of the tabs: compact, the label over the control at its natural size;
    // otherwise label, room, and the control 220 wide.
    static QWidget *row(QWidget *label, QWidget *control, bool compact);

    // Builds the content of a tab by key; absent for a key of no tab built yet.
    static QWidget *makeTab(const QString &key, VLLookSettings &screen);

private:
    void showTab();
    void refresh();

    const bool m_compact;
    QString m_tab;
    std::optional<QString> m_setID;
    QStringList m_names;

    VLLookPreview *m_preview = nullptr;
    QWidget *m_mineRow = nullptr;
    VLSegmented *m_switcher = nullptr;
    QVBoxLayout *m_tabs = nullptr;
    QHash<QString, QWidget *> m_built;
    VLToggleRow *m_together = nullptr;
    VLLabel *m_note = nullptr;
    QPushButton *m_reset = nullptr;
};

// A row that scrolls sideways without showing scroll bars, as tall as what it holds.
QWidget *vlSideScroll(QWidget *content);

// The saved looks row: the caption, one chip per saved look (click applies it, the context menu
// deletes it), the add button, and under them the naming row or the empty hint. The naming row
// and its typed name live as long as the row, whatever tab is shown.
class VLLookMineRow : public QWidget
{
    Q_OBJECT
public:
    explicit VLLookMineRow(VLLookSettings &screen);

    bool isNaming() const { return m_naming; }
    QString myName() const;
    // The names of the chips on show, in order.
    QStringList chipNames() const;

protected:
    bool event(QEvent *event) override;

private:
    void paintPlus();
    void refresh();
    void rebuildChips();
    void save();
    void showMenu(const QString &name, const QPoint &at);

    VLLookSettings &m_screen;
    bool m_naming = false;
    QStringList m_shown;
    QHBoxLayout *m_chips;
    QPushButton *m_add;
    QWidget *m_namingRow;
    QLineEdit *m_field;
    QPushButton *m_ok;
    VLLabel *m_hint;
};
