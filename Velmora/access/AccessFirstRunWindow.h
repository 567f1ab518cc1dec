#pragma once

#include "Velmora/access/AccessFirstRunModel.h"

#include <QList>
#include <QWidget>

#include <memory>

class QHBoxLayout;
class QLabel;
class QPushButton;
class VLLabel;
class VLSpinner;

// One row of the wizard: the kind's symbol, name, reason and hint, and on the right where it
// stands or the button for what can be done next.
class VLAccessFirstRunRow final : public QWidget
{
    Q_OBJECT
public:
    VLAccessFirstRunRow(std::shared_ptr<VLAccessFirstRunModel> model, VLAccessKind kind, QWidget *parent = nullptr);

    // Shows the row as it stands now.
    void update(const VLAccessFirstRunModel::Row &row);

private:
    void recolor();

    std::weak_ptr<VLAccessFirstRunModel> m_model;
    VLAccessKind m_kind;
    VLAccessFirstRunModel::Row m_row;
    QLabel *m_symbol;
    VLLabel *m_why;
    VLLabel *m_hint;
    QWidget *m_granted;
    QLabel *m_grantedIcon;
    VLLabel *m_grantedText;
    QWidget *m_asking;
    VLLabel *m_askingText;
    VLLabel *m_lanLater;
    QPushButton *m_allow;
    QPushButton *m_open;
};

// The wizard's content: header, introduction, the list of rows and the footer.
class VLAccessFirstRunView final : public QWidget
{
    Q_OBJECT
public:
    VLAccessFirstRunView(
        std::shared_ptr<VLAccessFirstRunModel> model, std::function<void()> close, QWidget *parent = nullptr);

    QPushButton *doneButton() const { return m_done; }

private:
    void refresh();
    void recolor();

    std::shared_ptr<VLAccessFirstRunModel> m_model;
    QLabel *m_lock;
    QList<VLAccessFirstRunRow *> m_rows;
    QWidget *m_all;
    QLabel *m_allIcon;
    VLLabel *m_allText;
    VLSpinner *m_spinner;
    QPushButton *m_later;
    QPushButton *m_done;
};

// The wizard window: fixed in size, kept above other windows, owning its model. Closing it, by
// its close box, "Later", "Done" or by itself once everything is granted, stops the poll,
// refreshes the app's report and lets the start logic open a new wizard later.
class VLAccessFirstRunWindow final : public QWidget
{
    Q_OBJECT
public:
    explicit VLAccessFirstRunWindow(std::shared_ptr<VLAccessFirstRunModel> model);
    ~VLAccessFirstRunWindow() override;

    const std::shared_ptr<VLAccessFirstRunModel> &model() const { return m_model; }
    VLAccessFirstRunView *view() const { return m_view; }

    // The pause before closing once everything is granted (2.5 s), shorter in tests.
    void setCloseDelayForTesting(int ms) { m_closeDelayMs = ms; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyScheme();

    std::shared_ptr<VLAccessFirstRunModel> m_model;
    VLAccessFirstRunView *m_view;
    int m_closeDelayMs = 2500;
};
