#include "frontend/polling.h"

#include "platform/platform.h"

int PollGuiInput() { return PendingInputBytes(); }
