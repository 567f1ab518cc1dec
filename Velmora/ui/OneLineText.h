#pragma once

#include <QFont>
#include <QWidget>

#include <functional>

// One line of text cut at its end with "…" when the space is short, in a colour settled for the
// scheme it is drawn in. A lead part may stand before the text in a heavier weight ("Offline ·
// …"); the whole line is then cut as one, the lead last. It asks for its whole width but takes
// less.
class VLOneLineText : public QWidget
{
    Q_OBJECT
public:
    using Ink = std::function<QColor(bool dark)>;

    explicit VLOneLineText(const QFont &font, QWidget *parent = nullptr);

    void setText(const QString &text, const QString &lead = {});
    // The whole line, the lead included.
    QString text() const { return m_lead + m_text; }
    // What fits at the present width.
    QString shownText() const;

    void setLeadWeight(QFont::Weight weight);
    void setInk(Ink ink);
    QColor inkColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont leadFont() const;
    // The lead and the text as they fit in `width`.
    std::pair<QString, QString> fitted(int width) const;

    QString m_text;
    QString m_lead;
    QFont::Weight m_leadWeight = QFont::DemiBold;
    Ink m_ink;
};
