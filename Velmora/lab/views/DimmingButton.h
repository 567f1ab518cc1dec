#pragma once

#include <QPushButton>

// A push button of the lab views drawn by one of the kit's button styles, which look the same
// enabled or not. A button the owner cannot use yet ("Подключить ИИ" before a key is typed,
// "Отправить" before a text is) shows it as the platform's buttons do: disabled, the whole button,
// its label in its usual colour, is drawn at half opacity, as the lab views' pill buttons are.
class VLDimmingButton final : public QPushButton
{
    Q_OBJECT
public:
    explicit VLDimmingButton(const QString &text, QWidget *parent = nullptr);

    // The opacity of a disabled button.
    static constexpr qreal disabledOpacity = 0.5;

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The label keeps its enabled colour when disabled: the opacity alone dims it.
    void keepLabelColour();
};
