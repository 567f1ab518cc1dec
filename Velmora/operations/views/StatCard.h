#pragma once

#include "Velmora/ui/StatusDot.h"

#include <QWidget>

// The glowing status dot of the health views: the kit's dot, under the name the health views use.
using VLStatDot = VLStatusDot;

// The frosted card that frames one health figure: its content inset by 9 points and stretched to
// the full width offered, on the ultra-thin material in a rounded rectangle of radius 12 with an
// 8 % border of the primary text colour inside its edge. The radius stays 12 whatever the look.
class VLStatCard : public QWidget
{
    Q_OBJECT
public:
    // Takes `content` as its child.
    explicit VLStatCard(QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }

    static constexpr qreal radius = 12;
    static constexpr int inset = 9;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_content;
};
