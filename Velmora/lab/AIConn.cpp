/*
 * Keeps the connection state, the offered models and the chosen one for the whole process. A
 * refresh fetches the list, picks a model and passes all three through setters that signal only
 * when a value differs.
 */
#include "Velmora/lab/AIConn.h"

#include <QPointer>

VLAIConn &VLAIConn::shared()
{
    static auto *conn = new VLAIConn;
    return *conn;
}

void VLAIConn::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit changed();
}

void VLAIConn::setModels(const QList<VLAIModel> &models)
{
    if (m_models == models)
        return;
    m_models = models;
    emit changed();
}

void VLAIConn::setModel(const std::optional<VLAIModel> &model)
{
    if (m_model == model)
        return;
    m_model = model;
    emit changed();
}

void VLAIConn::refresh(std::function<void()> completion)
{
    QPointer<VLAIConn> self(this);
    VLAI::models([self, completion = std::move(completion)](const std::optional<QList<VLAIModel>> &models) {
        if (!self)
            return;
        // Each setter signals on its own, so listeners can see a half-updated object. On success
        // the state comes last: ready is announced when the model is already in place.
        if (models) {
            self->setModels(*models);
            self->setModel(VLAI::pick(*models, VLAI::savedModel()));
            self->setState(self->m_model ? State::ready : State::none);
        } else {
            self->setState(State::offline);
            self->setModels({});
            self->setModel(std::nullopt);
        }
        if (completion)
            completion();
    });
}

void VLAIConn::choose(const VLAIModel &model)
{
    setModel(model);
    VLAI::setSavedModel(model.id);
}
