// A stand-in for a second suite app: it shows the hundredths switch and a progress bar at
// 42.379 %, flips the switch when told "flip" on standard input, and tells on standard output
// what both show, once at start ("ready") and after every change notice it hears ("state").
#include "Velmora/specs/Progress.h"
#include "Velmora/specs/views/HundredthsToggle.h"
#include "Velmora/specs/views/ProgressBar.h"
#include "Velmora/ui/ToggleRow.h"
#include "platform/Notifications.h"
#include "support/ProbeSay.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QVBoxLayout>

#include <unistd.h>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *toggle = new VLHundredthsToggle(QStringLiteral("Сотые доли"));
    auto *bar = new VLProgressBar(42.379, std::nullopt, std::nullopt, 6, true);
    layout->addWidget(toggle);
    layout->addWidget(bar);
    window.show();

    const auto state
        = [toggle, bar]() -> QByteArray { return bar->text().toUtf8() + (toggle->isOn() ? " on" : " off"); };
    // Observed after the views, so they have followed by the time this runs.
    Notifications::shared().observe(
        VLProgress::changed(), std::nullopt, &app, [state](const Notice &) { say("state " + state()); });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray buffer;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char chunk[256];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            app.quit();
            return;
        }
        buffer.append(chunk, n);
        qsizetype end;
        while ((end = buffer.indexOf('\n')) >= 0) {
            const QByteArray command = buffer.left(end).trimmed();
            buffer.remove(0, end + 1);
            if (command == "flip")
                toggle->row()->click();
        }
    });
    say("ready " + state());
    return app.exec();
}
