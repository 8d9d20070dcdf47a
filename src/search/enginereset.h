// The reset of the whole engine when its tables are set up anew.
#pragma once

// After the tables are created in the master or mapped in a worker: empty tables and caches,
// cleared history, the start-up preparation, the searches counted from 0 and the book as at a new
// game. A position that the GUI has set up stays.
void PrepareEngineState();
