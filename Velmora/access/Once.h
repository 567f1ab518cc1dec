#pragma once

#include <QMutex>

// Lets exactly one caller through, whichever thread comes first.
class VLOnce
{
public:
    // true for the first caller only.
    bool pass()
    {
        QMutexLocker locker(&m_lock);
        if (m_done)
            return false;
        m_done = true;
        return true;
    }

    bool done() const
    {
        QMutexLocker locker(&m_lock);
        return m_done;
    }

private:
    mutable QMutex m_lock;
    bool m_done = false;
};
