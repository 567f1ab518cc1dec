#pragma once

#include <QWidget>

class VLAIConn;
class VLLabel;

// One line that tells whether the AI can be used: a small coloured dot and a short text that follow
// the AI connection. While the connection is being checked the line is empty, and coming on screen
// then asks for one refresh.
class VLAIStatusLine final : public QWidget
{
    Q_OBJECT
public:
    explicit VLAIStatusLine(QWidget *parent = nullptr);
    explicit VLAIStatusLine(VLAIConn &ai, QWidget *parent = nullptr);

    QString text() const;
    // The dot's colour; invalid while no dot shows.
    QColor dotColor() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    VLAIConn &m_ai;
    QWidget *m_dot = nullptr;
    VLLabel *m_text = nullptr;
};
