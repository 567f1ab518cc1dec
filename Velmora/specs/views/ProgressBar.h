#pragma once

#include <QColor>
#include <QMetaObject>
#include <QString>
#include <QWidget>

#include <optional>

class VLLabel;

// A task's progress: a capsule track filled to the percent, the percent text beside it (whole or
// hundredths, as the shared setting says, following every change of it in any suite app) and,
// under it, the time-left line. Without a colour the fill is green at 100 %, blue from 34 % and
// orange below. For accessibility the bar is one element that reads the percent and the time left.
class VLProgressBar final : public QWidget
{
    Q_OBJECT
public:
    VLProgressBar(double percent, const std::optional<QString> &eta, const std::optional<QColor> &color, qreal height,
        bool showsText, QWidget *parent = nullptr);

    // The fill colour that follows a percent, in a scheme.
    static QColor color(double percent, bool dark = false);
    // The fill's width on a track: the percent's share (taken between 0 and 100), but for any
    // progress at all at least as wide as the bar is high.
    static qreal fillWidth(double percent, qreal trackWidth, qreal height);

    double percent() const { return m_percent; }
    std::optional<QString> eta() const { return m_eta; }
    bool hundredths() const { return m_hundredths; }
    // The percent text as shown, and what the bar reads out.
    QString text() const;
    QString accessibilityLabel() const;
    // The colour the fill is drawn in now.
    QColor fillColor() const;
    // The track as laid out.
    QWidget *track() const { return m_track; }

private:
    void refresh();

    double m_percent;
    std::optional<QString> m_eta;
    std::optional<QColor> m_color;
    qreal m_height;
    bool m_showsText;
    bool m_hundredths;
    QWidget *m_track;
    VLLabel *m_text;
    VLLabel *m_etaLine;
    QMetaObject::Connection m_notice;
};
