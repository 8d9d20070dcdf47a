// The pipes of the worker chain and the start of a worker process. The pipe of worker k carries
// the instance name as well as k, so that two instances never meet: a FIFO "qel-uci<k>" in a
// folder private to the instance (POSIX), or the named pipe "\\.\pipe\qel-<instance>-<k>" for
// one client only (Windows). A connected pipe is known by a number, -1 for none.
#pragma once

// Master (POSIX): makes the pipe folder of a new instance name, ours alone, before any name of
// the instance is visible, so that nobody who sees the name later can take it; false when it
// exists already (the caller takes another name), true when it was made or cannot be made at all
// (CreateWorkerPipe then tells why). The chain's start removes it (RemoveWorkerPipes); the
// folder of a name reserved earlier goes with a new reservation, at exit and by
// ReleaseInstanceFolder. Windows: nothing to make, true.
bool ReserveInstanceFolder(const char* instance);
// Removes the folder that ReserveInstanceFolder made last, with its pipes; safe in a signal
// handler.
void ReleaseInstanceFolder();

// Creates the pipe of worker `index` (POSIX: in the instance's folder, taken when it is ours
// alone, made with mode 0700 when it is missing). Nullptr when that worked, else why it did not.
const char* CreateWorkerPipe(const char* instance, int index);

// The write end of worker `index`'s pipe once the worker has opened its read end, waiting at
// most `timeoutMs`; the pipe's name is gone then. -1 when the worker did not connect.
int ConnectToWorker(const char* instance, int index, int timeoutMs);

// Worker side: waits for its pipe and opens the read end (blocking until the upstream process
// is there to write); then the name is gone. Gives up with -1 once `upstreamGone` says so.
int ConnectToUpstream(const char* instance, int index, bool (*upstreamGone)());

// Removes whatever the instance still has of pipes that no worker connected to, and its folder:
// once the chain stands, nothing needs it. A new chain comes with a new instance name.
void RemoveWorkerPipes(const char* instance);

// Starts our own executable detached (no console or terminal, standard streams on nothing) as
// worker `index` of `instance`, at a lower scheduling priority than the master (Windows: below
// normal; POSIX: see LowerWorkerPriority). The process id, or -1.
int SpawnWorker(int index, const char* instance);

// Ends a worker that never connected.
void EndProcessOf(int processId);

// Worker side (POSIX): a worker only fills the tables, so it runs at a lower priority than the
// master of `instance`, which must keep its clock when its workers crowd the processors.
void LowerWorkerPriority(const char* instance);

// Notes the process that started this one, so that ParentEnded can tell when it has ended.
void RememberParent();
bool ParentEnded();

// Worker side, when the process above has died: offers the pipe of worker `index` again and
// waits for whichever process takes it over (as ConnectToUpstream). -1 where the system cannot
// turn the roles of a pipe around (Windows): the worker then ends as if its master had.
int OfferUpstreamPipe(const char* instance, int index, bool (*upstreamGone)());

// Whether the process runs (an ended process that is not yet reaped does not).
bool ProcessRunning(int processId);

// Waits until the reader of the pipe has closed it (the process has ended), at most `timeoutMs`;
// false on the time-out, and at once where the system cannot tell (Windows, where the table
// set-up waits for the names that an ending chain still holds).
bool AwaitReaderGone(int pipe, int timeoutMs);

enum PipeWriteResult { PIPE_WRITTEN, PIPE_READER_GONE, PIPE_STAYED_FULL };

// Writes the bytes whole, but never waits longer than `limitMs` in all for room in the pipe (a
// reader that has stopped reading must not stop the writer).
PipeWriteResult WriteToPipe(int pipe, const char* data, int length, int limitMs);
void ClosePipe(int pipe);
