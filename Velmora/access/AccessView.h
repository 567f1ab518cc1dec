#pragma once

#include "Velmora/access/AccessKind.h"
#include "Velmora/access/AccessModel.h"
#include "Velmora/ui/Label.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class VLSpinner;

// A text with a leading symbol, both drawn in one colour of the live look.
class VLAccessSymbolLabel final : public QWidget
{
    Q_OBJECT
public:
    VLAccessSymbolLabel(int pixels, QWidget *parent = nullptr);

    void set(const QString &symbol, const QString &text, VLLabel::Ink ink);
    QString symbol() const { return m_symbol; }
    QString text() const;
    // The colour the text and symbol draw in now.
    QColor color() const;

private:
    void redraw();

    int m_pixels;
    QString m_symbol;
    VLLabel::Ink m_ink;
    QLabel *m_icon;
    VLLabel *m_text;
};

// One permission of one app: the kind's symbol, name, app and reason, a note when there is one,
// the state and the button to the kind's settings pane.
class VLAccessRow final : public QWidget
{
    Q_OBJECT
public:
    explicit VLAccessRow(QWidget *parent = nullptr);

    void setItem(const VLAccessItem &item, bool first);
    const VLAccessItem &item() const { return m_item; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void redraw();
    void fitTrailing();

    VLAccessItem m_item;
    QWidget *m_divider;
    QLabel *m_symbol;
    VLLabel *m_name;
    VLLabel *m_for;
    VLLabel *m_why;
    VLLabel *m_detail;
    QWidget *m_trailing;
    VLAccessSymbolLabel *m_badge;
    QPushButton *m_open;
};

// The suite's permissions panel: title (unless compact), introduction, the file agent with its
// state and its install, restart, settings and file-manager buttons, one row per app and
// permission, a footer with what is still missing and the check-again and done buttons, and a
// footnote. Everything comes from its own model, which it refreshes each time it is shown.
class VLAccessView final : public QWidget
{
    Q_OBJECT
public:
    // Without `onDone` the footer has no Done button.
    VLAccessView(bool compact, std::function<void()> onDone, QWidget *parent = nullptr);

    const std::shared_ptr<VLAccessModel> &model() const { return m_model; }

    // The state label: the state's word and symbol in its colour, at least 96 wide.
    static void badge(VLAccessSymbolLabel *label, VLAccessState state);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *agentPanel();
    void render();
    void renderAgent();
    void renderRows();
    void renderFooter();

    std::shared_ptr<VLAccessModel> m_model;
    std::function<void()> m_onDone;

    // The agent block.
    VLAccessSymbolLabel *m_agentBadge = nullptr;
    VLLabel *m_agentStatus = nullptr;
    VLLabel *m_agentHow = nullptr;
    VLLabel *m_agentNote = nullptr;
    QPushButton *m_install = nullptr;
    QPushButton *m_restart = nullptr;
    QPushButton *m_openFullDisk = nullptr;
    QPushButton *m_reveal = nullptr;

    QWidget *m_rowsBox = nullptr;
    QList<VLAccessRow *> m_rows;

    VLAccessSymbolLabel *m_summary = nullptr;
    VLSpinner *m_spinner = nullptr;
    QPushButton *m_recheck = nullptr;
    QPushButton *m_done = nullptr;
};
