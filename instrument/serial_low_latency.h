#pragma once
// Asks a serial device for low latency: many USB-serial adapters hold received bytes back until a
// timer runs out (16 ms by default on common chips) unless the driver is told that the port wants
// its bytes at once. Linux only (the termios back end).

// The ioctl call the request goes through: ::ioctl, or a stand-in in tests.
using SerialIoctl = int (*)(int fd, unsigned long request, void* arg);
int SystemIoctl(int fd, unsigned long request, void* arg);

// Reads the device's serial settings (TIOCGSERIAL), sets ASYNC_LOW_LATENCY and writes them back
// (TIOCSSERIAL) with every other field as it was. A device that has no such settings (ENOTTY: a
// pseudo-terminal), does not take them (EINVAL) or does not let this user change them (EPERM) is
// left as it is. Returns 0, or the errno of a call that failed otherwise.
int RequestLowLatency(int fd, SerialIoctl call = SystemIoctl);
