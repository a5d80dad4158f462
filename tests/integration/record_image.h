#pragma once
// A full record store (255 records) written as a qelt430-sim memory image, for the download test
// and the download benchmark. The image text is written here from its documented format, not with
// the simulator's own writer, so a load of it checks that format as well.

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "records.h"
#include "typen.h"

namespace recordimage {

struct StoredRecord {
  std::array<Byte, 8> First{};   // record number, date bytes, time bytes, cell 7
  std::array<Byte, 8> Second{};  // Ft and Fm' counts, ML with its flag, AL, FR, Zoff count
};

inline constexpr int kFullStore = 255;

// Record 1 is the worked example of the record table; records 2 to 255 are pseudo-random bytes from
// a fixed seed, so every cell value and both states of the ML flag occur.
inline std::vector<StoredRecord> FullStore() {
  std::vector<StoredRecord> store;
  store.push_back({{1, 0x19, 0x06, 0x03, 0x15, 0x07, 0x42, 0}, {0x03, 0x20, 0x06, 0x40, 0x85, 3, 7, 12}});
  std::mt19937 rng(430);
  while (store.size() < kFullStore) {
    StoredRecord r;
    for (auto& b : r.First) b = static_cast<Byte>(rng());
    for (auto& b : r.Second) b = static_cast<Byte>(rng());
    store.push_back(r);
  }
  return store;
}

inline std::string ImageLine(int line, const std::array<Byte, 8>& cells) {
  char text[64];
  int n = std::snprintf(text, sizeof text, "%04d:", line);
  for (const Byte c : cells) n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), " %02X", c);
  return std::string(text) + "\n";
}

// The record count in line 255, record k in lines 258 + 2(k - 1) and the one after.
inline std::string ImageText(const std::vector<StoredRecord>& store) {
  std::string text = "# full record store\n";
  text += ImageLine(255, {static_cast<Byte>(store.size()), 0, 0, 0, 0, 0, 0, 0});
  for (size_t k = 0; k < store.size(); ++k) {
    const int line = 258 + 2 * static_cast<int>(k);
    text += ImageLine(line, store[k].First);
    text += ImageLine(line + 1, store[k].Second);
  }
  return text;
}

inline bool WriteImageFile(const std::string& path, const std::vector<StoredRecord>& store) {
  std::ofstream out(path, std::ios::binary);  // line ends as the simulator reads them, on Windows too
  out << ImageText(store);
  return static_cast<bool>(out.flush());
}

// The fields in which a downloaded record differs from the stored one; empty when they agree.
inline std::string Difference(const StoredRecord& stored, const MeasurementRecord& r) {
  const auto& [a, b] = stored;
  std::string d;
  const auto check = [&d](bool same, const char* field) {
    if (!same) d += std::string(d.empty() ? "" : ", ") + field;
  };
  check(r.RecNo == a[0], "No.");
  check(r.DateBytes == std::array<Byte, 3>{a[1], a[2], a[3]}, "date");
  check(r.TimeBytes == std::array<Byte, 3>{a[4], a[5], a[6]}, "time");
  check(r.FtRaw == 256 * b[0] + b[1], "Ft count");
  check(r.FmRaw == 256 * b[2] + b[3], "Fm' count");
  check(r.ML == (b[4] & 0x7F) && r.MLFlag == ((b[4] & 0x80) != 0), "ML");
  check(r.AL == b[5], "AL");
  check(r.FR == b[6], "FR");
  check(r.ZoffRaw == b[7], "Zoff count");
  return d;
}

}  // namespace recordimage
