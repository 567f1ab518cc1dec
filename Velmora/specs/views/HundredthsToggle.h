#pragma once

#include <QMetaObject>
#include <QString>
#include <QWidget>

class VLToggleRow;

// The switch between whole percent and hundredths: flipping it stores the choice for every suite
// app and tells them; it follows a flip made in any of them.
class VLHundredthsToggle final : public QWidget
{
    Q_OBJECT
public:
    // The title is shown as given, not looked up as a text key.
    explicit VLHundredthsToggle(const QString &title, QWidget *parent = nullptr);

    bool isOn() const { return m_on; }
    VLToggleRow *row() const { return m_row; }

private:
    bool m_on;
    VLToggleRow *m_row;
    QMetaObject::Connection m_notice;
};
