#pragma once

#include "Velmora/look/Palette.h"
#include "Velmora/look/Tokens.h"

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QWidget>

class Look;
class QGridLayout;
class QHBoxLayout;
class VLLookSettings;

// What a preset's tile shows, worked out from the preset and the live look: the gradient pair, the
// check mark, light or dark, the palette the preset would give, the text colour, corners, height.
struct VLPresetTileLook {
    QColor c1;
    QColor c2;
    bool selected = false;
    bool dark = false;
    VLPalette palette;
    QColor text;
    qreal radius = 0;
    qreal height = 40;

    // The tile of preset `p` on top of `look`, in a screen of the dark or light scheme.
    static VLPresetTileLook of(const VLPreset &p, const Look &look, bool schemeDark);
    // 40 without a density, 34 up to 0.85, else min(density, 1.2) × 40.
    static qreal heightOf(const VLPreset &p);
};

// One preset as a tile: a sample of its colours, veils, picture, text size, corners and height,
// marked while the look matches it. A click applies the whole preset at once and passes it on.
class VLPresetTile : public QAbstractButton
{
    Q_OBJECT
public:
    explicit VLPresetTile(const VLPreset &preset, QWidget *parent = nullptr);

    VLPreset preset() const { return m_preset; }
    VLPresetTileLook tileLook() const;
    bool hasThumbnail() const { return !m_thumbnail.isNull(); }
    QSize thumbnailSize() const { return m_thumbnail.size(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The background picture's thumbnail arrived (or turned out to be missing).
    void thumbnailSettled();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void loadThumbnail();

    VLPreset m_preset;
    QImage m_thumbnail;
};

// A skin set's chip: its name on a capsule, filled with the look's gradient while chosen.
class VLSetChip : public QAbstractButton
{
    Q_OBJECT
public:
    VLSetChip(const QString &id, const QString &name, QWidget *parent = nullptr);
    QString id() const { return m_id; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont chipFont() const;

    QString m_id;
    bool m_selected = false;
};

// The themes tab: the look's skin sets as chips and the chosen set's presets as a grid of tiles.
class VLLookThemesTab : public QWidget
{
    Q_OBJECT
public:
    explicit VLLookThemesTab(VLLookSettings &screen);

    // The set on show: the one the person picked, else the first holding the look's preset, else
    // the first set.
    VLSkinSet currentSet() const;
    QList<VLSetChip *> chips() const { return m_chips; }
    QList<VLPresetTile *> tiles() const { return m_tiles; }

private:
    void refresh();
    void rebuildTiles(const VLSkinSet &set);

    VLLookSettings &m_screen;
    QList<VLSetChip *> m_chips;
    QList<VLPresetTile *> m_tiles;
    QString m_shownSet;
    QList<VLSkinSet> m_sets;
    QHBoxLayout *m_chipRow;
    QGridLayout *m_grid;
};
