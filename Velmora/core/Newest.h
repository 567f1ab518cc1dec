#pragma once

#include <QMutex>
#include <QMutexLocker>

#include <optional>
#include <utility>

// The newest of a run of values that one thread hands to another, where each value replaces the
// ones before it: however fast they come, one value waits and one post is on its way. The giving
// side posts only when put() says so; the taking side takes what is newest when its post runs.
template<typename T> class Newest
{
public:
    // Keeps `value` in place of any waiting one; true when nothing was waiting, so a post that
    // will take it is needed.
    bool put(T value)
    {
        QMutexLocker locker(&m_lock);
        const bool wasEmpty = !m_value.has_value();
        m_value = std::move(value);
        return wasEmpty;
    }

    // The waiting value, and nothing waits any more.
    std::optional<T> take()
    {
        QMutexLocker locker(&m_lock);
        return std::exchange(m_value, std::nullopt);
    }

private:
    QMutex m_lock;
    std::optional<T> m_value;
};
