#pragma once

#include <QLayout>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

// A layout that places its widgets left to right at their ideal sizes and starts a new line when
// the next one does not fit; `spacing` is both the gap between neighbours and between lines. A
// widget alone on its line never wraps and is never shrunk, however wide. Hidden widgets take no
// place. Nothing is cached between measuring and placing.
class VLWrapRow final : public QLayout
{
public:
    explicit VLWrapRow(qreal spacing, QWidget *parent = nullptr);
    ~VLWrapRow() override;

    qreal wrapSpacing() const { return m_spacing; }

    // The size for ideal sizes `sizes` in a proposed width; no width: all on one line.
    static QSizeF sizeThatFits(std::optional<qreal> width, const QList<QSizeF> &sizes, qreal spacing);
    // Where each of `sizes` goes inside `bounds`.
    static QList<QRectF> place(const QRectF &bounds, const QList<QSizeF> &sizes, qreal spacing);

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    // The shown items and their ideal sizes.
    QList<QLayoutItem *> shown() const;
    static QList<QSizeF> idealSizes(const QList<QLayoutItem *> &items);
    QSize withMargins(const QSizeF &size) const;

    QList<QLayoutItem *> m_items;
    qreal m_spacing;
};
