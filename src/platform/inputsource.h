// What a backend gives the shared line reader (linereader.cpp): the raw bytes of the input
// source that ReadInputFrom chose.
#pragma once

// Reads what has arrived, blocking until at least one byte is there; 0 at the end of the
// input or on an error.
int ReadSourceBytes(char* buffer, int capacity);

// Bytes waiting at the source without blocking (a console: those of a finished line); 1 when
// the source has ended or cannot be asked, so that the reader runs and sees the end.
int PendingSourceBytes();

// A new source (a worker that joins the chain again) starts without the end of the old one.
void RestartLineReader();
