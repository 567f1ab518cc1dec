#pragma once

#include <QAbstractButton>

#include <optional>

class VLLabel;

// A switch with its label: the platform's check box, tinted in the look's accent colour when on,
// then the title (inherited font and colour) and, when given, a subtitle under it (11, the look's
// dim colour). Clicking anywhere on the row flips it. The value belongs to the caller: `clicked`
// reports each flip by the user, `setOn` changes it without a report.
class VLToggleRow : public QAbstractButton
{
    Q_OBJECT
public:
    VLToggleRow(const QString &title, const std::optional<QString> &subtitle, bool isOn, QWidget *parent = nullptr);

    bool isOn() const { return isChecked(); }
    void setOn(bool on);

    VLLabel *titleLabel() const { return m_title; }
    VLLabel *subtitleLabel() const { return m_subtitle; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The check box's side and the gap after it, in logical pixels.
    static constexpr int boxSize = 14;
    static constexpr int boxGap = 6;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VLLabel *m_title;
    VLLabel *m_subtitle;
};
