#include "cli/running/stop_signals.h"

namespace cli {

StopSignals::StopSignals() = default;

StopSignals::~StopSignals() = default;

int StopSignals::wait(children::Waits &waits) const { return waits.wait(); }

int StopSignals::caught() const { return events_.caught(); }

void StopSignals::endByCaught() const { sysdeps::endBy(events_.caught()); }

// The signals the console's events are told as.
const char *stopSignalName(int signal)
{
    switch (signal) {
    case 1: return "HUP";
    case 2: return "INT";
    case 15: return "TERM";
    default: return nullptr;
    }
}

}  // namespace cli
