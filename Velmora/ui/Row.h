#pragma once

#include <QWidget>

class VLLabel;

// A label and its value on one line: the label in the look's dim colour and the inherited font,
// at least 12 points of space, then the value (12 monospaced when `mono`, else 13), aligned to the
// trailing edge, wrapping, and selectable so that it can be copied. Both sit on one baseline.
class VLRow : public QWidget
{
    Q_OBJECT
public:
    VLRow(const QString &label, const QString &value, bool mono = false, QWidget *parent = nullptr);

    VLLabel *labelText() const { return m_label; }
    VLLabel *valueText() const { return m_value; }
    void setValue(const QString &value);

private:
    void restyle();

    VLLabel *m_label;
    VLLabel *m_value;
    bool m_mono;
};
