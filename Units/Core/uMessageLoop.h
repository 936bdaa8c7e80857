#pragma once
// The program's one message loop and its end. QCoreApplication::exit reaches only the loops that run
// at the call, and exec clears it when it starts: an end asked from a loop nested in the start-up (a
// modal window shown while the collection is made), before the message loop itself runs, would be
// lost and the program never end. GUI thread only.

// Ends the message loop with code; asked before the loop runs, the loop returns at once when started.
void ExitMessageLoop(int code);
// Runs the message loop until ExitMessageLoop; returns its code.
int RunMessageLoop();
// True while RunMessageLoop runs (windows it opens modally included), false during the start before it.
bool MessageLoopRunning();
