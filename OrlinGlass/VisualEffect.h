#pragma once

#include "OrlinGlass/GlassPalette.h"

#include <QWidget>

class QPainter;

// Stand-in for the platform's visual-effect view: the suite's one material stand-in (the view
// kit draws the same), since nothing blurs what lies behind a window here. The glass levels above
// it keep the layering and opacities of the real thing.
class VisualEffect : public QWidget
{
    Q_OBJECT
public:
    enum class Material { underWindowBackground, ultraThin };
    enum class Blending { behindWindow, withinWindow };

    explicit VisualEffect(Material material = Material::underWindowBackground,
        Blending blending = Blending::behindWindow, QWidget *parent = nullptr);

    Material material() const { return m_material; }
    Blending blending() const { return m_blending; }
    void setMaterial(Material material);
    void setBlending(Blending blending);

    // Fills a path with the material, for views that draw it beneath their own layers.
    static void paint(QPainter &painter, const QPainterPath &path, Material material, GlassScheme scheme);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Material m_material;
    Blending m_blending;
};

// The colour scheme the glass views draw in: the application's appearance now in force.
GlassScheme glassScheme();

// Makes a view redraw whenever the glass look, the system look or the appearance changes.
void redrawOnGlassChanges(QWidget *view);
