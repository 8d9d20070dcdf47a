// The pipes of the worker chain and the start of a worker process. The pipe of worker k is a FIFO
// "qel-uci<k>" in a folder private to the instance, so that two instances never meet.
#pragma once

// Creates (or takes over, if it is a stale one of ours) the instance's private pipe folder and
// the FIFO of worker `index` in it. False when either cannot be had.
bool CreateWorkerPipe(const char* instance, int index);

// Opens the write end of worker `index`'s FIFO once the worker has opened its read end, waiting at
// most `timeoutMs`; then removes the FIFO's name. -1 when the worker did not connect.
int ConnectToWorker(const char* instance, int index, int timeoutMs);

// Worker side: waits for its FIFO and opens the read end (blocking until the upstream process has
// opened the write end); then removes the name. Gives up with -1 once `upstreamGone` says so.
int ConnectToUpstream(const char* instance, int index, bool (*upstreamGone)());

// Removes whatever the instance still has in its pipe folder, and the folder.
void RemoveWorkerPipes(const char* instance);

// Starts our own executable detached (new session, standard streams on /dev/null) as worker
// `index` of `instance`. The process id, or -1.
int SpawnWorker(int index, const char* instance);

// Ends a worker that never connected.
void EndProcessOf(int processId);

// Notes the process that started this one, so that ParentEnded can tell when it has ended.
void RememberParent();
bool ParentEnded();

// Writes the bytes whole; false when the reader has gone.
bool WriteToPipe(int descriptor, const char* data, int length);
void ClosePipe(int descriptor);
