// The UCI conversation with the real qel binary.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/pattern.h"
#include "engine_process.h"
#include "search/strength.h"

namespace {

// The whole answer to "uci", compared line by line and in order by two tests, so a new option, a
// changed default or a moved row must be changed here too. The Threads default and the UCI_Elo
// maximum are built from the engine's own constants, and follow them.
const std::vector<std::string> UCI_REPLY = {
    "id name QEL 5 for Morva",
    "id author Talvenor",
    "option name NalimovPath type string default <empty>",
    "option name ClearHash type button",
    "option name MultiPV type spin default 1 min 1 max 64",
    "option name NalimovCache type spin default 1 min 1 max 64",
    "option name Hash type spin default 0 min 0 max 1024",
    "option name Nullmove type check default true",
    "option name Material only type check default false",
    "option name Ponder type check default true",
    "option name UseNalimov type check default true",
    "option name Brute Force type check default false",
    "option name OwnBook type check default true",
    "option name Threads type spin default " + std::to_string(QEL_DEFAULT_THREADS) + " min 1 max 32",
    "option name Clock Reserve type spin default 10000 min 0 max 10000",
    "option name Search type combo default Classic var Classic var Modern",
    "option name Move Overhead type spin default 30 min 0 max 5000",
    "option name SyzygyPath type string default <empty>",
    "option name SyzygyProbeDepth type spin default 1 min 1 max 100",
    "option name Syzygy50MoveRule type check default true",
    "option name SyzygyProbeLimit type spin default 7 min 0 max 7",
    "option name UCI_Chess960 type check default false",
    "option name UCI_LimitStrength type check default false",
    "option name UCI_Elo type spin default 1500 min 1000 max " + std::to_string(LEVEL_ELO_MAX),
    "option name UCI_ShowWDL type check default false",
    "option name EvalFile type string default <internal>",
    "uciok",
};

// Uses StartEngine because the test sends "uci" itself and checks all that comes back up to
// "uciok". The second exchange shows that "askinfo" gets an answer even outside debug mode, while
// a word such as "hello" in the next test gets none.
TEST(Uci, IdentifiesItselfAndAnswers) {
  EngineProcess engine = StartEngine();
  SendToEngine(engine, "uci");
  EXPECT_EQ(ReadUntil(engine, "uciok"), UCI_REPLY);
  EXPECT_EQ(Exchange(engine, {"askinfo"}), std::vector<std::string>{"unknowncommand askinfo"});
  Quit(engine);
}

TEST(Uci, IgnoresLinesNoCommandNames) {
  EngineProcess engine = StartUciEngine();
  // Some of these rows are real commands that merely have nothing to say outside debug mode, so an
  // empty answer proves silence, not that a row had no effect. The near misses are deliberate:
  // "FALSE" in capitals, a space after "true", and a word where Hash wants a number.
  const std::vector<std::string> ignored = {"",
                                            "   ",
                                            "hello",
                                            "setoption name Nullmove value FALSE",
                                            "setoption name OwnBook value true ",
                                            "setoption name Hash value big",
                                            "setoption name Ponder value false",
                                            "setoption name Brute Force value true",
                                            "stop",
                                            "ponderhit",
                                            "debug",
                                            "ucinewgame",
                                            "register later"};
  // All rows go out in one exchange, so a single stray line from any of them fails the check,
  // without telling which row caused it.
  EXPECT_TRUE(Exchange(engine, ignored).empty());
  Quit(engine);
}

// Debug mode lasts until it is switched off, so the order matters: the same kind of option row is
// silent before "debug on", echoed while it holds, and silent again after "debug off".
TEST(Uci, EchoesOptionsInDebugMode) {
  EngineProcess engine = StartUciEngine();
  // Without debug mode the option rows say nothing.
  EXPECT_TRUE(Exchange(engine, {"setoption name Nullmove value false"}).empty());
  // Sent without reading an answer. Any line it caused would arrive ahead of the first case's
  // expected reply and fail that case.
  SendToEngine(engine, "debug on");
  struct Case {
    std::string line;
    std::string echo;
  };
  // The echoes are compared to the letter, including uneven capitals such as "Tablebases on"
  // against "TableBases off".
  const std::vector<Case> cases = {
      {"setoption name OwnBook value true", "info string OwnBook on"},
      {"setoption name OwnBook value false", "info string OwnBook off"},
      {"setoption name UseNalimov value true", "info string Tablebases on"},
      {"setoption name UseNalimov value false", "info string TableBases off"},
      {"setoption name Nullmove value true", "info string Nullmove on"},
      {"setoption name Nullmove value false", "info string Nullmove off"},
      {"setoption name Material only value true", "info string material only on"},
      {"setoption name Material only value false", "info string material only off"},
      {"stop", "info string QEL got stop while idle"},
  };
  for (const Case& c : cases) {
    // In debug mode each line received is echoed before it is acted on, and the isready that
    // closes an exchange is echoed as well. So "stop" gives three lines: its own echo, the remark
    // about being idle, and the echo of isready.
    const std::vector<std::string> expected = {"info string QEL got " + c.line, c.echo, "info string QEL got isready"};
    EXPECT_EQ(Exchange(engine, {c.line}), expected) << c.line;
  }
  // The line that ends debug mode is still echoed.
  EXPECT_EQ(Exchange(engine, {"debug off"}), std::vector<std::string>{"info string QEL got debug off"});
  EXPECT_TRUE(Exchange(engine, {"setoption name Nullmove value true"}).empty());
  Quit(engine);
}

// Option names are matched without regard to case, as UCI asks; "true" and "false" are not.
TEST(Uci, MatchesOptionNamesWithoutRegardToCase) {
  EngineProcess engine = StartUciEngine();
  // Outside debug mode a matched name and an unmatched one could both be silent; the echoes are
  // what tell them apart.
  SendToEngine(engine, "debug on");
  struct Case {
    std::string line;
    // A list, because one option row can cause anything from no line (the "FALSE" row) to four
    // (the nalimovpath row).
    std::vector<std::string> answer;
  };
  const std::vector<Case> cases = {
      {"setoption name multipv value 100", {"info string MultiPV 100 is outside 1 to 64, using 64"}},
      {"setoption name CLOCK reserve value 300", {"info string Clock Reserve is 300 ms"}},
      {"setoption name ownbook value false", {"info string OwnBook off"}},
      {"setoption name Material ONLY value true", {"info string material only on"}},
      {"setoption name clearhash", {"info string Hash cleared"}},
      {"setoption name nalimovpath value /nowhere",
       {"info string NalimovCache is 0 MB", "info string ->NalimovPath is /nowhere",
        "info string NalimovPath /nowhere is no folder", "info string QEL found 0 piece Nalimov EGTB"}},
      {"setoption name ownbook value FALSE", {}},
  };
  const std::string readyEcho = "info string QEL got isready";
  for (const Case& c : cases) {
    // Built as echo, answers, isready echo. For "setoption name ownbook value FALSE" the middle is
    // empty and two lines remain: the name matches, but the value does not.
    std::vector<std::string> expected = {"info string QEL got " + c.line};
    expected.insert(expected.end(), c.answer.begin(), c.answer.end());
    expected.push_back(readyEcho);
    EXPECT_EQ(Exchange(engine, {c.line}), expected) << c.line;
  }
  Quit(engine);
}

// A test that stops before its engine has quit leaves no process behind.
TEST(EngineProcessHelper, EndsItsEngineAtTheEndOfItsScope) {
  // Declared outside the inner block so that the process number outlives the engine object.
  int pid;
  {
    // No Quit is sent on purpose: leaving the block has to be enough to end the process.
    const EngineProcess engine = StartUciEngine();
    pid = engine.pid;
    // kill takes zero and negative numbers to mean groups of processes, so the check below means
    // something only for a positive pid.
    ASSERT_GT(pid, 0);
  }
  // Signal 0 delivers nothing and only asks whether the process exists. It also succeeds for a
  // zombie, so the engine must have been waited for as well as ended.
  EXPECT_NE(kill(pid, 0), 0) << "the engine still runs, or is left as a zombie";
}

// These answers come without debug mode. A spin value out of range is moved to the nearer limit,
// so -5 for Hash becomes 0 and 20000 for Clock Reserve becomes 10000.
TEST(Uci, ClampsSpinValuesAndRefusesOverlongInput) {
  EngineProcess engine = StartUciEngine();
  EXPECT_EQ(Exchange(engine, {"setoption name MultiPV value 100"}),
            std::vector<std::string>{"info string MultiPV 100 is outside 1 to 64, using 64"});
  EXPECT_EQ(Exchange(engine, {"setoption name Hash value -5"}),
            std::vector<std::string>{"info string Hash -5 is outside 0 to 1024, using 0"});
  EXPECT_EQ(Exchange(engine, {"setoption name Threads value 0"}),
            std::vector<std::string>{"info string Threads 0 is outside 1 to 32, using 1"});
  EXPECT_EQ(Exchange(engine, {"setoption name Clock Reserve value 20000"}),
            std::vector<std::string>{"info string Clock Reserve 20000 is outside 0 to 10000, using 10000"});
  // With "go " in front the line is three characters over LINE_BUFFER_MAX. The one expected answer
  // also shows that no part of it is taken as a command.
  EXPECT_EQ(Exchange(engine, {"go " + std::string(LINE_BUFFER_MAX, 'x')}),
            std::vector<std::string>{"info string line longer than " + std::to_string(LINE_BUFFER_MAX) +
                                     " characters ignored"});
  // A path takes whatever the line holds: this one is read whole and named as no folder.
  const std::string path = "/" + std::string(600, 'a');
  EXPECT_EQ(Exchange(engine, {"setoption name NalimovPath value " + path}),
            std::vector<std::string>{"info string NalimovPath " + path + " is no folder"});
  Quit(engine);
}

TEST(Uci, RefusesPositionsTheBoardCannotHold) {
  EngineProcess engine = StartUciEngine();
  // In turn: no black king, two black kings, sixteen white pawns plus a king making 17 pieces, a
  // word that is neither startpos nor fen, and a pawn asked to go from e4 to e6 after two legal
  // moves.
  const std::vector<std::string> lines = {
      "position fen 8/8/8/8/8/8/8/K7 w - - 0 1",
      "position fen kk6/8/8/8/8/8/8/K7 w - - 0 1",
      "position fen k7/8/8/8/8/PPPPPPPP/PPPPPPPP/K7 w - - 0 1",
      "position starting",
      "position startpos moves e2e4 e7e6 e4e6",
  };
  const std::vector<std::string> expected = {
      "info string position refused, each side needs exactly one king: 8/8/8/8/8/8/8/K7 w - - 0 1",
      "info string position refused, each side needs exactly one king: kk6/8/8/8/8/8/8/K7 w - - 0 1",
      "info string position refused, a side has more than 16 pieces: k7/8/8/8/8/PPPPPPPP/PPPPPPPP/K7 w - - 0 1",
      "info string position needs startpos or fen: position starting",
      "info string position refused, not a legal move: e4e6",
  };
  EXPECT_EQ(Exchange(engine, lines), expected);
  Quit(engine);
}

TEST(Uci, CountsNoMovesInMateAndStalemate) {
  EngineProcess engine = StartUciEngine();
  SendToEngine(engine, "debug on");
  // The first position is mate, with the queen on g7 guarded by its king. The second is stalemate:
  // the queen on g6 covers g8, g7 and h7 but does not attack h8.
  for (const char* fen : {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "7k/8/6QK/8/8/8/8/8 b - - 0 1"}) {
    const std::vector<std::string> reply = Exchange(engine, {std::string("position fen ") + fen, "go depth 3"});
    // The echoes of debug mode come first, so the start of the search is looked up rather than
    // expected at a fixed place.
    const auto starting = std::find(reply.begin(), reply.end(), "info string Starting QEL");
    ASSERT_NE(starting, reply.end()) << fen;
    // Without a line after the found one, starting[1] would read past the end of the reply.
    ASSERT_NE(starting + 1, reply.end()) << fen;
    EXPECT_EQ(starting[1], "info string No Moves!") << fen;
  }
  Quit(engine);
}

TEST(Uci, FindsTablebasesOnNalimovPath) {
  EngineProcess engine = StartUciEngine();
  EXPECT_EQ(Exchange(engine, {"setoption name NalimovPath value /nowhere"}),
            std::vector<std::string>{"info string NalimovPath /nowhere is no folder"});
  SendToEngine(engine, "debug on");
  const std::string path = "setoption name NalimovPath value /usr/share/gaviotatb/gtb4";
  // Needs this folder on the machine, with exactly the five tablebases counted here. The arrow
  // marks the setting just changed: it stands before NalimovPath here and before NalimovCache in
  // the next step.
  const std::vector<std::string> found = {
      "info string QEL got " + path,
      "info string NalimovCache is 0 MB",
      "info string ->NalimovPath is /usr/share/gaviotatb/gtb4",
      "info string QEL found 3 piece Nalimov EGTB",
      "info string NalimovPath /usr/share/gaviotatb/gtb4 holds 5 tablebases of up to 3 men",
      "info string QEL got isready",
  };
  EXPECT_EQ(Exchange(engine, {path}), found);
  const std::vector<std::string> cache = {
      "info string QEL got setoption name NalimovCache value 4",
      "info string ->NalimovCache is 4 MB",
      "info string NalimovPath is /usr/share/gaviotatb/gtb4",
      "info string QEL found 3 piece Nalimov EGTB",
      "info string QEL got isready",
  };
  // Setting the cache reports the path again and repeats the search for tables. The 4 MB stays in
  // force, and the "<empty>" step below expects to see it.
  EXPECT_EQ(Exchange(engine, {"setoption name NalimovCache value 4"}), cache);
  // "<empty>" turns them off, and the general path row then finds nothing under that name.
  const std::vector<std::string> off = {
      "info string QEL got setoption name NalimovPath value <empty>",
      "info string Nalimov EGTB turned off",
      "info string NalimovCache is 4 MB",
      "info string ->NalimovPath is <empty>",
      "info string QEL found 0 piece Nalimov EGTB",
      "info string QEL got isready",
  };
  EXPECT_EQ(Exchange(engine, {"setoption name NalimovPath value <empty>"}), off);
  Quit(engine);
}

TEST(Uci, WantsUciBeforeAPositionOrASearch) {
  EngineProcess engine = StartEngine();
  // StartEngine leaves out the uci handshake that the position and search tests get from
  // StartUciEngine. Each early line is refused on its own, and the engine goes on answering.
  const std::vector<std::string> expected = {"info string position startpos needs uci first, ignored",
                                             "info string go depth 1 needs uci first, ignored"};
  EXPECT_EQ(Exchange(engine, {"position startpos", "go depth 1"}), expected);
  Quit(engine);
}

TEST(Uci, EndOfInputEndsLikeQuit) {
  EngineProcess engine = StartUciEngine();
  // Takes the place of Quit: the engine sees its input end and must leave by itself with exit
  // status 0.
  CloseEngineInput(engine);
  EXPECT_EQ(WaitForExit(engine), 0);
}

TEST(Uci, AnyArgumentCountButTwoMakesAMaster) {
  // The vectors are spelled out because a range-for cannot deduce a type from nested bare braces.
  // Counts of one and three are tried, and both must give the same reply as a start without
  // arguments.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"one"}, std::vector<std::string>{"one", "two", "three"}}) {
    EngineProcess engine = StartEngine(arguments);
    SendToEngine(engine, "uci");
    EXPECT_EQ(ReadUntil(engine, "uciok"), UCI_REPLY);
    Quit(engine);
  }
}

}  // namespace
