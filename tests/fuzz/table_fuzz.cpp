// The reader of saved record tables on any bytes: a saved table comes from anywhere (a colleague,
// a spreadsheet, a damaged disk). Every input either opens or is refused with a message naming the
// file; nothing else may escape, crash, hang or read out of bounds. What opens is the record
// table's own texts: saved again it reads back to the same rows, and merged with itself every row
// of the copy is a duplicate, in date and time order.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "record_table.h"

namespace {

std::string Saved(const SavedTable& t) {
  std::string out = "No.,Date,Time,ML,AL,PAR,Ft,Fm',Yield,ETR,FR,Zoff\r\n";
  for (const SavedRecord& r : t.Records) {
    for (std::size_t c = 0; c < RecordColumns; ++c) {
      if (c > 0) out += ',';
      out += r.Texts[c];
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  SavedTable table;
  try {
    table = ParseRecordTable(bytes, "f.csv");
  } catch (const TableError& e) {
    const std::string message = e.what();
    FUZZ_CHECK(message.rfind("f.csv", 0) == 0 && message.back() == '.');
    return 0;
  }
  const SavedTable again = ParseRecordTable(Saved(table), "g.csv");
  FUZZ_CHECK(again.Records.size() == table.Records.size());
  for (std::size_t i = 0; i < table.Records.size(); ++i) FUZZ_CHECK(again.Records[i].Texts == table.Records[i].Texts);

  const MergedTable merged = MergeTables({table, again});
  FUZZ_CHECK(merged.Records.size() == table.Records.size());
  FUZZ_CHECK(merged.Duplicates == table.Records.size() && merged.Conflicts == 0);
  for (std::size_t i = 1; i < merged.Records.size(); ++i) {
    const RecordRow &a = merged.Records[i - 1].Texts, &b = merged.Records[i].Texts;
    const auto key = [](const RecordRow& r) {
      return r[1].substr(6, 2) + r[1].substr(3, 2) + r[1].substr(0, 2) + r[2];
    };
    FUZZ_CHECK(key(a) <= key(b));
    FUZZ_CHECK(merged.Records[i].Source.File == 0);
  }
  return 0;
}
