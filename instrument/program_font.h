#pragma once
// The font of the programs' windows: Liberation Sans at 13 pixels (a sans-serif face where it is not
// installed). Both programs make it the application's font once at start, before any window
// exists; a window or control that wants another size takes the font it inherits and changes only
// the size.

// Sets the application's font; called once by each program's main (and by the window tests' entry,
// so that a window under test looks as in the program).
void SetProgramFont();
