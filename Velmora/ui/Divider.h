#pragma once

#include <QWidget>

// A thin line across its container, 1 pixel high, in the scheme's primary colour at `opacity`.
class VLDivider : public QWidget
{
    Q_OBJECT
public:
    explicit VLDivider(qreal opacity, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_opacity;
};
