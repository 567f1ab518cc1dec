// An AI session's event stream: any bytes as its lines, fed to the step tracker.
#include "Velmora/steps/Steps.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    VLSteps steps;
    double at = 1000;
    for (const QByteArray &line : bytes.split('\n')) {
        steps.feedLine(QString::fromUtf8(line), at);
        at += 250;
    }
    const VLStepsState state = steps.state();
    (void)VLSteps::stallOf(state, at + 600000, 0);
    (void)VLSteps::summary(state, at);
    return 0;
}
