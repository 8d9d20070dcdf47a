/*
 * Passes each poll on to the handler registered last.
 */
#include "search/inputpoll.h"

namespace {

// Starts null, which makes polling do nothing.
void (*searchInputHandler)();

}  // namespace

void SetSearchInputHandler(void (*handler)()) { searchInputHandler = handler; }

void PollInput() {
  if (searchInputHandler) searchInputHandler();
}
