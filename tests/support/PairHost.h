#pragma once

#include "Velmora/devices/PairModel.h"

#include <QMutex>
#include <QSemaphore>
#include <QThreadPool>

#include <atomic>
#include <deque>
#include <memory>

// A host app's pairing service for the pairing model and views: loads answer from a script (the
// last answer repeats), `allow` waits until the test lets it go, and the clock is set by hand. The
// code and link it hands out are made up for the tests.
struct PairHost {
    static inline const QDateTime start = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

    QMutex mutex;
    std::deque<std::optional<VLPairData>> script;
    std::optional<VLPairData> last;
    std::atomic<int> loads { 0 };
    std::atomic<int> allows { 0 };
    std::atomic<int> newCodes { 0 };
    QSemaphore allowGate;
    QDateTime time = start;

    // A host outlives every host operation it was asked for; a failed check must not leave an
    // allow waiting.
    ~PairHost()
    {
        allowGate.release(16);
        QThreadPool::globalInstance()->waitForDone();
    }

    void answer(std::optional<VLPairData> d)
    {
        QMutexLocker lock(&mutex);
        script.push_back(std::move(d));
    }

    std::shared_ptr<VLPairModel> model(const QString &lang = QStringLiteral("en"))
    {
        return std::make_shared<VLPairModel>(
            lang, QColor(10, 132, 255),
            [this] {
                QMutexLocker lock(&mutex);
                ++loads;
                if (!script.empty()) {
                    last = script.front();
                    script.pop_front();
                }
                return last;
            },
            [this] {
                ++allows;
                allowGate.acquire();
            },
            [this] { ++newCodes; }, [this] { return time; });
    }

    static VLPairPhone phone(const QString &id, const QString &name, const QString &detail = {})
    {
        return { id, name, detail };
    }

    // Entry open, an address, a code valid for five minutes.
    static VLPairData waiting(const QList<VLPairPhone> &phones = {})
    {
        VLPairData d;
        d.on = true;
        d.addr = QStringLiteral("192.168.1.20");
        d.link = QStringLiteral("https://pair.example/j/4R7TQ2");
        d.code = QStringLiteral("482915");
        d.expires = start.addSecs(300);
        d.phones = phones;
        return d;
    }
};
