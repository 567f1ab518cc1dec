#pragma once

#include "Velmora/lab/AIChat.h"

#include <QStringList>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class VLAIConn;
class VLAIConnectView;
class VLLabel;
class VLSpinner;

// The chat panel about one matter that waits for the owner: the conversation as bubbles, the
// answer the AI suggests with a button that hands it to the host, quick questions while the chat
// is empty, and the input row with the model menu. While no model is ready the connect view takes
// its place, and a spinner while the connection is being checked. The conversation lives as long
// as the view.
class VLAIChatView final : public QWidget
{
    Q_OBJECT
public:
    VLAIChatView(const QString &context, const QString &rule, const QStringList &quick,
        std::function<void(const QString &)> onAnswer, QWidget *parent = nullptr);
    VLAIChatView(VLAIConn &ai, const QString &context, const QString &rule, const QStringList &quick,
        std::function<void(const QString &)> onAnswer, QWidget *parent = nullptr);

    VLAIChat &chat() { return m_chat; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    // One message as it shows: its row, its text on the tint, and what it was drawn from.
    struct Bubble {
        QUuid id;
        QWidget *row = nullptr;
        VLLabel *text = nullptr;
        QString drawn; // the message's text when last shown
        bool streaming = false;
        bool error = false;
    };

    // The row of one message.
    Bubble bubble(const VLAIChat::Msg &msg);
    // Shows the message's present text and tint in its bubble.
    void fill(Bubble &shown, const VLAIChat::Msg &msg);
    void sendTyped();
    void chatChanged();
    // Makes one bubble per message, keeping those of messages that stay.
    void rebuildBubbles();
    // Brings the bubbles' texts up to the messages, for the same messages as shown.
    void updateBubbles();
    // What follows the connection: chat or connect view, and the model menu.
    void refresh();
    // What follows the conversation and the typed text: the suggestion, quick row and buttons.
    void refreshChat();

    VLAIConn &m_ai;
    VLAIChat m_chat;
    QStringList m_quick;
    std::function<void(const QString &)> m_onAnswer;

    QList<Bubble> m_shown;
    // A streamed answer grows many times a frame; its bubble follows once a frame.
    QTimer m_frame;

    QWidget *m_chatPane = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_bubbles = nullptr;
    QWidget *m_suggestionRow = nullptr;
    VLLabel *m_suggestion = nullptr;
    QWidget *m_quickRow = nullptr;
    QList<QPushButton *> m_quickButtons;
    QLineEdit *m_text = nullptr;
    QToolButton *m_models = nullptr;
    QPushButton *m_send = nullptr;
    VLAIConnectView *m_connect = nullptr;
    VLSpinner *m_checking = nullptr;
};
