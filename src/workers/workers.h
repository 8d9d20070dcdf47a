// The chain of worker processes: each process starts the next one and forwards every line to it.
#pragma once

// Starts worker k (none when k <= 0) and connects to it; true in a worker, false in the master.
bool StartWorker(int k);

// Worker entry with its two arguments: connects to the pipe of the upstream process and starts the
// next worker. Ends the process when the arguments cannot name a worker of an instance.
void ConnectUpstream(const char* indexText, const char* instanceText);

// Passes a line that this process has read down the chain, before the process acts on it.
void ForwardLine(const char* line);

// Writes text to the next worker; a worker that has gone is dropped from the chain.
void WriteDownstream(const char* text);

// Ends the whole chain below this process ("stop" and "quit").
void StopWorkers();

// After a Hash change: what the new chain needs to catch up.
void SendRestartLines(int hashMb);
