#include "book/book.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/options.h"
#include "base/output.h"
#include "base/random.h"
#include "board/movegen.h"
#include "board/movestack.h"
#include "board/movetext.h"
#include "board/position.h"
#include "platform/platform.h"

BookState bookState;

namespace {

constexpr double NO_WIN_WEIGHT = 0.001;
constexpr double LEAST_TOTAL_WEIGHT = 0.01;

struct Candidate {
  Move move;
  double runningWeight;  // the weights of the entries up to this one
};

// Upper-case hexadecimal only.
bool ReadHex(const char* text, int digits, uint32_t& value) {
  value = 0;
  for (int i = 0; i < digits; i++) {
    const char c = text[i];
    uint32_t digit;
    if (c >= '0' && c <= '9')
      digit = uint32_t(c - '0');
    else if (c >= 'A' && c <= 'F')
      digit = uint32_t(c - 'A' + 10);
    else
      return false;
    value = value * 16 + digit;
  }
  return true;
}

int ReadField(const char*& text, int digits, bool& valid) {
  uint32_t value = 0;
  valid = valid && ReadHex(text, digits, value);
  text += digits;
  return int(value);
}

// The entries of the position's token as moves with running weights; their number, 0 when the token gives
// no move. A token that does not fit the format (a bad digit, a truncated last entry, more than
// BOOK_ENTRIES_MAX entries, more characters than the buffer holds) gives no move as a whole, as a
// letter past the moves does: only what the file says in full is played. So does a letter that
// names a move leaving the king attacked: the book is stale or damaged, and the engine searches.
int TokenCandidates(const char* token, int length, Candidate* candidates) {
  const int entryCharacters = length - BOOK_KEY_LENGTH;
  const int count = entryCharacters / BOOK_ENTRY_LENGTH;
  if (count == 0 || entryCharacters % BOOK_ENTRY_LENGTH != 0 || count > BOOK_ENTRIES_MAX) return 0;
  Move order[MAX_LIST_ENTRIES];
  const int moves = BookOrder(order);
  double total = 0;
  for (int i = 0; i < count; i++) {
    BookEntry entry;
    if (!ReadBookEntry(token + BOOK_KEY_LENGTH + i * BOOK_ENTRY_LENGTH, entry)) return 0;
    const char letter = pos.rootSide == WHITE ? entry.whiteLetter : entry.blackLetter;
    const int n = static_cast<unsigned char>(letter) - 'A';
    if (n < 0 || n >= moves) return 0;
    if (!IsLegalMove(order[n], pos.rootSide)) {
      SendLine("info string %s names %s, which is not legal here; searching instead", BOOK_FILE_NAME,
               MoveToText(order[n], pos.rootSide));
      return 0;
    }
    total += EntryWeight(entry);
    candidates[i] = Candidate{order[n], total};
  }
  return count;
}

// The book as it was read last: its text, and the tokens a lookup can reach. Tokens are sorted
// by key, so a reading from the start would stop at the first key at or above the one looked
// for; that token is always one whose key is above every key before it (the first at or above
// any key is). Those tokens alone, by their offsets, are searched by halving, which gives the
// same answer as the reading in microseconds, whatever the file holds. A token whose key is not
// 8 hexadecimal digits names no position and is passed over.
struct BookImage {
  std::vector<char> text;
  std::vector<uint32_t> reachable;
  DataFileVersion version;
  bool read = false;
};

BookImage image;

// White space as the C library's default locale has it, without a call per byte of a large file.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The length of the token that starts at `offset`.
size_t TokenLength(size_t offset) {
  size_t end = offset;
  while (end < image.text.size() && !IsBlank(image.text[end])) end++;
  return end - offset;
}

// The key of a token as a number, false when it has none.
bool TokenKey(size_t offset, size_t length, uint32_t& key) {
  return length >= size_t(BOOK_KEY_LENGTH) && ReadHex(image.text.data() + offset, BOOK_KEY_LENGTH, key);
}

// Reads the open file whole (no further than the size it had when it was opened: something may
// still be writing it) and notes the tokens a lookup can reach.
void ReadImage(std::FILE* file, const DataFileVersion& version) {
  image.text.resize(size_t(version.bytes));
  image.text.resize(std::fread(image.text.data(), 1, image.text.size(), file));
  image.reachable.clear();
  bool anyKey = false;
  uint32_t highest = 0;
  for (size_t offset = 0; offset < image.text.size();) {
    if (IsBlank(image.text[offset])) {
      offset++;
      continue;
    }
    const size_t length = TokenLength(offset);
    uint32_t key;
    if (TokenKey(offset, length, key) && (!anyKey || key > highest)) {
      image.reachable.push_back(uint32_t(offset));
      highest = key;
      anyKey = true;
    }
    offset += length;
  }
  image.version = version;
  image.read = true;
}

uint32_t ReachableKey(size_t index) {
  uint32_t key = 0;
  const size_t offset = image.reachable[index];
  TokenKey(offset, TokenLength(offset), key);
  return key;
}

// The candidates of the token with the key, 0 when there is none.
int FindCandidates(uint32_t lock, Candidate* candidates) {
  size_t low = 0;
  size_t high = image.reachable.size();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (ReachableKey(middle) < lock)
      low = middle + 1;
    else
      high = middle;
  }
  if (low == image.reachable.size() || ReachableKey(low) != lock) return 0;
  const size_t offset = image.reachable[low];
  const size_t length = TokenLength(offset);
  if (length > size_t(BOOK_TOKEN_BUFFER)) return 0;
  return TokenCandidates(image.text.data() + offset, int(length), candidates);
}

