#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class VLWorking;

// The pairing panel's QR block: 268 × 268 points. With a code image, the image drawn without
// smoothing at 244 × 244 on a white card with 12 points around it; while entry is closed the card
// is blurred (radius 11, its edges fading out) and drawn at 45 %. Without an image, a faint rounded
// square with the working indicator in its middle.
class VLPairQr final : public QWidget
{
    Q_OBJECT
public:
    explicit VLPairQr(QWidget *parent = nullptr);

    static constexpr int side = 268;
    static constexpr int codeSide = 244;
    static constexpr qreal closedBlur = 11;
    static constexpr qreal closedOpacity = 0.45;

    // The code image (absent: the placeholder) and whether entry is open.
    void setCode(const std::optional<QImage> &image, bool open);

    bool showsCode() const { return !m_image.isNull(); }
    qreal blurRadius() const { return showsCode() && !m_open ? closedBlur : 0; }
    qreal codeOpacity() const { return showsCode() && !m_open ? closedOpacity : 1; }
    VLWorking *spinner() const { return m_spinner; }

    QSize sizeHint() const override { return { side, side }; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QImage card(qreal scale) const;

    QImage m_image;
    bool m_open = true;
    VLWorking *m_spinner;
    QImage m_blurred; // the closed card, made once per image and pixel density
    qreal m_blurredScale = 0;
};

// A painted surface under its child widgets: `paint` fills the widget's rectangle in the scheme
// it is drawn in.
class VLPairSurface final : public QWidget
{
    Q_OBJECT
public:
    using Paint = std::function<void(QPainter &, const QRectF &, bool dark)>;
    explicit VLPairSurface(Paint paint, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Paint m_paint;
};

// The status row's plain dot: an 8 × 8 filled circle, green for the good state, else orange.
class VLPairDot final : public QWidget
{
    Q_OBJECT
public:
    explicit VLPairDot(QWidget *parent = nullptr);
    void setGood(bool good);
    bool isGood() const { return m_good; }
    QColor color() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_good = false;
};

// A symbol and a title side by side in one font. Filled: a capsule in the accent colour with a
// white label, padded 20 × 10 (the Allow button). Plain: no bezel, the label in the accent
// colour (the new-code button). Keyboard focus draws the kit's ring.
class VLPairButton final : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Kind { filled, plain };
    VLPairButton(Kind kind, const QString &symbol, const QColor &accent, double pointSize, QFont::Weight weight,
        QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSizeF glyphSize() const;
    QColor ink() const;

    Kind m_kind;
    QString m_symbol;
    QColor m_accent;
};
