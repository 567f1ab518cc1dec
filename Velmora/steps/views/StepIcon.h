#pragma once

#include <QColor>
#include <QWidget>

class VLActiveLoop;

// The 16-point icon of a step's status: a green check for "done", a red cross for "error", a ring
// with a centre dot and a breathing halo for "now", a dashed ring for any other word. The widget
// leaves room around the icon for the halo.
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

    QSize sizeHint() const override { return { 24, 24 }; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Drawing m_drawing;
    QColor m_color;
    VLActiveLoop *m_loop;
};
