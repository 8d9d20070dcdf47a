// QEL_ASSERT: a check of the engine's own logic, never of outside input (outside input gets an
// "info string" and is refused). Debug and sanitizer builds end the process with the failed
// condition on standard error; release builds compile the check out.
#pragma once

#ifdef QEL_CHECKS
#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void AssertionFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::abort();
}

#define QEL_ASSERT(condition) ((condition) ? (void)0 : AssertionFailed(#condition, __FILE__, __LINE__))
#else
#define QEL_ASSERT(condition) ((void)0)
#endif
