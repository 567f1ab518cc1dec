#pragma once

#include "Velmora/operations/SystemStatsReader.h"

// A view's one hold on the shared stats reader: taken when the view comes on screen, given back
// when it leaves or goes away. Taking twice or giving back twice counts once, so the reader's
// poll stops when the last view has left.
class VLStatsReaderHold
{
public:
    VLStatsReaderHold() = default;
    ~VLStatsReaderHold() { drop(); }
    VLStatsReaderHold(const VLStatsReaderHold &) = delete;
    VLStatsReaderHold &operator=(const VLStatsReaderHold &) = delete;

    void take()
    {
        if (m_held)
            return;
        m_held = true;
        VLSystemStatsReader::shared().retain();
    }
    void drop()
    {
        if (!m_held)
            return;
        m_held = false;
        VLSystemStatsReader::shared().release();
    }
    bool held() const { return m_held; }

private:
    bool m_held = false;
};
