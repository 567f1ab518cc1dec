#pragma once

#include "Velmora/devices/PairModel.h"
#include "Velmora/look/Look.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

// The one phone-pairing window of the process: a small titled window, closable but not resizable,
// sized to the pairing panel and centred on the screen. Showing it starts the model's polling;
// closing it, by the user, by `close` or by itself 2.2 s after a phone was paired, stops the
// polling and forgets both window and model.
class VLPairWindow final : public QObject
{
    Q_OBJECT
public:
    // Where the window stays: among the others, or above them (the platform's floating level).
    enum class Level { normal, floating };

    static VLPairWindow &shared();

    // A window exists and is visible.
    bool isOpen() const;

    // Shows the panel for `model` in `appearance` (absent: the app's own) at `level`, and starts the
    // model. While the window is open it only comes forward at `level`: the model shown keeps running
    // and the new model and appearance are not used. The model's `onConnected` is replaced by the
    // window's own delayed close.
    void show(std::shared_ptr<VLPairModel> model, std::optional<Look::ColorScheme> appearance, Level level);
    // Closes the window if there is one.
    void close();

    // The wait between a phone pairing and the window closing.
    static constexpr int closeDelayMs = 2200;

    // The window and the model shown now, if any.
    QWidget *window() const { return m_win; }
    const std::shared_ptr<VLPairModel> &model() const { return m_model; }

private:
    VLPairWindow();
    friend class VLPairWindowFrame;
    void windowWillClose(QWidget *window);

    QPointer<QWidget> m_win;
    std::shared_ptr<VLPairModel> m_model;
};
