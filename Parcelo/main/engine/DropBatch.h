#pragma once

#include <QList>
#include <QUrl>

#include <chrono>
#include <functional>

// Gathers the file URLs of one drop, which arrive one at a time, into one list for the sender:
// URLs that arrive less than 0.25 s apart form one batch, handed over 0.25 s after the last of
// them, in arrival order and with duplicates kept. Main thread only; the batch belongs to the
// process, not to a view, so a batch gathering when the window closes is still sent.
namespace DropBatch {

void add(const QUrl &url);

// The URLs gathered so far (empty while idle).
QList<QUrl> urls();
// Whether a batch is waiting to be sent.
bool gathering();

// Where a finished batch goes; by default Sender::shared().send. Tests also change the wait.
using Sink = std::function<void(const QList<QUrl> &)>;
void setSinkForTesting(Sink sink); // an empty function restores the sender
void setDelayForTesting(std::chrono::milliseconds delay); // 250 ms by default
// Drops a gathering batch unsent and restores the defaults.
void resetForTesting();

} // namespace DropBatch
