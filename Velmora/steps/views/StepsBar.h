#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

#include <optional>

class QVariantAnimation;
class VLActiveLoop;

// A 5-point-high progress bar as wide as its place: a faint track with a capsule filled to the
// percent by a gradient of `colors`, or, when indeterminate, a chunk of the same gradient that
// sweeps from left to right every 1.8 seconds while the application is active.
class VLStepsBar final : public QWidget
{
    Q_OBJECT
public:
    VLStepsBar(
        std::optional<double> percent, bool indeterminate, const QList<QColor> &colors, QWidget *parent = nullptr);

    // A change of percent eases the fill to its new width over half a second.
    void set(std::optional<double> percent, bool indeterminate, const QList<QColor> &colors);

    // The filled part's width on a bar `width` points wide: the percent's share, at most all
    // of it and at least a 5-point stub (no, negative or unknown percent counts as 0).
    static qreal fillWidth(std::optional<double> percent, qreal width);
    // The width the fill is drawn at now, and the one it is heading for.
    qreal shownFill() const;
    qreal targetFill() const { return fillWidth(m_percent, width()); }
    bool indeterminate() const { return m_indeterminate; }
    QList<QColor> colors() const { return m_colors; }
    // The chunk is sweeping now.
    bool sweeping() const;

    QSize sizeHint() const override { return { 200, 5 }; }
    QSize minimumSizeHint() const override { return { 10, 5 }; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<double> m_percent;
    bool m_indeterminate;
    QList<QColor> m_colors;
    VLActiveLoop *m_loop;
    QVariantAnimation *m_ease; // the fill's share of the bar, 0…1
};
