// What both tablebase formats need to show their probing library only files that are safe to
// open: a private folder for links to them, and the test for a table file.
#pragma once
#include <filesystem>
#include <string>

// Makes `path` an empty folder of the system's temporary folder that only this user can enter,
// named after `kind` and the process; false when that fails.
bool MakePrivateFolder(const char* kind, std::string& path);

// A regular file with something in it, also behind a link; never a FIFO or a device.
bool IsNonEmptyRegularFile(const std::filesystem::path& path);
