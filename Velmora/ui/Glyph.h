#pragma once

#include <QWidget>

#include <functional>

// One symbol of the symbol table at a point size, in a colour settled for the scheme it is drawn
// in, at the screen's own pixel density.
class VLGlyph : public QWidget
{
    Q_OBJECT
public:
    using Ink = std::function<QColor(bool dark)>;

    VLGlyph(const QString &symbol, qreal pointSize, Ink ink, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    QColor inkColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    qreal m_pointSize;
    Ink m_ink;
};
