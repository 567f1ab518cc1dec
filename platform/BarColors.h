#pragma once

#include <QColor>
#include <QObject>

#include <optional>

class QWindow;

// What colour the desktop's bar (the panel that holds the status icons) wants for the label of
// an icon, that is, for a glyph drawn in one colour. It comes from the desktop, never from the
// application's own look: an app in a light look may sit on a dark panel. `changed()` is emitted
// whenever the answer changes.
class BarColors : public QObject
{
    Q_OBJECT
public:
    ~BarColors() override = default;

    // The process-wide service; tests replace it with a double.
    static BarColors &shared();
    static void setForTesting(BarColors *colors); // nullptr restores the real one

    // The label colour, when the desktop tells it.
    virtual std::optional<QColor> label() const { return std::nullopt; }

    // One of our icons as the bar shows it (its window, once the tray has taken it in): where
    // the desktop states no colours, the bar is looked at behind it. nullptr: no icon.
    virtual void lookBehind(QWindow *icon) { Q_UNUSED(icon) }

    // The label colour of a dark or a light bar: the platform's label colour, white or black at
    // 85 % opacity.
    static QColor labelOn(bool darkBar);
    // What an icon is drawn in: the desktop's label colour, else that of a dark bar, which most
    // desktops that say nothing draw.
    QColor labelOrDefault() const { return label().value_or(labelOn(true)); }

signals:
    void changed();

protected:
    BarColors() = default;
};
