// Interruption of a run (SIGINT): reading stops, what was decided is reported.
#ifndef VELMORA_TOOL_INTERRUPT_H
#define VELMORA_TOOL_INTERRUPT_H

namespace vtool {

// Installs the SIGINT handler (without SA_RESTART, so a blocked read returns),
// a handler for the other terminating signals (SIGTERM, SIGHUP, ...) that
// removes the temporary files before the signal ends the process, and
// ignores SIGPIPE (a closed output shows as a write error instead).
void install_signal_handlers();

// True once SIGINT has arrived.
bool interrupt_requested();

// A descriptor that becomes readable once SIGINT has arrived (and stays so),
// to wait on beside an input that may block; -1 before the handlers are
// installed.
int interrupt_wake_fd();

}  // namespace vtool

#endif  // VELMORA_TOOL_INTERRUPT_H
