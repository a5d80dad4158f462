// Trans430's main window: Save as CSV, Print and Printer set-up.
#include <QToolButton>

#include "main_window_fixture.h"

namespace {

TEST_F(MainWindow, SaveCancelledWritesNothing) {
  AddRecords(2);
  ASSERT_TRUE(Start());
  Prompts.SaveAs.clear();
  Window->CSVButton->click();
  EXPECT_EQ(Prompts.SaveFolders.size(), 1);
  EXPECT_TRUE(Prompts.Infos.isEmpty());
  EXPECT_TRUE(Prompts.Questions.isEmpty());
}

}  // namespace
