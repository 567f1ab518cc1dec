#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class SegmentedPicker;

// The ready-made form for an app's glass look: theme, card design, preset, an own accent hue and
// a reset. It edits GlassLook::shared() directly and shows whatever that holds, in the module's
// language; it keeps no state of its own.
class GlassLookSettings : public QWidget
{
    Q_OBJECT
public:
    explicit GlassLookSettings(QWidget *parent = nullptr);

    // The hue slider runs over 0…360 in tenths of a degree; the hue itself is stored unrounded.
    static constexpr int hueSteps = 3600;

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void refreshTexts();

    QLabel *m_themeLabel;
    SegmentedPicker *m_theme;
    QLabel *m_designLabel;
    SegmentedPicker *m_design;
    QLabel *m_presetLabel;
    QComboBox *m_preset;
    QCheckBox *m_customAccent;
    QSlider *m_hue;
    QPushButton *m_reset;
};
