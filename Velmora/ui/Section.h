#pragma once

#include <QWidget>

class QVBoxLayout;
class VLLabel;

// A titled group: the title in capitals (11, semibold, the look's dim colour) over the content,
// spaced 8 × the look's density. The title is shown as given, never looked up as a text key.
class VLSection : public QWidget
{
    Q_OBJECT
public:
    VLSection(const QString &title, QWidget *content, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    VLLabel *titleLabel() const { return m_titleLabel; }
    QWidget *content() const { return m_content; }

private:
    void restyle();

    QString m_title;
    VLLabel *m_titleLabel;
    QWidget *m_content;
    QVBoxLayout *m_layout;
};
