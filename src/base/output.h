// Lines to the GUI: each goes out whole with one write and at once. Only the master writes.
#pragma once

// A reply that does not depend on debug mode.
void SendLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// An "info string ..." echo, written only while debug mode is on.
void DebugLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
