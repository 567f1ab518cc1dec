#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <limits>
#include <optional>

// Runs one child program to its end and hands back what it printed with its exit status. The
// suite core starts system tools only through here. The call blocks the calling thread until the
// child has ended and its output is read: never call it on the main thread.
namespace VLRun {

struct Out {
    // The exit code of a child that exited; the signal number of one ended by a signal; 127 when
    // the program could not be started; unreadStatus when the child ran but its status could not
    // be read (a host that lets the system reap its children), which is never success.
    int code = 127;
    // Standard output and standard error through one pipe, in the order written, decoded as
    // UTF-8 with U+FFFD in place of invalid bytes; nothing is trimmed. When the program could not
    // be started: why, in one line.
    QString text;
    // false: the program did not start (code is 127, text says why).
    bool started = false;
    // The deadline passed while the child still ran or something still held its output open: the
    // child's whole process group was asked to end (and forced to shortly after); text holds what
    // was printed up to then.
    bool timedOut = false;
};

inline constexpr qsizetype unlimited = std::numeric_limits<qsizetype>::max();
// What a run keeps of the output unless the caller asks for more: far beyond what a system tool
// prints, and a bound on what a chatty or endless one can cost.
inline constexpr qsizetype defaultKept = 1024 * 1024;
inline constexpr int unreadStatus = -1;

// Where the child's standard error goes: into the output with standard output, or to the null
// device, for a listing that must hold only what the program printed as its result.
enum class Errors { merged, discarded };

// Which part of a long output a run keeps: its first `kept` bytes, or its last ones from the start
// of a line (so that a cut never falls inside a character), for a caller that wants only how
// the output ended. A last line longer than the bound keeps its end, from a whole character.
enum class Keep { first, lastLines };

// Changes to the environment the child inherits from this process: a name mapped to a value sets
// that variable, a name mapped to nothing removes it. Empty: the child gets this process's
// environment as it is.
using Environment = QMap<QString, std::optional<QString>>;

// `program` is a path (the search path is not consulted); the arguments go one by one, with no
// shell. `input` absent: the child's standard input is the null device; present: its UTF-8 bytes
// are fed through a pipe, written while the output is read, and the pipe is then closed. At
// `timeout` seconds after the call the child and every process of its session get SIGTERM, and
// SIGKILL a short grace later. `kept` bounds the bytes of output kept, the first ones or the last
// ones as `keep` says; the rest is read and dropped so that the child never blocks on a full
// pipe. `errors` says where standard error goes; `environment` changes what the child inherits.
// Once the application quits (endAll) nothing more is started: the run gives code 127 and
// started false. Never throws; safe on any thread.
Out run(const QString &program, const QStringList &arguments, const std::optional<QString> &input, double timeout,
    qsizetype kept = defaultKept, Errors errors = Errors::merged, const Environment &environment = {},
    Keep keep = Keep::first);

// The children of the runs still going end with the application: when its event loop ends (the
// runner hooks itself to the application on its first run), when the process exits, and when the
// quit's watchdog ends the process. Each child's whole process group is asked to end, and forced
// to once `grace` has passed; from then on no run starts a child. Blocks for the grace at most.
void endAll(std::chrono::milliseconds grace);
// What a child asked to end at the application's quit may take before it is forced to: well
// inside the 2 s after which the quit's watchdog ends the process.
inline constexpr std::chrono::milliseconds quitGrace { 500 };

} // namespace VLRun
