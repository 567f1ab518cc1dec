#pragma once

#include "Velmora/look/PaletteBox.h"

#include <QWidget>

#include <optional>

// Four bars of rising height (5, 8, 11 and 14 points, 4 wide, 2 apart, bottom-aligned); the first
// `level` of them lit in the given colour or the look's accent, the rest in the primary colour at
// 0.22. Levels below 0 light none, above 4 all.
class VLSignalBars : public QWidget
{
    Q_OBJECT
public:
    explicit VLSignalBars(int level, const std::optional<VLLiveColor> &color = std::nullopt, QWidget *parent = nullptr);

    int level() const { return m_level; }
    void setLevel(int level);
    void setColor(const std::optional<VLLiveColor> &color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_level;
    std::optional<VLLiveColor> m_color;
};
