#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QSlider>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class Look;
class QPushButton;
class VLLabel;
class VLLookSettings;
class VLSegmented;

// The texts and values the colour tab shows, worked out from the look.
namespace VLLookColour {

// The styles offered: the named styles, the further ones, then "custom".
QStringList styleIds();
// The name under a swatch: the style's Russian name in every language, the own-colour text for
// "custom", the id itself for a style no list has.
QString styleName(const QString &id);

// "label N %": the value times `factor`, cut to a whole number toward zero. A value that is no
// finite number prints as 0.
QString percentLabel(const QString &label, double value, double factor);

// How readable the text is in the palette the look shows, and whether the palette had to move an
// own text or background colour to get there.
struct Contrast {
    double ratio = 21;
    bool shifted = false;
};
Contrast contrast(const Look &look, bool schemeDark);
// "Text contrast 4.6:1", with " · " and the shifted note after it when shifted; the number has one
// decimal and a point in every language.
QString contrastText(double ratio, bool shifted);

// The seven colours of the hue wheel: hue i / 6, saturation 0.6, brightness 0.95.
QList<QColor> hueWheel();

} // namespace VLLookColour

// A swatch: the style's colours on a rounded tile, its name under it, bold with a 2-point border
// while chosen. A click makes it the look's style and changes nothing else.
class VLSwatch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit VLSwatch(const QString &id, QWidget *parent = nullptr);
    QString id() const { return m_id; }
    bool isSelected() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont nameFont() const;

    QString m_id;
};

// A slider of a look value between two limits, mapped onto a fine whole-number scale. `moved`
// reports only the person's changes (drag, click, keys); `showValue` moves it without a report.
class VLLookSlider : public QSlider
{
    Q_OBJECT
public:
    VLLookSlider(double from, double to, bool hueWheel, QWidget *parent = nullptr);
    void showValue(double value);
    double value() const;

signals:
    void moved(double value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    double m_from;
    double m_to;
    bool m_hueWheel;
};

// A colour well: the colour on a rounded tile; a click opens the platform's colour chooser (no
// opacity), and every colour chosen there is reported with `picked`.
class VLColorWell : public QAbstractButton
{
    Q_OBJECT
public:
    explicit VLColorWell(QWidget *parent = nullptr);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QSize sizeHint() const override;

signals:
    void picked(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void choose();

    QColor m_color;
};

// The colour tab: accent swatches, the hue of the own style, own accent, background and text
// colours with the contrast line, the glass and tint sliders and the theme picker.
class VLLookColorTab : public QWidget
{
    Q_OBJECT
public:
    explicit VLLookColorTab(VLLookSettings &screen);

    QList<VLSwatch *> swatches() const { return m_swatches; }

protected:
    bool event(QEvent *event) override;

private:
    struct OwnRow {
        VLColorWell *well = nullptr;
        QPushButton *remove = nullptr;
        std::function<std::optional<QString>()> get;
        std::function<void(const std::optional<QString> &)> set;
        std::function<QString(bool dark)> fallback;
    };
    QWidget *ownRow(const QString &key, OwnRow row);
    void refresh();

    VLLookSettings &m_screen;
    QList<VLSwatch *> m_swatches;
    QWidget *m_hueRow;
    VLLookSlider *m_hue;
    QList<OwnRow> m_own;
    VLLabel *m_contrast;
    VLLabel *m_glassLabel;
    VLLookSlider *m_glass;
    VLLabel *m_tintLabel;
    VLLookSlider *m_tint;
    VLSegmented *m_theme;
};
