#pragma once
// The settings that the Win32 back end gives a COM port, apart from the port itself so that they
// can be checked without one. Windows only.

#include <windows.h>

#include <string>

#include "serial_port.h"

// Sets the line fields of dcb: the line speed as given (7200 too: Windows takes any rate the
// adapter can make), parity, data and stop bits, binary mode, no handshake of any kind, DTR and RTS
// held inactive, no character replaced or dropped, no stop on a line error.
void SetLineDcb(DCB& dcb, int speed, TParity parity, TDatabits databits, TStopbits stopbits);

// A read returns at once with what is waiting; a write waits at most TVaComm::ReadTimeoutMs.
COMMTIMEOUTS PortTimeouts();

// The system's text for a Win32 error code, without the line break that FormatMessage ends it with.
std::string Win32ErrorText(DWORD code);
