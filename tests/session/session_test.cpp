// A whole session of Trans430 against the instrument model: every command once, as a user would run
// them in one sitting. Its value is in what it exercises: the sanitizer build checks every access
// and, when the process ends, that nothing allocated on the way was lost.
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>

#include "main_window_fixture.h"
#include "pulskin.h"
#include "wchart.h"

namespace {

class Session : public MainWindow {};

TEST_F(Session, FullMemoryThroughEveryCommand) {
  for (int k = 1; k <= 255; ++k)
    Model.AddRecord({static_cast<Byte>(k), 0x06, 0x12, 0x24, 0x10, static_cast<Byte>(k % 60), 0x00, 0},
                    {0x03, 0x20, 0x06, 0x40, 0x85, 3, 7, 12});
  std::array<Byte, 128> pulse{};
  for (int i = 0; i < 128; ++i) pulse[static_cast<size_t>(i)] = static_cast<Byte>(i < 10 ? 20 : 200 - i);
  Model.SetKinetics(pulse);
  TForm1 kinetics;
  Window->SetKineticsForm(&kinetics);

  ASSERT_TRUE(Start());
  ASSERT_EQ(Window->MemGrid->RowCount(), 256);

  QTest::mouseClick(Window->RefreshButton, Qt::LeftButton);
  EXPECT_EQ(Window->MemGrid->RowCount(), 256);

  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  Prompts.SaveAs = folder.filePath("session.csv");
  Prompts.Answers = {false};  // keep the records in the instrument
  QTest::mouseClick(Window->CSVButton, Qt::LeftButton);
  QFile csv(Prompts.SaveAs);
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  EXPECT_EQ(csv.readAll().count("\r\n"), 256);

  Window->Printer().setOutputFormat(QPrinter::PdfFormat);
  Window->Printer().setOutputFileName(folder.filePath("session.pdf"));
  QTest::mouseClick(Window->PrintButton, Qt::LeftButton);
  EXPECT_GT(QFile(folder.filePath("session.pdf")).size(), 0);

  bool shown = false;
  OkWhenShown(kinetics, shown);
  QTest::mouseClick(Window->SpeedButton2, Qt::LeftButton);
  EXPECT_TRUE(shown);
  EXPECT_EQ(kinetics.PulsChart->ItemCount(), 100);

  Window->close();
  EXPECT_EQ(Window->State(), Ttrans430form::TState::Ended);
  EXPECT_TRUE(Prompts.Errors.isEmpty()) << Prompts.Errors.join("\n").toStdString();
  EXPECT_EQ(Model.RecordCount(), 255);
}

}  // namespace
