#pragma once

#include <QAbstractButton>
#include <QVariant>
#include <QWidget>

class QButtonGroup;

// The kit's segmented control, drawn from the live look: a row of joined segments of which one is
// chosen, each standing for a tag. Choosing a segment with the mouse or the keyboard emits
// picked(tag); select() shows a tag without emitting, and a tag of no segment shows none. The
// segments share the width they are given; a text that does not fit wraps onto a second line.
class VLSegmented : public QWidget
{
    Q_OBJECT
public:
    explicit VLSegmented(QWidget *parent = nullptr);

    QAbstractButton *addSegment(const QString &text, const QVariant &tag, const QString &objectName);
    void setSegmentText(int index, const QString &text);
    void select(const QVariant &tag);
    QVariant selected() const; // invalid when no segment is chosen
    int count() const;
    QAbstractButton *segment(int index) const;
    // The opacity of the primary colour the dividers between unchosen segments are drawn in.
    static double dividerOpacity(double contrast);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void picked(const QVariant &tag);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();

    QButtonGroup *m_group;
    QList<QVariant> m_tags;
    int m_height = 0; // the height the segments' texts need at the present width
};

// One segment of the control; drawn as the chosen one while checked.
class VLSegment : public QAbstractButton
{
    Q_OBJECT
public:
    explicit VLSegment(const QString &text, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The height its text needs at a width: one line, or two where it has to wrap.
    int heightFor(int width) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void restyle();
    QFont drawFont() const;
};
