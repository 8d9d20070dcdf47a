// The UCI options, one row each in a table: what "uci" announces, what a "setoption" line sets,
// and what a restarted worker is told. Option names are matched without regard to case.
#pragma once

// The option lines of "uci", in the order a GUI sees them.
void AnnounceOptions();

// Whether the line sets an option: it names one and gives a value of the option's type.
bool NamesOption(const char* line);

// Whether the line is a "setoption" line whose name is none of the options' (whatever its value).
bool NamesNoOption(const char* line);
// Tells the GUI that the option the line names does not exist.
void ReportNoSuchOption(const char* line);

// Whether the option that the line sets may change during a search.
bool OptionHonouredInSearch(const char* line);

// Whether the line sets an option for which the master restarts its workers itself, so that the
// line does not go down the chain.
bool OptionRestartsChain(const char* line);

// Sets the option that the line names and runs its effect; a line that sets none is ignored.
void SetOption(const char* line);
