// The start-up preparation that "uci" runs before any position is set up.
#pragma once

void InitTables();
