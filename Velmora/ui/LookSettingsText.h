#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

class VLLabel;
class VLLookSettings;
class VLLookSlider;
class VLSegmented;
class VLWorking;

// The texts and values the text and shape tabs show, worked out from the look.
namespace VLLookText {

// "label N %": the value times `factor`, rounded to a whole number with halves away from zero. A
// value that is no finite number prints as 0.
QString roundedLabel(const QString &label, double value, double factor);

// The density segment a density falls in: "compact" below 0.9, "roomy" above 1.12, else "normal".
QString densityTag(double density);
// The density a segment stands for: 0.8, 1.0 or 1.25.
double densityOf(const QString &tag);

} // namespace VLLookText

// Tiles in rows of equal columns, `gap` apart both ways: a fixed number of columns, or as many of at
// least `minWidth` as fit. Each row is as high as its tallest tile's size hint, and the grid's
// height follows the width it is given.
class VLTileGrid : public QWidget
{
public:
    VLTileGrid(int minWidth, int columns, int gap, QWidget *parent = nullptr);
    void add(QWidget *tile);
    void clear();
    QList<QWidget *> tiles() const { return m_tiles; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int columns(int width) const;
    int rowHeight() const;

    const int m_minWidth;
    const int m_columns;
    const int m_gap;
    QList<QWidget *> m_tiles;
};

// One tile of the working indicators: the indicator of its style (the still dotted circle in a
// snapshot) over its name, bold while chosen, in a rounded frame whose corners follow the look's
// radius. A click makes it the look's indicator.
class VLWorkingTile : public QAbstractButton
{
    Q_OBJECT
public:
    VLWorkingTile(const QString &id, const QString &name, QWidget *parent = nullptr);
    QString id() const { return m_id; }
    bool isSelected() const;
    // Whether the animated indicator is on show (not in a snapshot).
    bool showsIndicator() const;
    qreal cornerRadius() const;
    QColor borderColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QFont nameFont() const;
    void place();

    QString m_id;
    VLWorking *m_indicator;
};

// The text tab: font, text size and contrast of the look, and a note on what they change.
class VLLookTextTab : public QWidget
{
    Q_OBJECT
public:
    explicit VLLookTextTab(VLLookSettings &screen);

private:
    void refresh();

    VLLookSettings &m_screen;
    VLSegmented *m_font;
    VLLabel *m_textLabel;
    VLLookSlider *m_text;
    VLLabel *m_contrastLabel;
    VLLookSlider *m_contrast;
};

// The shape tab: corner radius, density (three segments and a fine slider of the same value) and
// the working indicator.
class VLLookShapeTab : public QWidget
{
    Q_OBJECT
public:
    explicit VLLookShapeTab(VLLookSettings &screen);

    QList<VLWorkingTile *> tiles() const { return m_tiles; }

private:
    void refresh();

    VLLookSettings &m_screen;
    VLLabel *m_radiusLabel;
    VLLookSlider *m_radius;
    VLSegmented *m_density;
    VLLabel *m_densityLabel;
    VLLookSlider *m_densitySlider;
    QList<VLWorkingTile *> m_tiles;
};
