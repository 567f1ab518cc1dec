#pragma once

#include "Velmora/menubar/MenuEntryViews.h"
#include "Velmora/menubar/MenuModel.h"

#include "Velmora/ui/Divider.h"

#include <QWidget>

#include <functional>

class VLSparkline;

// A tile group: up to three tiles a line, each one row of the group.
class VLMenuTiles : public QWidget
{
    Q_OBJECT
public:
    VLMenuTiles(const QList<VLMenuRow> &rows, std::function<void(const VLMenuRow &)> act, QWidget *parent = nullptr);
    // Columns for a number of rows: the number, but 1 to 3.
    static int columns(int rows);
};

// One tile: the row's icon with its pill over the corner, the title and the value.
class VLMenuTile : public VLMenuHoverButton
{
    Q_OBJECT
public:
    VLMenuTile(const VLMenuRow &row, std::function<void()> run, QWidget *parent = nullptr);

    const VLMenuRow &row() const { return m_row; }
    QString shownSymbol() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VLMenuRow m_row;
    std::function<void()> m_run;
};

// A chart entry: the series as a sparkline in a 44-high box, with its labels and caption.
class VLMenuChartView : public QWidget
{
    Q_OBJECT
public:
    explicit VLMenuChartView(const VLMenuChart &chart, QWidget *parent = nullptr);
    VLSparkline *sparkline() const { return m_sparkline; }

    // The most points a chart draws; longer series are averaged down to it.
    static constexpr int maxPoints = 160;

private:
    VLSparkline *m_sparkline = nullptr;
};

// The appearance row at the bottom of the panel.
class VLMenuLookButton : public VLMenuHoverButton
{
    Q_OBJECT
public:
    explicit VLMenuLookButton(std::function<void()> run, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> m_run;
};

// A divider line at opacity 0.5.
class VLMenuDivider : public VLDivider
{
    Q_OBJECT
public:
    explicit VLMenuDivider(QWidget *parent = nullptr);
};
