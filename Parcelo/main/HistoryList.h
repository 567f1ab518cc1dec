#pragma once

#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;
class Sender;
class HistoryRow;
struct HistoryEntry;

// The send history section's content: the five newest entries of the sender's history, each
// with a send-again button, and a button that clears the history; "Nothing sent yet." while the
// history is empty. Holds no state: it refills its five rows whenever the sender publishes.
class HistoryList : public QWidget
{
    Q_OBJECT
public:
    explicit HistoryList(Sender &sender, QWidget *parent = nullptr);

    QList<HistoryRow *> rows() const { return m_rows; } // all five, shown or not
    int shownRows() const;

private:
    void refresh();

    Sender &m_sender;
    QLabel *m_empty;
    QList<HistoryRow *> m_rows;
    QPushButton *m_clear;
};

// One entry: done or waiting, what was sent and when, and "Again".
class HistoryRow : public QWidget
{
    Q_OBJECT
public:
    explicit HistoryRow(int index, QWidget *parent = nullptr);

    void fill(const HistoryEntry &entry);
    bool done() const { return m_done; }
    QStringList paths() const { return m_paths; }
    QString summary() const { return m_summary; }
    QLabel *dateLabel() const { return m_date; }
    QPushButton *againButton() const { return m_again; }

signals:
    void again(const QStringList &paths);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void restyle();
    void elide();

    bool m_done = false;
    QStringList m_paths;
    QString m_summary;
    QLabel *m_icon;
    QLabel *m_name;
    QLabel *m_date;
    QPushButton *m_again;
};
