/*
 * Turns printf-style calls into finished lines for standard output. SendLine and DebugLine meet in
 * SendFormatted, which builds prefix, text and newline in one static buffer, so calls must not
 * overlap.
 */
#include "base/output.h"

#include <cstdarg>
#include <cstdio>

#include "base/options.h"
#include "base/pattern.h"
#include "platform/platform.h"

namespace {

// Room for an echoed input line and its prefix.
constexpr int OUTPUT_LINE_MAX = LINE_BUFFER_MAX + 1024;

void SendFormatted(const char* prefix, const char* format, va_list arguments) {
  if (!context.isMaster) return;
  static char line[OUTPUT_LINE_MAX];
  int length = std::snprintf(line, sizeof line, "%s", prefix);
  const int body = std::vsnprintf(line + length, sizeof line - length - 1, format, arguments);
  length += body < 0 ? 0 : body;
  // vsnprintf returns the length the whole text would have needed, so a cut line is brought back
  // to what was stored; the newline then replaces the terminating zero.
  if (length > OUTPUT_LINE_MAX - 2) length = OUTPUT_LINE_MAX - 2;
  line[length++] = '\n';
  WriteStandardOutput(line, size_t(length));
}

}  // namespace

void SendLine(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  SendFormatted("", format, arguments);
  va_end(arguments);
}

void DebugLine(const char* format, ...) {
  if (!options.debugMode) return;
  va_list arguments;
  va_start(arguments, format);
  SendFormatted("info string ", format, arguments);
  va_end(arguments);
}
