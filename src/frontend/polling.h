// Whether input is waiting while the engine searches.
#pragma once

// 0 when nothing is pending, otherwise a positive number.
int PollGuiInput();
// The same for a worker's upstream pipe.
int PollUpstreamPipe();
