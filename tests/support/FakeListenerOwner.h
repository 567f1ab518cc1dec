#pragma once

#include "platform/ListenerOwner.h"

#include <QMutex>
#include <QMutexLocker>

// Says whatever the test sets about the listener on a loopback port, and counts the questions.
class FakeListenerOwner final : public ListenerOwner
{
public:
    FakeListenerOwner() { ListenerOwner::setForTesting(this); }
    ~FakeListenerOwner() override { ListenerOwner::setForTesting(nullptr); }

    void set(const Listener &listener)
    {
        QMutexLocker locker(&m_lock);
        m_listener = listener;
    }
    int questions() const
    {
        QMutexLocker locker(&m_lock);
        return m_questions;
    }

    Listener onLoopback(int port) override
    {
        Q_UNUSED(port)
        QMutexLocker locker(&m_lock);
        ++m_questions;
        return m_listener;
    }

private:
    mutable QMutex m_lock;
    Listener m_listener;
    int m_questions = 0;
};
