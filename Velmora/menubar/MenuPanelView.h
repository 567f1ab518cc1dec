#pragma once

#include "Velmora/ui/Background.h"

#include <QPointer>
#include <QScrollArea>
#include <QWidget>

class QLineEdit;
class QToolButton;
class QVBoxLayout;
class VLLabel;
class VLMenuDivider;
class VLMenuLookButton;
class VLMenuStore;

// A widget's natural height at a width: the larger of its height for that width and its size
// hint's height, at least 1 and at most 100000.
double vlIdealHeight(QWidget *view, double width);

// The rows of the panel: the model's entries filtered by the search text, worked out again
// whenever the model or the text changes, or "nothing found" when a search matches nothing.
class VLMenuRows : public QWidget
{
    Q_OBJECT
public:
    explicit VLMenuRows(VLMenuStore *store, QWidget *parent = nullptr);
    VLLabel *emptyText() const { return m_empty; }
    // The rows are as high as their width makes them (wrapping texts), never higher: the
    // minimum of each row, guessed at a narrow width, would make them taller than needed.
    QSize minimumSizeHint() const override { return hasHeightForWidth() ? QSize(0, 0) : sizeHint(); }

signals:
    // The rows were built again (their height may have changed).
    void rebuilt();

private:
    void rebuild();

    QPointer<VLMenuStore> m_store;
    QVBoxLayout *m_layout;
    VLLabel *m_empty;
};

// The search field: a magnifier, the text field bound to the store's search text, and a clear
// button while there is any text. With `live` it takes the keyboard focus when shown and at
// every opening of the panel.
class VLMenuSearchBar : public QWidget
{
    Q_OBJECT
public:
    VLMenuSearchBar(VLMenuStore *store, bool live, QWidget *parent = nullptr);
    QLineEdit *field() const { return m_field; }
    QToolButton *clearButton() const { return m_clear; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void takeFocus();

    QPointer<VLMenuStore> m_store;
    bool m_live;
    QWidget *m_box;
    QLineEdit *m_field;
    QToolButton *m_clear;
};

// The scroll view around the rows once they do not fit. Bare, it is as high as its rows and
// never scrolls; the wheel over a row scrolls the rows.
class VLMenuScroller : public QScrollArea
{
    Q_OBJECT
public:
    explicit VLMenuScroller(QWidget *content, QWidget *parent = nullptr);
    void setBare(bool bare);
    bool isBare() const { return m_bare; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_bare = true;
};

// The panel's content: the search field when the model wants one, the rows (in the scroller
// while the store has a scroll height), and the appearance button under a divider, on the look's
// background, which the view draws itself; 332 wide. In `measure` mode nothing acts, takes
// focus or calls back.
class VLMenuPanelView : public VLBackground
{
    Q_OBJECT
public:
    VLMenuPanelView(VLMenuStore *store, bool measure, QWidget *parent = nullptr);

    VLMenuSearchBar *searchBar() const { return m_search; }
    VLMenuRows *rows() const { return m_rows; }
    VLMenuScroller *scroller() const { return m_scroller; }
    VLMenuLookButton *lookButton() const { return m_look; }

private:
    void sync();

    QPointer<VLMenuStore> m_store;
    bool m_measure;
    QVBoxLayout *m_layout;
    VLMenuSearchBar *m_search;
    VLMenuRows *m_rows;
    VLMenuScroller *m_scroller = nullptr;
    QWidget *m_lookPart;
    VLMenuLookButton *m_look;
};
