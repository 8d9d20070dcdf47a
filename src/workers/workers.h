// The chain of worker processes: each process starts the next one and forwards every line to it.
#pragma once

// Starts worker k (none when k <= 0) and connects to it; true in a worker, false in the master.
bool StartWorker(int k);

// Worker entry with its two arguments: connects to the pipe of the upstream process and starts the
// next worker. Ends the process when the arguments cannot name a worker of an instance.
void ConnectUpstream(const char* indexText, const char* instanceText);

// A worker whose upstream process has died while the master runs offers its pipe again and waits
// for the process above the dead one to take it; false when the master has ended.
bool RejoinChain();

// Passes a line that this process has read down the chain, before the process acts on it.
void ForwardLine(const char* line);

// Writes text to the next worker; when that worker has died, the chain is joined up past it (and
// the loss reported) and the text goes to the next one that runs. A worker that has stopped
// reading is cut off with the ones below it (and reported): the writer never waits for long.
void WriteDownstream(const char* text);

// After "quit" has gone down: waits until the chain below this process has ended.
void AwaitChainEnd();

// Ends the whole chain below this process ("stop" and "quit") and waits until it has ended.
void StopWorkers();

// Master: whether every worker of the last chain started still runs, as far as it knows.
bool ChainComplete();

// Master: reports the workers that other processes of the chain found dead.
void ReportLostWorkers();
