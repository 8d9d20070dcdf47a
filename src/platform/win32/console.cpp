// Standard input and output on Windows handles. The master's input is a console when the engine
// runs by hand and a pipe when a GUI started it; a worker reads its upstream pipe.
#include <windows.h>

#include <climits>

#include "platform/inputsource.h"
#include "platform/platform.h"
#include "platform/win32/pipes.h"

namespace {

// Console records looked at per poll; a line typed longer than this is left to the reader.
constexpr DWORD CONSOLE_PEEK_MAX = 512;

bool inputChosen = false;  // standard input unless ReadInputFrom chose a pipe before the first use
HANDLE inputHandle = INVALID_HANDLE_VALUE;
bool inputIsConsole = false;
bool outputSilenced = false;
INPUT_RECORD consoleRecords[CONSOLE_PEEK_MAX];

HANDLE Input() {
  if (inputChosen) return inputHandle;
  inputChosen = true;
  inputHandle = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  inputIsConsole = GetConsoleMode(inputHandle, &mode) != 0;
  // Mouse and window events would only pile up in front of the keys.
  if (inputIsConsole) SetConsoleMode(inputHandle, mode & ~DWORD(ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT));
  return inputHandle;
}

// A console line is pending once its Enter is in: the reader then returns at once. Until then
// only key presses with a character count, so that a key release or a focus change never makes
// the search wait for a line.
int PendingConsoleLine() {
  DWORD events = 0;
  if (!GetNumberOfConsoleInputEvents(inputHandle, &events)) return 1;
  if (events == 0) return 0;
  DWORD peeked = 0;
  if (!PeekConsoleInputA(inputHandle, consoleRecords, events < CONSOLE_PEEK_MAX ? events : CONSOLE_PEEK_MAX, &peeked))
    return 1;
  int characters = 0;
  for (DWORD i = 0; i < peeked; i++) {
    const KEY_EVENT_RECORD& key = consoleRecords[i].Event.KeyEvent;
    if (consoleRecords[i].EventType != KEY_EVENT || !key.bKeyDown || key.uChar.AsciiChar == 0) continue;
    characters++;
    if (key.uChar.AsciiChar == '\r') return characters;
  }
  return peeked == CONSOLE_PEEK_MAX ? 1 : 0;
}

}  // namespace

void ReadInputFrom(int pipe) {
  inputChosen = true;
  inputHandle = PipeHandle(pipe);
  inputIsConsole = false;
  RestartLineReader();
}

void WriteStandardOutput(const char* data, size_t length) {
  if (outputSilenced) return;
  static const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  while (length > 0) {
    DWORD written = 0;
    const DWORD chunk = length < 65536 ? DWORD(length) : 65536;
    if (!WriteFile(output, data, chunk, &written, nullptr) || written == 0) return;  // the GUI has gone
    data += written;
    length -= written;
  }
}

void SilenceEngineOutput() { outputSilenced = true; }

int ReadSourceBytes(char* buffer, int capacity) {
  DWORD got = 0;
  // A console in line mode hands over a whole line; a pipe whose writer has gone fails.
  if (!ReadFile(Input(), buffer, DWORD(capacity), &got, nullptr)) return 0;
  return int(got);
}

int PendingSourceBytes() {
  if (Input() == INVALID_HANDLE_VALUE) return 1;
  if (inputIsConsole) return PendingConsoleLine();
  DWORD available = 0;
  // Fails once the writer has gone.
  if (!PeekNamedPipe(inputHandle, nullptr, 0, nullptr, &available, nullptr)) return 1;
  return available > DWORD(INT_MAX) ? INT_MAX : int(available);
}
