#pragma once

#include <QString>
#include <QTextEdit>

// A highlighted text (see VLSmart) in the system font at a size, in the primary label colour or,
// when calm, the quieter secondary one. The runs' own colours and fonts win over both. The text is
// outside input, so it is laid into the document piece by piece as plain text, never read as
// markup. It is read-only and selectable, wraps to the width it is given and always takes the
// height it needs there: it never scrolls and is never cut.
class VLSmartText final : public QTextEdit
{
    Q_OBJECT
public:
    VLSmartText(const QString &text, double size, bool calm, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    double fontSize() const { return m_size; }
    bool calm() const { return m_calm; }

    // Whether the runs are drawn in the dark scheme's colours now.
    bool drawnDark() const { return m_dark; }

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // The text never scrolls, so the wheel goes on to the view around it.
    void wheelEvent(QWheelEvent *event) override;

private:
    // Lays the highlighted text into the document in the colours of the scheme in force; `force`
    // also when that scheme is the one already drawn (the desktop's accent changed).
    void fill(bool force);

    QString m_text;
    double m_size;
    bool m_calm;
    bool m_dark = false;
    bool m_filled = false;
    int m_lastHeight = -1;
};
