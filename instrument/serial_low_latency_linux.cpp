/*
 * Sets the low-latency flag of a serial device through the driver's serial settings, treating a
 * refusal as success.
 */
#include "serial_low_latency.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>

int SystemIoctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }

int RequestLowLatency(int fd, SerialIoctl call) {
  const auto refused = [](int err) { return err == ENOTTY || err == EINVAL || err == EPERM; };
  serial_struct settings{};
  // errno is read straight after the failed call, before anything else can change it.
  if (call(fd, TIOCGSERIAL, &settings) != 0) return refused(errno) ? 0 : errno;
  if (settings.flags & ASYNC_LOW_LATENCY) return 0;  // already asked for
  settings.flags |= ASYNC_LOW_LATENCY;
  if (call(fd, TIOCSSERIAL, &settings) != 0) return refused(errno) ? 0 : errno;
  return 0;
}
