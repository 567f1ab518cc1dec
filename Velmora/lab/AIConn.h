#pragma once

#include "Velmora/lab/AIModels.h"

#include <QObject>

#include <functional>
#include <optional>

// The lab server's AI state for the views and the chat: reachable or not, the offered models and
// the chosen one. Read and written on the main thread; changed() follows every real change.
class VLAIConn final : public QObject
{
    Q_OBJECT

public:
    enum class State {
        checking, // a refresh is wanted or running
        offline, // the lab server did not answer, or the call failed
        none, // the server answered but offers no model
        ready, // a model is chosen
    };

    VLAIConn() = default;

    static VLAIConn &shared();

    State state() const { return m_state; }
    QList<VLAIModel> models() const { return m_models; }
    std::optional<VLAIModel> model() const { return m_model; }
    // The chosen model's label; empty without one.
    QString label() const { return m_model ? m_model->label : QString(); }

    void setState(State state);
    void setModels(const QList<VLAIModel> &models);
    // Only this field: the saved choice stays as it was.
    void setModel(const std::optional<VLAIModel> &model);

    // Asks for the models and takes the saved or best one; `completion` runs afterwards.
    void refresh(std::function<void()> completion = {});
    // Takes `model` and remembers it as the choice.
    void choose(const VLAIModel &model);

signals:
    void changed();

private:
    State m_state = State::checking;
    QList<VLAIModel> m_models;
    std::optional<VLAIModel> m_model;
};
