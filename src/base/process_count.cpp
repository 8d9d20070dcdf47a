// Compiled into each engine executable with the process count it is built for.
#include "base/options.h"

static_assert(QEL_PROCESS_COUNT >= 1 && QEL_PROCESS_COUNT <= MAX_PROCESS_COUNT, "1 to 32 processes");

const int processCount = QEL_PROCESS_COUNT;
