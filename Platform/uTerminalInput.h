#pragma once
// Reading a secret from standard input: one line, not echoed when the input is a terminal.

#include <QString>

#include <cstddef>

// Reads up to the end of the line (or of the input) byte by byte, so nothing after the line is taken
// from the input; keeps at most maxBytes of it and drops a final carriage return. Echo is off while it
// reads from a terminal. Blocks until the line ends.
QString ReadStandardInputLine(std::size_t maxBytes);
