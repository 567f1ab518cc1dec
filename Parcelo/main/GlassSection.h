#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

// The frame of every section of the window: a small upper-case title above a glass card that
// spans the full width and holds the content at its leading edge. Holds no state.
class GlassSection : public QWidget
{
    Q_OBJECT
public:
    explicit GlassSection(const QString &title, QWidget *parent = nullptr);

    QString title() const { return m_title; } // as given; only the shown text is upper case
    QLabel *titleLabel() const { return m_titleLabel; }
    QWidget *card() const { return m_card; }

    // The content goes here, top to bottom, 8 points apart.
    QVBoxLayout *contentLayout() const { return m_content; }
    void addWidget(QWidget *widget);

private:
    QString m_title;
    QLabel *m_titleLabel;
    QWidget *m_card;
    QVBoxLayout *m_content;
};
