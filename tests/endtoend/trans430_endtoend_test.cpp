// Trans430 end to end: the main window with the termios port against qelt430-sim on a
// pseudo-terminal, from the start-up that fills the record table to the shutdown.
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "csv_file.h"
#include "endtoend_fixture.h"
#include "main430.h"
#include "mem_grid.h"
#include "records.h"
#include "uni_ctrl.h"

namespace endtoend {
namespace {

using Trans430EndToEnd = EndToEnd;

// The instrument clock in the clock field, as a date-time of this century.
QDateTime ClockField(const QString& text) {
  const QString full = text.size() == 8 ? text + " 00:00:00" : text;  // midnight shows the date alone
  return QDateTime::fromString(full, "dd.MM.yy HH:mm:ss").addYears(100);
}

TEST_F(Trans430EndToEnd, StartupFillsTheTableWithEveryStoredRecord) {
  ASSERT_NO_FATAL_FAILURE(StartSim({"--demo"}));
  const QDateTime before = QDateTime::currentDateTime();
  ASSERT_TRUE(Start());
  EXPECT_EQ(Window->State(), Ttrans430form::TState::Ready);
  EXPECT_TRUE(Window->isVisible());
  EXPECT_EQ(Window->windowTitle(), "Trans430   v0.20");
  EXPECT_TRUE(Prompts().Warnings.isEmpty());
  EXPECT_TRUE(Prompts().Errors.isEmpty());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // The clock field shows the instrument clock, just set from the PC clock (a generous bound).
  const QDateTime shown = ClockField(Window->ZeitFeld->text());
  ASSERT_TRUE(shown.isValid()) << Window->ZeitFeld->text().toStdString();
  EXPECT_LE(std::abs(before.secsTo(shown)), 120);

  // Every byte of the start-up reached the instrument: the link byte at 7200 baud, the rest at 19200.
  const auto log = Log();
  const std::vector<Byte> sent = PcBytes(log);
  const std::vector<int> speeds = PcSpeeds(log);
  ASSERT_EQ(sent.size(), static_cast<size_t>(kDemoStartup));
  EXPECT_EQ(sent[0], 0x19);
  EXPECT_EQ(speeds[0], 7200);
  EXPECT_EQ(std::count(speeds.begin() + 1, speeds.end(), 19200), kDemoStartup - 1);
  EXPECT_EQ(std::vector<Byte>(sent.begin() + 1, sent.begin() + 1 + kMemoryTest), MemoryTestBytes());

  const QList<QStringList> table = Table();
  ASSERT_EQ(table.size(), kDemoRecords + 1);
  QStringList headings;
  for (const std::string& h : RecordHeadings) headings.append(QString::fromStdString(h));
  EXPECT_EQ(table[0], headings);
  Window->close();

  // The table holds exactly what the instrument stores, and the instrument the settings table.
  const InstrumentModel image = StopSim();
  EXPECT_EQ(image.RecordCount(), kDemoRecords);
  const QList<QStringList> stored = RecordRows(image);
  ASSERT_EQ(stored.size(), kDemoRecords);
  for (int k = 1; k <= kDemoRecords; ++k) EXPECT_EQ(table[k], stored[k - 1]) << "row " << k;
  EXPECT_EQ(image.Cell(MemoryMap::SettingsLine, 0), StartupSettings.size());
  for (size_t i = 0; i < StartupSettings.size(); ++i) {
    const int line = MemoryMap::FirstSettingsPairLine + static_cast<int>(i);
    EXPECT_EQ((TSetupPair{image.Cell(line, 0), image.Cell(line, 1)}), StartupSettings[i]) << "pair " << i;
  }
}

TEST_F(Trans430EndToEnd, ClosingTheReadyWindowLeavesRemoteModeBeforeThePortCloses) {
  ASSERT_NO_FATAL_FAILURE(StartSim({"--demo"}));
  ASSERT_TRUE(Start());
  const size_t before = Log().size();
  QTest::mouseClick(Window->SpeedButton1, Qt::LeftButton);  // Exit
  EXPECT_EQ(Window->State(), Ttrans430form::TState::Ended);
  EXPECT_FALSE(Window->VaComm1().IsOpen());
  ASSERT_TRUE(Sim->WaitLog("port closed (0 open)", 3));  // the reopenings at 7200 and 19200, and this one
  const auto log = Log();
  std::vector<LogLine> after(log.begin() + static_cast<long>(before), log.end());
  std::vector<std::string> seen;
  for (const LogLine& l : after)
    if (l.kind == LogLine::ToSim)
      seen.push_back("byte " + std::to_string(l.value) + " at " + std::to_string(l.speed));
    else if (l.kind == LogLine::Note)
      seen.push_back(l.text);
  EXPECT_EQ(seen, (std::vector<std::string>{"byte 24 at 19200", "port closed (0 open)"}));
  EXPECT_TRUE(Prompts().Errors.isEmpty());
  EXPECT_EQ(StopSim().RecordCount(), kDemoRecords);
}

// The way measurements leave the program: the file first, complete, and only then the question.
TEST_F(Trans430EndToEnd, SaveAsCsvThenYesClearsTheInstrumentOnlyOnceTheFileIsComplete) {
  ASSERT_NO_FATAL_FAILURE(StartSim({"--demo"}));
  ASSERT_TRUE(Start());
  const QList<QStringList> table = Table();
  const QString path = QString::fromStdString(Folder) + "/june.csv";
  Prompts().SaveAs = path;
  Prompts().Answers = {true};
  QTest::mouseClick(Window->CSVButton, Qt::LeftButton);

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_EQ(bytes, CsvBytes(table));
  EXPECT_EQ(bytes.count("\r\n"), kDemoRecords + 1);
  EXPECT_EQ(Prompts().Shown, (QStringList{"Save dialog: " + Window->DataDir(),
                                          "Information: QELT-430 data written to file " + path + "!",
                                          "Confirm: Do you want to clear the QELT-430 memory?"}));
  EXPECT_EQ(Window->MemGrid->RowCount(), 1);  // the heading row alone
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  Window->close();
  EXPECT_EQ(StopSim().RecordCount(), 0);
}

}  // namespace
}  // namespace endtoend
