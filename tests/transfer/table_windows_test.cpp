// The analysis windows over a record table of any window, as a window that shows saved tables opens
// them: one TTableWindows over its table, its two Show calls and TableChanged.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "fake_prompts.h"
#include "light_curve.h"
#include "mem_grid.h"
#include "quenching_form.h"
#include "table_windows.h"

namespace {

TEST(TableWindows, FollowATableOfTheirOwnWindow) {
  QWidget owner;
  TMemGrid grid(&owner);
  FakePrompts prompts;
  TTableWindows windows(grid, prompts, &owner);
  windows.SaveFolder = [] { return QString("/saved/tables"); };
  owner.show();

  // A light curve of six steps 10 s apart after a dark record.
  const QStringList heading = {"No.", "Date", "Time", "ML", "AL", "PAR", "Ft", "Fm'", "Yield", "ETR", "FR", "Zoff"};
  const int par[7] = {0, 64, 124, 214, 314, 444, 604};
  const char* ft[7] = {"0.400", "0.475", "0.540", "0.610", "0.664", "0.700", "0.740"};
  const char* fm[7] = {"2.000", "1.830", "1.723", "1.601", "1.501", "1.400", "1.300"};
  const char* etr[7] = {"  0.0", " 19.9", " 35.8", " 55.6", " 73.6", " 90.3", "105.8"};
  grid.SetRowCount(8);
  for (int c = 0; c < TMemGrid::Columns; ++c) grid.SetCell(c, 0, heading[c]);
  for (int k = 1; k <= 7; ++k) {
    const QStringList row = {QString::number(k),
                             "14.05.24",
                             QString("09:00:%1").arg(5 * k, 2, 10, QChar('0')),
                             " 8",
                             QString::number(k > 1 ? k - 1 : 0),
                             QString::number(par[k - 1]),
                             ft[k - 1],
                             fm[k - 1],
                             "0.500",
                             etr[k - 1],
                             " 2",
                             "0.120"};
    for (int c = 0; c < TMemGrid::Columns; ++c) grid.SetCell(c, k, row[c]);
  }
  windows.TableChanged();  // nothing open yet: nothing to do

  windows.ShowLightCurve();
  windows.ShowQuenching();
  ASSERT_NE(windows.LightCurve(), nullptr);
  ASSERT_NE(windows.Quenching(), nullptr);
  EXPECT_EQ(windows.LightCurve()->Points().size(), 7u);
  ASSERT_EQ(windows.LightCurve()->Curves().size(), 1u);
  EXPECT_EQ(windows.LightCurve()->CurveList->item(0, 0)->text(), "1-7");
  EXPECT_EQ(windows.Quenching()->ReferenceRow(), 1);
  EXPECT_EQ(windows.Quenching()->ValueModel->rowCount(), 7);

  // The table filled anew: both windows follow after TableChanged.
  // The reference stays while its record is in the table, even one now under actinic light.
  grid.SetCell(4, 1, " 2");
  grid.SetRowCount(5);
  windows.TableChanged();
  EXPECT_EQ(windows.LightCurve()->Curves().size(), 1u);
  EXPECT_EQ(windows.Quenching()->ValueModel->rowCount(), 4);
  EXPECT_EQ(windows.Quenching()->ReferenceRow(), 1);
  EXPECT_TRUE(windows.Quenching()->WarningLabel->text().contains("actinic light on (AL 2)"));
  // Another record in its place, and none with the actinic light off: no reference until chosen.
  grid.SetCell(2, 1, "08:59:00");
  windows.TableChanged();
  EXPECT_EQ(windows.Quenching()->ReferenceRow(), -1);
  EXPECT_TRUE(windows.Quenching()->WarningLabel->text().startsWith("No record with the actinic light off"));
  windows.UseAsReference(2);
  EXPECT_EQ(windows.Quenching()->ReferenceRow(), 2);

  // The save dialogs start in the folder the table's window names.
  prompts.SaveAs.clear();
  QTest::mouseClick(windows.Quenching()->SaveButton, Qt::LeftButton);
  QTest::mouseClick(windows.LightCurve()->SaveCurvesButton, Qt::LeftButton);
  EXPECT_EQ(prompts.SaveFolders, QStringList({"/saved/tables", "/saved/tables"}));
}

}  // namespace
