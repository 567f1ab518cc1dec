#pragma once

#include <QAbstractButton>
#include <QVariant>
#include <QWidget>

class QButtonGroup;

// The kit's segmented control, drawn from the live look: a row of joined segments of which one is
// chosen, each standing for a tag. Choosing a segment with the mouse or the keyboard emits
// picked(tag); select() shows a tag without emitting, and a tag of no segment shows none. The
// segments share the width they are given; a text that does not fit is elided.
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

signals:
    void picked(const QVariant &tag);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QButtonGroup *m_group;
    QList<QVariant> m_tags;
};

// One segment of the control; drawn as the chosen one while checked.
class VLSegment : public QAbstractButton
{
    Q_OBJECT
public:
    explicit VLSegment(const QString &text, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void restyle();
};
