#pragma once

#include <QAbstractButton>
#include <QVariant>
#include <QWidget>

class QButtonGroup;

// A row of joined segments of which one is chosen, each standing for a tag. Choosing a segment
// emits picked(tag); select() shows a tag without emitting, and a tag of no segment shows none.
class SegmentedPicker : public QWidget
{
    Q_OBJECT
public:
    explicit SegmentedPicker(QWidget *parent = nullptr);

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

// One segment of a picker; drawn as the chosen one while checked, with a ring in the glass accent
// while it holds keyboard focus.
class PickerSegment : public QAbstractButton
{
    Q_OBJECT
public:
    explicit PickerSegment(const QString &text, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // Return and Enter choose the focused segment, as Space does.
    void keyPressEvent(QKeyEvent *event) override;
};
