#pragma once

#include <QColor>
#include <QWidget>

// The card of one AI coding session.
class VLStepsPanel : public QWidget
{
    Q_OBJECT
public:
    // The session's fixed colours, the same in both schemes.
    static QColor ok() { return QColor::fromRgbF(0.18f, 0.72f, 0.47f); }
    static QColor warn() { return QColor::fromRgbF(0.89f, 0.63f, 0); }
    static QColor bad() { return QColor::fromRgbF(0.9f, 0.28f, 0.3f); }
    static QColor wait() { return QColor::fromRgbF(0.94f, 0.5f, 0.16f); }
    static QColor off() { return QColor::fromRgbF(0.54f, 0.56f, 0.6f); }
    static QColor second() { return QColor::fromRgbF(0.25f, 0.78f, 0.95f); }
};
