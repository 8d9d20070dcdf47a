#include "frontend/polling.h"

#include "platform/platform.h"

// The command loop reads the GUI or the upstream pipe through one buffered reader; either poll
// counts what that reader holds and what waits behind it.
int PollGuiInput() { return PendingInputBytes(); }

int PollUpstreamPipe() { return PendingInputBytes(); }
