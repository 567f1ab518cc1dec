#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <optional>

// A value handed over from another thread, for a test to wait on with QTRY_VERIFY.
template<typename T> class Handover
{
public:
    void put(const T &value)
    {
        QMutexLocker locker(&m_lock);
        m_value = value;
        m_thread = QThread::currentThread();
    }
    bool arrived() const
    {
        QMutexLocker locker(&m_lock);
        return m_value.has_value();
    }
    T value() const
    {
        QMutexLocker locker(&m_lock);
        return *m_value;
    }
    // The thread the value was handed over on.
    QThread *thread() const
    {
        QMutexLocker locker(&m_lock);
        return m_thread;
    }

private:
    mutable QMutex m_lock;
    std::optional<T> m_value;
    QThread *m_thread = nullptr;
};
