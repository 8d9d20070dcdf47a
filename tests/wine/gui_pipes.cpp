// qel-gui-pipes PROGRAM [ARGUMENT...]: starts the program the way a Windows GUI starts an engine,
// with its standard input and output on Windows pipes, and relays this process's standard input
// and output to them. Under Wine the standard streams of a program started from Linux are Unix
// pipes, which PeekNamedPipe cannot ask; through this stand-in the engine polls a real Windows
// pipe. Ends with the program's exit code once the program has ended.
#include <windows.h>

#include <string>

namespace {

HANDLE toProgram = INVALID_HANDLE_VALUE;

// Our input to the program; at the end of our input its pipe is closed, as a GUI that goes away
// closes it.
DWORD WINAPI RelayInput(void*) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  char buffer[4096];
  DWORD got = 0;
  DWORD written = 0;
  while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0)
    if (!WriteFile(toProgram, buffer, got, &written, nullptr)) break;
  CloseHandle(toProgram);
  return 0;
}

std::string Quoted(const char* argument) { return std::string("\"") + argument + "\""; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string commandLine = Quoted(argv[1]);
  for (int i = 2; i < argc; i++) commandLine += " " + Quoted(argv[i]);

  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE programInput, programOutput, fromProgram;
  if (!CreatePipe(&programInput, &toProgram, &inherited, 0) || !CreatePipe(&fromProgram, &programOutput, &inherited, 0))
    return 2;
  // Only the program's ends are inherited.
  SetHandleInformation(toProgram, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(fromProgram, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = programInput;
  startup.hStdOutput = programOutput;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION program{};
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &program))
    return 2;
  CloseHandle(program.hThread);
  CloseHandle(programInput);
  CloseHandle(programOutput);
  CreateThread(nullptr, 0, RelayInput, nullptr, 0, nullptr);

  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  char buffer[4096];
  DWORD got = 0;
  DWORD written = 0;
  while (ReadFile(fromProgram, buffer, sizeof buffer, &got, nullptr) && got > 0)
    WriteFile(output, buffer, got, &written, nullptr);
  WaitForSingleObject(program.hProcess, INFINITE);
  DWORD exitCode = 2;
  GetExitCodeProcess(program.hProcess, &exitCode);
  ExitProcess(exitCode);
}
