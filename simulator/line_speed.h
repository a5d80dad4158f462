#pragma once
// The line speed set on a terminal, read through termios2. For a pseudo-terminal master it is the
// speed the program on the slave side set: what the instrument hears. Linux only; kept apart
// because <asm/termbits.h>, which has termios2, clashes with <termios.h>.

// Baud, or -1 when the speed cannot be read.
int ReadLineSpeed(int fd);
