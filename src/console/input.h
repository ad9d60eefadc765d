// Console input: cleaned-up lines and menu answers read from standard input, with "q" (or the
// end of input) as the way out of every question.
#pragma once

#include <functional>
#include <istream>
#include <set>
#include <string>

namespace vantorel::console {

// The answers accepted by one question, in lower case. The empty text is an answer only where
// the caller adds it.
using AnswerSet = std::set<std::string>;

// Reads one line (up to the next line feed, or the rest of the input when it ends without one),
// trims white space at both ends and replaces each run of white space that RegexpWhiteSpaces
// matches by one space. Letter case is kept. When the input has ended and nothing was read,
// acts as if "q" had been typed: prints the goodbye and ends the program with status 0.
// A run without a console (msg::Unattended) never reads: it ends with status 1.
std::string ReadInputLine();

// Reads answers with ReadInputLine until one, lower-cased, is in `check`, and returns it (in
// lower case). "q" is checked first: it prints the goodbye and ends the program with status 0.
// Any other answer prints the wrong-input hint with the indented prompt when `indent`, the plain
// prompt otherwise, and asks again. Ends the program at the end of input, as ReadInputLine.
std::string InputSelection(const AnswerSet& check, bool indent);

// Reads one line and discards it; at the end of input, or in a run without a console, returns
// at once. Never ends the program.
void WaitForEnter();

// Makes `in` the stream read by the operations above; nullptr restores standard input. The
// stream must stay alive while it is in use. Meant for tests; not safe while another thread
// reads.
void SetInput(std::istream* in);

// Called with the exit status where the operations above end the program; an empty hook
// restores the default, std::exit. A hook for tests should throw: if it returns, std::exit
// runs anyway, so the operations never return after "q".
using ExitHook = std::function<void(int status)>;
void SetExitHook(ExitHook hook);

}  // namespace vantorel::console
