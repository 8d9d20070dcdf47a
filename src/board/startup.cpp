#include "board/startup.h"

#include "board/geometry.h"
#include "board/setup.h"
#include "search/searchstate.h"

void InitTables() {
  ResetToStartPosition();
  ClearPvAndCheckers();
  ClearGameHistory();
  BuildDistanceTables();
  BuildRayTables();
}
