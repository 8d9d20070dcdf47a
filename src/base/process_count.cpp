// Compiled into each executable with the process count it starts with (the Threads default).
#include "base/options.h"

static_assert(QEL_PROCESS_COUNT >= 1 && QEL_PROCESS_COUNT <= MAX_PROCESS_COUNT, "1 to 32 processes");

const int defaultProcessCount = QEL_PROCESS_COUNT;
