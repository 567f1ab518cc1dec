#pragma once

#include "Velmora/menubar/MenuModel.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;
class VLMenuStore;
class VLLabel;
class VLMiniSwitch;

// How the drop-down panel draws one entry of a menu model. Colours, fonts and sizes come from the
// live look; the only state a view keeps is whether the pointer is over it.

// The colour of a tone in a scheme, or the look's accent colour for no tone.
QColor vlMenuToneColor(std::optional<VLMenuTone> tone, bool dark);

// The symbol a row shows: the resolved name, or "macwindow" when the icon table lacks it.
QString vlMenuSymbol(const std::optional<QString> &symbol, const QString &bundle);

// A symbol of the icon table drawn in a colour of the scheme, centred in the view's frame.
class VLMenuSymbolView : public QWidget
{
    Q_OBJECT
public:
    using Ink = std::function<QColor(bool dark)>;
    VLMenuSymbolView(const QString &symbol, qreal pointSize, Ink ink, QSize frame, QWidget *parent = nullptr);
    QString symbol() const { return m_symbol; }
    void setInk(Ink ink);
    QSize sizeHint() const override { return m_frame; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    qreal m_pointSize;
    Ink m_ink;
    QSize m_frame;
};

// A small badge: the text (11 semibold) in the tone colour on a capsule of it at 0.18.
class VLMenuPill : public QWidget
{
    Q_OBJECT
public:
    VLMenuPill(const QString &text, std::optional<VLMenuTone> tone, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QSize sizeHint() const override;

    // The pill's size and painting, shared with the rows and tiles that draw it in place.
    static QSizeF measure(const QString &text);
    static void paint(QPainter &p, const QRectF &rect, const QString &text, std::optional<VLMenuTone> tone, bool dark);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    std::optional<VLMenuTone> m_tone;
};

// A button that tracks the pointer over it and draws itself; disabled ones do not react.
class VLMenuHoverButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit VLMenuHoverButton(QWidget *parent = nullptr);
    bool hover() const { return m_hover; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool m_hover = false;
};

// The clickable row of actions and submenu titles: icon, title, pill, value, chevron.
class VLMenuButton : public VLMenuHoverButton
{
    Q_OBJECT
public:
    struct Fields {
        std::optional<QString> symbol;
        QString title;
        std::optional<QString> pill;
        std::optional<VLMenuTone> tone;
        std::optional<QString> value;
        bool enabled = true;
        int depth = 0;
        QString bundle;
        std::optional<QString> chevron;
        std::optional<QString> hint;
        std::function<void()> run;
    };
    explicit VLMenuButton(Fields fields, QWidget *parent = nullptr);

    const Fields &fields() const { return m_f; }
    void setChevron(const std::optional<QString> &chevron);
    // The icon drawn, or empty for none.
    QString shownSymbol() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Fields m_f;
};

// A toggle entry: its icon, the title and a small switch at the trailing edge; only the switch
// reacts to clicks.
class VLMenuToggleRow : public QWidget
{
    Q_OBJECT
public:
    VLMenuToggleRow(const VLMenuToggle &t, int depth, std::function<void()> changed, QWidget *parent = nullptr);
    VLMiniSwitch *toggle() const { return m_toggle; }
    VLLabel *title() const { return m_title; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    VLMenuToggle m_t;
    std::function<void()> m_changed;
    VLLabel *m_title = nullptr;
    VLMiniSwitch *m_toggle = nullptr;
    bool m_hover = false;
};

// Any entry, drawn by its kind; a submenu folds its nested entries open and shut.
class VLMenuEntryView : public QWidget
{
    Q_OBJECT
public:
    VLMenuEntryView(const VLMenuEntry &entry, VLMenuStore *store, int depth, QWidget *parent = nullptr);

    const VLMenuEntry &entry() const { return m_entry; }
    int depth() const { return m_depth; }
    // A submenu's title row and whether its nested entries are shown.
    VLMenuButton *subButton() const { return m_subButton; }
    bool isOpen() const;

private:
    void buildInfo(const VLMenuEntry::Info &info);
    void buildSubmenu(const VLMenuSub &sub);
    void syncSubmenu(bool animate);

    VLMenuEntry m_entry;
    QPointer<VLMenuStore> m_store;
    int m_depth;
    QVBoxLayout *m_layout;
    VLMenuButton *m_subButton = nullptr;
    QWidget *m_nested = nullptr;
    bool m_shownOpen = false;
};
