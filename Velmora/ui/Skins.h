#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class VLBackground;
class VLCard;
class VLChip;
class VLLabel;

// A small switch that only flips its own state, tinted in the look's accent while on.
class VLMiniSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit VLMiniSwitch(bool on, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A miniature sample window drawn entirely from the live look: title bar with the three window
// dots, a card with a text line, a chip, a caption, two buttons and a switch. Every change of
// theme, accent, glass, text size, corners or density shows at once. It fills the space its
// container gives it, the sample centred in it; it asks for the height the sample needs, so a
// container that lets it grow never cuts the sample off. Inside it the look's own scheme holds; a
// look that follows the system takes the scheme around the preview.
class VLLookPreview : public QWidget
{
    Q_OBJECT
public:
    explicit VLLookPreview(QWidget *parent = nullptr);

    // Spacing and padding of the outer stack, the card's inner spacing and the button row's, and
    // the corner radius: what the look's density and radius scale make of them.
    int outerSpacing() const;
    int outerPadding() const;
    int cardSpacing() const;
    int buttonSpacing() const;
    qreal cornerRadius() const;
    bool isDark() const;
    bool isOn() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The height the sample needs at a width: large text wraps and grows it.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restyle();
    void followScheme();
    void placeContent();
    void animateTextScale();
    // Sets the text scale of every text of the sample; unset: the look's own.
    void showTextScale(std::optional<double> scale);

    VLBackground *m_background;
    QWidget *m_content;
    QWidget *m_border;
    QVBoxLayout *m_outer;
    QVBoxLayout *m_cardColumn;
    QHBoxLayout *m_buttons;
    VLChip *m_chip;
    VLMiniSwitch *m_switch;
    // The text scale the sample shows, and the 0.15 s ease-out that carries it to the look's.
    double m_shownScale;
    QVariantAnimation *m_scaleAnimation;
};

// Applies the live look to a view tree: the look font of 13 (so the text scale and the font
// design reach every text that has none of its own), the fill colour as the tint of selections
// and sliders, the look's colour scheme and, when asked, the look background laid behind the
// content. The kit's own controls size themselves from the look's density. It follows every
// change of look and of the scheme around it, and lives with the view.
class VLLookModifier : public QObject
{
    Q_OBJECT
public:
    VLLookModifier(QWidget *view, bool background);

    // The background laid behind the content, or none.
    VLBackground *background() const { return m_background; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void tint();

    QWidget *m_view;
    VLBackground *m_background = nullptr;
};

// The shortcut: applies a `VLLookModifier` to the view and gives the view back.
QWidget *vlLook(QWidget *view, bool background);
