#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QMargins>
#include <QWidget>

#include <functional>

class QLayout;
class VLLabel;

// The small pieces the devices list, the send panel and the send button are made of.

// A capsule button: its title on a continuous-corner capsule filled with the tint at `fill` and
// outlined with it at `outline`, one point wide, the title in the default text colour. The same
// painting serves the list's pills, the panel's way buttons and the send button, which differ in
// font, padding and opacities. A button with a layout of its own (its margins holding the padding
// and the outline) shows that layout's widgets in place of a title. Disabled, it is drawn at 0.45
// opacity.
class VLSendCapsule final : public QAbstractButton
{
    Q_OBJECT
public:
    using Tint = std::function<QColor(bool dark)>;
    VLSendCapsule(const QString &title, Tint tint, qreal fill, qreal outline, const QFont &font,
        const QMargins &padding, QWidget *parent = nullptr);

    // The opacity the button is drawn at now.
    qreal shownOpacity() const { return isEnabled() ? 1.0 : 0.45; }
    QColor tint(bool dark) const { return m_tint(dark); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static QColor blue(bool dark);
    static QColor orange(bool dark);
    static QColor secondary(bool dark);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    Tint m_tint;
    qreal m_fill;
    qreal m_outline;
    QMargins m_padding;
};

// The kit's caption and caption-2 fonts at a weight, and caption 2 in the monospaced face.
namespace VLSendFonts {
QFont caption(QFont::Weight weight = QFont::Normal);
QFont caption2(QFont::Weight weight = QFont::Medium);
QFont caption2Mono();
} // namespace VLSendFonts

// A text of the send views, named for tests. Device names, results, notes, statuses and history
// lines come from other programs' files: shown as they are, never read as markup.
VLLabel *vlSendText(const QString &name, const QFont &font, bool wrap, QWidget *parent);

// Removes and deletes every item of a layout, with the widgets and layouts in it.
void vlSendClear(QLayout *layout);

// A plain button showing one symbol of the kit's table in the secondary ink.
class VLSendSymbolButton final : public QAbstractButton
{
    Q_OBJECT
public:
    VLSendSymbolButton(const QString &symbol, qreal pointSize, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    qreal m_pointSize;
};

// The plain 6 × 6 online dot: green online, gray at 0.6 offline.
class VLSendDot final : public QWidget
{
    Q_OBJECT
public:
    explicit VLSendDot(QWidget *parent = nullptr);
    void setOnline(bool online);
    bool online() const { return m_online; }
    QSize sizeHint() const override { return { 6, 6 }; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_online = false;
};

// A QR code at 92 × 92 points without smoothing, so that its modules stay sharp, inset by 4 on a
// white rounded rectangle of radius 6.
class VLSendQr final : public QWidget
{
    Q_OBJECT
public:
    explicit VLSendQr(const QImage &image, QWidget *parent = nullptr);
    const QImage &image() const { return m_image; }
    QSize sizeHint() const override { return { 100, 100 }; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};
