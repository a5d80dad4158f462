#pragma once
// The words both ends of the instrument line share: the link bytes and their line speeds, the
// memory command bytes, the instrument's memory map and the bit order of the clock cells. Facts
// of the line only; how the PC drives it and how the instrument answers live on either side.

#include <cstdint>

// Line speeds: the link byte that enters remote mode goes at 7200 baud, everything in remote mode
// at 19200 baud.
inline constexpr int ListenSpeed = 7200;
inline constexpr int RemoteSpeed = 19200;

// Link bytes: enter remote mode (sent at 7200 baud) and leave it (sent at 19200 baud). Neither is
// answered.
inline constexpr std::uint8_t LinkEnterRemote = 0x19;
inline constexpr std::uint8_t LinkLeaveRemote = 0x18;

// Memory commands of remote mode. Each byte gets exactly one reply.
namespace Command {
inline constexpr std::uint8_t SetAddressBase = 0x30;  // + high part of the line (0 to 15), then the low byte
inline constexpr std::uint8_t ReadAtBase = 0xB0;      // + cell (0 to 7): reads that cell of the current line
inline constexpr std::uint8_t ReadNext = 0xA8;        // reads the current cell, then moves to the next line
inline constexpr std::uint8_t WriteAt = 0x29;         // then the value: writes the current cell
inline constexpr std::uint8_t WriteNext = 0x2D;       // then the value: writes, then moves to the next line
inline constexpr std::uint8_t Clear = 0xAB;           // empties the record store
inline constexpr std::uint8_t UnknownReply = 0x00;    // the reply to any other byte
}  // namespace Command

// Instrument memory places.
namespace MemoryMap {
inline constexpr int Lines = 4096;
inline constexpr int CellsPerLine = 8;
inline constexpr int KineticsFirstLine = 0;  // lines 0 to 127, cell 0
inline constexpr int KineticsLines = 128;
inline constexpr int RecordCountLine = 255;  // cell 0: the number of records
inline constexpr int FirstRecordLine = 258;  // two lines per record
inline constexpr int MaxRecords = 255;
inline constexpr int TestLine = 2048;  // lines 2048 to 2057, cell 0
inline constexpr int TestLines = 10;
inline constexpr int SettingsLine = 3072;           // cell 0: the number of settings pairs
inline constexpr int FirstSettingsPairLine = 3073;  // one pair a line, in cells 0 and 1
inline constexpr int ClockLine = 4095;
}  // namespace MemoryMap

// Bit i becomes bit 7 - i: the clock cells cross the line in reversed bit order.
constexpr std::uint8_t BitReverse(std::uint8_t b) {
  std::uint8_t r = 0;
  for (int i = 0; i < 8; ++i)
    if (b & (1u << i)) r = static_cast<std::uint8_t>(r | (0x80u >> i));
  return r;
}
