#pragma once

#include <QColor>
#include <QWidget>

class VLActiveLoop;
class VLSpill;

// The 16-point icon of a step's status: a green check for "done", a red cross for "error", a ring
// with a centre dot and a breathing halo for "now", a dashed ring for any other word. The layout
// gives it the icon's 16 points; the halo, 24 across, reaches beyond them on the spill host (see
// VLSpill).
class VLStepIcon final : public QWidget
{
    Q_OBJECT
public:
    enum class Drawing { done, error, now, waiting };

    VLStepIcon(const QString &status, const QColor &color, QWidget *parent = nullptr);

    void set(const QString &status, const QColor &color);
    Drawing drawing() const { return m_drawing; }
    static Drawing drawingOf(const QString &status);
    // The halo is breathing now.
    bool breathing() const;
    // The ancestor on which the halo is drawn beyond the icon's box; null cuts it at the box.
    void setSpillHost(QWidget *host);

    QSize sizeHint() const override { return { 16, 16 }; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void draw(QPainter &p) const;

    Drawing m_drawing;
    QColor m_color;
    VLActiveLoop *m_loop;
    VLSpill *m_spill;
};
