#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// The two tones of the kit's pictures, both in the look's accent colour of a scheme:
//  - vlIcon: a symbol from the symbol table drawn in the accent colour (its secondary parts
//    lighter, as the table draws them);
//  - vlToned: any picture desaturated and then multiplied by the accent colour, one-coloured.
QImage vlIcon(const QString &symbol, qreal pointSize, bool dark, qreal scale = 2);
QImage vlToned(const QImage &picture, bool dark);

// A picture that follows the look: a symbol toned with vlIcon, or a picture toned with vlToned,
// redrawn on every change of look and scheme.
class VLIconView : public QWidget
{
    Q_OBJECT
public:
    VLIconView(const QString &symbol, qreal pointSize, QWidget *parent = nullptr);
    VLIconView(const QImage &picture, const QSize &size, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    qreal m_pointSize = 0;
    QImage m_picture;
    QSize m_size;
};
