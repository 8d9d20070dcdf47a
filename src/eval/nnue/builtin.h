// The network built into the program: the image of the file under nets/ that the build embeds
// (see CMakeLists.txt), 0 bytes when the program has none.
#pragma once
#include <cstdint>

extern const uint8_t BUILT_IN_NETWORK[];
extern const int64_t BUILT_IN_NETWORK_BYTES;
