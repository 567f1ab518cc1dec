#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class VLDecisionStore;
class VLLabel;

// One mode of the bar: a filled ring when on, an empty one when off, then the key, " · " and the
// title. The help text is its tooltip.
class VLModeOption final : public QAbstractButton
{
    Q_OBJECT
public:
    VLModeOption(const QString &key, const QString &title, const QString &help, QWidget *parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return m_on; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont textFont() const;
    bool m_on = false;
};

// A one-line bar that switches the decision mode of the lab server between automatic decisions (A)
// and asking about each (B) through the decision store, with optional content at its right end.
// It shows the store: before the store first read the settings the bar is dimmed and both options
// are off and disabled.
class VLAutoModeBar final : public QWidget
{
    Q_OBJECT
public:
    explicit VLAutoModeBar(VLDecisionStore &store, QWidget *trailing = nullptr, QWidget *parent = nullptr);

    // The opacity the row is drawn at.
    qreal rowOpacity() const;

private:
    // One mode option from its key letter, title, whether it is on, help text and action.
    VLModeOption *opt(const QString &key, const QString &title, const QString &help, std::function<void()> action);
    void refresh();

    VLDecisionStore &m_store;
    VLModeOption *m_a = nullptr;
    VLModeOption *m_b = nullptr;
    QGraphicsOpacityEffect *m_fade = nullptr;
};
