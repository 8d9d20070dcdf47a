/*
 * Fills one global network from either the built-in image or a file, and records in networkInUse
 * where it came from. Both routes choose the kernels and pass their bytes through
 * ReadNetworkImage; a file that fails at any step puts the built-in network back in use. Start-up
 * preparation acts only when neither route has set `prepared`, so a file loaded earlier survives
 * it.
 */
#include "eval/nnue/network.h"

#include <cstdio>

#include "eval/nnue/builtin.h"
#include "eval/nnue/reader.h"
#include "platform/platform.h"

Network network;
NetworkInUse networkInUse;

namespace {

bool prepared = false;
// A file's image, one byte longer than a network's, so that a longer file shows.
uint8_t fileImage[NETWORK_FILE_BYTES + 1];

void ChooseKernels() { networkInUse.kernels = ProcessorHasAvx2() ? &AVX2_KERNELS : &PLAIN_KERNELS; }

NetworkLoad Refused(const char* why) {
  NetworkLoad load{false, 0, ""};
  std::snprintf(load.why, sizeof load.why, "%s", why);
  UseBuiltInNetwork();
  return load;
}

}  // namespace

bool HasBuiltInNetwork() { return BUILT_IN_NETWORK_BYTES > 0; }

void UseBuiltInNetwork() {
  ChooseKernels();
  prepared = true;
  networkInUse.builtIn = true;
  char why[200];
  networkInUse.active =
      HasBuiltInNetwork() && ReadNetworkImage(BUILT_IN_NETWORK, BUILT_IN_NETWORK_BYTES, network, why, sizeof why);
  networkInUse.fileBytes = networkInUse.active ? BUILT_IN_NETWORK_BYTES : 0;
}

void PrepareNetwork() {
  if (!prepared) UseBuiltInNetwork();
}

NetworkLoad LoadNetworkFile(const char* path) {
  ChooseKernels();
  std::FILE* file = nullptr;
  DataFileVersion version;
  const DataFileResult opened = OpenDataFile(path, INT64_MAX, file, version);
  if (opened == DATA_FILE_MISSING) return Refused("no such file");
  if (opened == DATA_FILE_REFUSED) return Refused("not a regular file");
  // A longer file counts as NETWORK_FILE_BYTES + 1 whatever its real size, which is enough for the
  // reader to refuse it.
  const int64_t got = int64_t(std::fread(fileImage, 1, sizeof fileImage, file));
  std::fclose(file);
  NetworkLoad load{false, got, ""};
  if (!ReadNetworkImage(fileImage, got, network, load.why, sizeof load.why)) {
    // Not through Refused: `load` already holds the reader's reason and the byte count.
    UseBuiltInNetwork();
    return load;
  }
  prepared = true;
  networkInUse.active = true;
  networkInUse.builtIn = false;
  networkInUse.fileBytes = got;
  load.loaded = true;
  return load;
}