// Opens the book file and reads it again when it has changed, or may have changed unseen;
// DATA_FILE_OPENED when the image holds the file as it is.
DataFileResult RefreshImage() {
  std::FILE* file;
  DataFileVersion version;
  const DataFileResult result = OpenDataFile(BOOK_FILE_NAME, BOOK_BYTES_MAX, file, version);
  if (result != DATA_FILE_OPENED) return result;
  if (!image.read || !image.version.settled || !SameVersion(version, image.version)) ReadImage(file, version);
  std::fclose(file);
  return result;
}

Move SwitchOff() {
  bookState.bookActive = false;
  bookState.bookMisses = 1;
  return NO_MOVE;
}

Move Miss() {
  if (++bookState.bookMisses >= BOOK_MISS_LIMIT) bookState.bookActive = false;
  return NO_MOVE;
}

}  // namespace

int BookOrder(Move order[MAX_LIST_ENTRIES]) {
  // Always the plain score order, whatever a search left in the picker: otherwise a letter could
  // name another move from one lookup to the next, and the book builder, which never searches,
  // could not know which.
  GenerateMoves(searchBoard.moveStack, pos.rootSide, 1, pos.rootEpSquare);
  int count = 0;
  for (Move move; (move = TakeBestAbove(searchBoard.moveStack, SENTINEL_SCORE)) != NO_MOVE;) order[count++] = move;
  return count;
}

bool ReadBookEntry(const char* text, BookEntry& entry) {
  entry.whiteLetter = text[0];
  entry.blackLetter = text[1];
  text += 2;
  bool valid = true;
  entry.playCount = ReadField(text, 4, valid);
  entry.preferenceScore = ReadField(text, 2, valid);
  entry.games = ReadField(text, 5, valid);
  entry.wins = ReadField(text, 5, valid);
  entry.draws = ReadField(text, 5, valid);
  entry.losses = ReadField(text, 5, valid);
  return valid;
}

int ResultScore(int games, int wins, int draws) { return games == 0 ? 50 : (wins + (draws + 1) / 2) * 100 / games; }

// Wins and draws above the games are taken as they stand: the weight may then overflow to
// infinity, which the draw still handles.
double EntryWeight(const BookEntry& entry) {
  if (entry.wins == 0 || entry.wins < entry.losses) return NO_WIN_WEIGHT;
  const int result = ResultScore(entry.games, entry.wins, entry.draws);
  const int blend = (entry.preferenceScore + 5 * result) / 6;
  const int score = (entry.preferenceScore + 3 * blend) / 4;
  return (std::floor(std::sqrt(double(entry.playCount))) + 1) * std::exp(0.1 * score);
}

void PrepareBook() {
  if (options.ownBook) RefreshImage();
}

void ResetBook(bool active) {
  bookState.bookActive = active;
  bookState.bookMisses = 0;
}

Move BookMove(bool infiniteOrMoveTime) {
  if (!options.ownBook || infiniteOrMoveTime) return SwitchOff();
  switch (RefreshImage()) {
    case DATA_FILE_OPENED: break;
    case DATA_FILE_MISSING: return SwitchOff();
    case DATA_FILE_REFUSED:
      SendLine("info string %s is no regular file of at most %lld MB; no book for this game", BOOK_FILE_NAME,
               static_cast<long long>(BOOK_BYTES_MAX >> 20));
      return SwitchOff();
  }
  ClearHistory();
  Candidate candidates[BOOK_ENTRIES_MAX];
  const int count = FindCandidates(pos.hashKey.lock, candidates);
  if (count == 0) return Miss();

  bookState.bookMisses = 0;
  const double total = candidates[count - 1].runningWeight;
  int chosen = 0;
  if (count > 1) {
    const double drawn = NextRandom() * total / 32767;
    for (int i = 0; i < count; i++)
      if (candidates[i].runningWeight >= drawn) {
        chosen = i;
        break;
      }
  }
  // Only moves that never won, and fewer than ten of them: no move worth playing.
  if (total < LEAST_TOTAL_WEIGHT) {
    bookState.bookMisses = 1;
    return NO_MOVE;
  }
  return candidates[chosen].move;
}
