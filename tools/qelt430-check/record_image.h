#pragma once
// A full record store (255 records) as a qelt430-sim memory image, for the link check
// (qelt430-check --write-image), the download tests and the download benchmark. The image is made
// by the simulator's own model and image writer, so the record places are those the instrument
// keeps them in.

#include <array>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "instrument_model.h"
#include "memory_image.h"
#include "protocol.h"
#include "records.h"
#include "typen.h"

namespace recordimage {

struct StoredRecord {
  std::array<Byte, 8> First{};   // record number, date bytes, time bytes, cell 7
  std::array<Byte, 8> Second{};  // Ft and Fm' counts, ML with its flag, AL, FR, Zoff count
};

inline constexpr int kFullStore = MemoryMap::MaxRecords;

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

// An instrument memory that holds the store and nothing else (its clock stands still at zero).
inline InstrumentModel StoreMemory(const std::vector<StoredRecord>& store) {
  InstrumentModel memory([] { return std::int64_t{0}; });
  for (const StoredRecord& r : store) memory.AddRecord(r.First, r.Second);
  return memory;
}

inline std::string ImageText(const std::vector<StoredRecord>& store) {
  std::ostringstream text;
  WriteImage(StoreMemory(store), text);
  return text.str();
}

inline bool WriteImageFile(const std::string& path, const std::vector<StoredRecord>& store) {
  try {
    SaveImageFile(StoreMemory(store), path);
    return true;
  } catch (const ImageError&) {
    return false;
  }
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
