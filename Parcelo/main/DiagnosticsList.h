#pragma once

#include "Parcelo/main/engine/Checks.h"

#include <QHash>
#include <QWidget>

class AirDropState;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class DiagnosticsRow;
class VLStatusDot;

// The diagnostics section's content: a progress indicator until the first scan publishes; then
// either the problems only (with "No problems found." when there are none) or every check, and a
// toggle between the two that is remembered across launches ("airdrop.diagExpanded"). Rows are
// kept per check id and only shown, hidden and filled afresh on every publish of the state.
class DiagnosticsList : public QWidget
{
    Q_OBJECT
public:
    explicit DiagnosticsList(AirDropState &state, QWidget *parent = nullptr);

    bool showAll() const { return m_showAll; }
    void setShowAll(bool on); // stored at once

    // The row of a check id, if one was ever made.
    DiagnosticsRow *row(const QString &id) const { return m_rows.value(id); }
    // The ids of the rows now shown, top to bottom.
    QStringList shownIds() const;

private:
    void toggleAnimated();
    void refresh();
    void restyle();

    AirDropState &m_state;
    bool m_showAll;
    QProgressBar *m_progress;
    QWidget *m_noProblems;
    QLabel *m_noProblemsIcon;
    QLabel *m_noProblemsText;
    QVBoxLayout *m_rowsLayout;
    QHash<QString, DiagnosticsRow *> m_rows;
    QPushButton *m_toggle;
};

// One check: its level as a dot, its title and detail, and its fix button when it has a fix.
class DiagnosticsRow : public QWidget
{
    Q_OBJECT
public:
    explicit DiagnosticsRow(const QString &id, QWidget *parent = nullptr);

    void fill(const Check &check);
    QString id() const { return m_id; }
    Level level() const { return m_level; }
    QPushButton *fixButton() const { return m_fixButton; }
    void restyle();

private:
    QString m_id;
    Level m_level = Level::unknown;
    std::function<void()> m_fix;
    VLStatusDot *m_dot;
    QLabel *m_title;
    QLabel *m_detail;
    QPushButton *m_fixButton;
};
