// What both tablebase formats need to show their probing library only files that are safe to
// open: a private folder for links to them, and the test for a table file.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

// Makes `path` a new empty folder "qel-<kind>-<pid>-" and an unpredictable ending in the temporary
// folder, that only this user can enter from the moment it exists, however the umask stands:
// nobody else can put a table of their own beside the links. Nullptr when it was made, else why
// not.
const char* MakePrivateFolder(const char* kind, std::string& path);

// Puts `link` into the private folder for the table file `original` (an absolute path): a symbolic
// link where the system lets this user make one (POSIX), else a hard link (Windows, where a
// symbolic link needs SeCreateSymbolicLinkPrivilege and MinGW's C++ library makes none; the same
// volume), else a copy of at most COPIED_TABLE_MAX_BYTES. False when none could be made or `link`
// exists already.
constexpr uintmax_t COPIED_TABLE_MAX_BYTES = uintmax_t(256) << 20;
bool LinkIntoFolder(const std::filesystem::path& original, const std::filesystem::path& link);

// A regular file with something in it, also behind a link; never a FIFO or a device.
bool IsNonEmptyRegularFile(const std::filesystem::path& path);

// Whether a file name is a table's name: something before `suffix`, then the suffix.
bool EndsWith(const std::string& name, const char* suffix);
