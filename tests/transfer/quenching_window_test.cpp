// The quenching window as the user reaches it: from the File menu over the demo records, with the
// dark reference chosen in the window or from the record table's context menu, following the
// table's selection and its Updates, copying and saving its table. Numbers under a German locale.
#include <QAbstractItemModel>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QTableView>
#include <QTemporaryDir>

#include <clocale>
#include <cmath>

#include "chart_base.h"
#include "main_window_fixture.h"
#include "number_text.h"
#include "quenching_form.h"
#include "table_windows.h"

namespace {

// The desktop's locale writes decimal commas while the test runs: Qt's always, the C library's where
// the machine has de_DE.UTF-8.
class GermanLocale {
 public:
  GermanLocale() : m_before(std::setlocale(LC_ALL, nullptr)) {
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  }
  ~GermanLocale() {
    std::setlocale(LC_ALL, m_before.c_str());
    QLocale::setDefault(QLocale::c());
  }

 private:
  std::string m_before;
};

class QuenchingWindow : public MainWindow {
 protected:
  TQuenchingForm* Open() {
    Model.LoadDemo();
    if (!Start()) return nullptr;
    Window->Quenching1->trigger();
    return Window->QuenchingForm();
  }

  // A right click on a row of the record table, then a click on the menu item of that name.
  void ContextMenuItem(int row, const char* item) {
    TMemGrid* grid = Window->MemGrid;
    const QPoint at = grid->visualRect(grid->model()->index(row - 1, 0)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &event);
    QMenu* menu = Window->TableWindows().ContextMenu();
    ASSERT_NE(menu, nullptr);
    QAction* action = menu->findChild<QAction*>(item);
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
  }

  double Value(int row, int column) const { return Cell(column, row).trimmed().toDouble(); }
  QString Shown(TQuenchingForm* form, int row, int column, int role = Qt::DisplayRole) const {
    return form->ValueModel->data(form->ValueModel->index(row, column), role).toString();
  }
};

TEST_F(QuenchingWindow, ComputesEveryRecordAgainstTheFirstDarkRecord) {
  GermanLocale german;
  ASSERT_EQ(QLocale().toString(0.5), "0,5");
  TQuenchingForm* form = Open();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->isModal());
  EXPECT_EQ(form->windowTitle(), "Quenching");
  // Record 1 is the only one with the actinic light off.
  EXPECT_EQ(form->ReferenceRow(), 1);
  EXPECT_TRUE(form->ReferenceBox->currentText().startsWith("No. 1   14.05.24 09:12:05   AL 0"));
  const double fo = Value(1, 6), fm = Value(1, 7);
  EXPECT_EQ(form->FvFmLabel->text(), "Fv/Fm " + QString::fromStdString(FixedText((fm - fo) / fm, 3)));
  EXPECT_TRUE(form->WarningLabel->isHidden());
  ASSERT_EQ(form->ValueModel->rowCount(), 34);
  EXPECT_EQ(form->ValueModel->headerData(5, Qt::Horizontal).toString(), "NPQ");

  // Record 20 by hand from the texts of the table.
  const double f = Value(20, 6), fmp = Value(20, 7);
  const double foP = fo / ((fm - fo) / fm + fo / fmp), qp = (fmp - f) / (fmp - foP);
  const std::vector<double> hand = {
      (fmp - f) / fmp, (fm - fmp) / fmp, f / fmp - f / fm, f / fm, qp, 1 - (fmp - foP) / (fm - fo), qp * foP / f};
  EXPECT_EQ(Shown(form, 19, 0), "20");
  EXPECT_EQ(Shown(form, 19, 3), Cell(5, 20).trimmed());
  for (int c = 0; c < 7; ++c) {
    EXPECT_EQ(Shown(form, 19, 4 + c), QString::fromStdString(FixedText(hand[static_cast<std::size_t>(c)], 3)))
        << QuenchNames[static_cast<std::size_t>(c)];
    EXPECT_TRUE(Shown(form, 19, 4 + c, Qt::ToolTipRole).isEmpty());
  }
  EXPECT_GT(form->QuenchChart->ItemCount(), 2u * 34u);

  // Ctrl+C: the heading, then one line per record, with full stops.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  QApplication::clipboard()->clear();
  QTest::keyClick(form, Qt::Key_C, Qt::ControlModifier);
  const QStringList lines = QApplication::clipboard()->text().split('\n');
  ASSERT_EQ(lines.size(), 36);  // and the empty text after the last line end
  EXPECT_EQ(lines[0], "No.\tDate\tTime\tPAR\tY(II)\tNPQ\tY(NPQ)\tY(NO)\tqP\tqN\tqL");
  EXPECT_TRUE(lines[20].startsWith("20\t14.05.24\t"));
  EXPECT_EQ(lines[20].count('\t'), 10);
  EXPECT_FALSE(QApplication::clipboard()->text().contains(','));

  // The selection of two or more rows is what the window shows; the reference stays.
  ClickRow(2);
  ClickRow(13, Qt::ShiftModifier);
  EXPECT_EQ(form->ValueModel->rowCount(), 12);
  EXPECT_EQ(form->ReferenceRow(), 1);
  EXPECT_EQ(form->TableText().count('\n'), 13);
  ClickRow(5);
  EXPECT_EQ(form->ValueModel->rowCount(), 34);

  // An Update keeps the reference; one that finds the memory cleared leaves nothing to show.
  Window->RefreshButtonClick();
  EXPECT_EQ(form->ReferenceRow(), 1);
  Prompts.Answers = {true};
  Window->ClearButtonClick();
  EXPECT_EQ(form->ValueModel->rowCount(), 0);
  EXPECT_EQ(form->ReferenceRow(), -1);
  EXPECT_EQ(form->WarningLabel->text(), "No records.");
  EXPECT_TRUE(Prompts.Errors.isEmpty()) << Prompts.Errors.join('\n').toStdString();
}

TEST_F(QuenchingWindow, AReferenceUnderActinicLightIsTakenWithAWarningAndMarks) {
  TQuenchingForm* form = Open();
  ASSERT_NE(form, nullptr);
  // Record 8 (AL 3) from the table's context menu.
  ContextMenuItem(8, "UseAsReference");
  EXPECT_EQ(form->ReferenceRow(), 8);
  EXPECT_TRUE(form->ReferenceBox->currentText().startsWith("No. 8 "));
  EXPECT_FALSE(form->WarningLabel->isHidden());
  EXPECT_TRUE(form->WarningLabel->text().contains("actinic light on (AL 3)"))
      << form->WarningLabel->text().toStdString();
  // Records under less light have a higher Fm' than this reference's Fm: NPQ negative, shown as
  // computed, shaded, and said why.
  const QString npq = Shown(form, 1, 5);
  EXPECT_TRUE(npq.startsWith('-')) << npq.toStdString();
  EXPECT_TRUE(form->ValueModel->data(form->ValueModel->index(1, 5), Qt::BackgroundRole).isValid());
  EXPECT_TRUE(Shown(form, 1, 5, Qt::ToolTipRole).contains("not fully dark-adapted"));
  EXPECT_TRUE(form->TableText().split('\n')[2].contains("\t" + npq + "\t"));  // plain in the text

  // Back to the first record, chosen in the window.
  form->ReferenceBox->setCurrentIndex(0);
  EXPECT_EQ(form->ReferenceRow(), 1);
  EXPECT_TRUE(form->WarningLabel->isHidden());
}

TEST_F(QuenchingWindow, SavesItsTableAsAFileOfItsOwn) {
  TQuenchingForm* form = Open();
  ASSERT_NE(form, nullptr);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray bytes = SavedBy(form->SaveButton, dir.filePath("quenching.csv"));
  EXPECT_TRUE(bytes.startsWith("No.,Date,Time,PAR,Y(II),NPQ,Y(NPQ),Y(NO),qP,qN,qL\r\n1,14.05.24,09:12:05,0,"));
  EXPECT_EQ(bytes.count("\r\n"), 35);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"quenching.csv"});  // no temporary left
  EXPECT_EQ(Prompts.SaveFolders.size(), 1);

  // A folder that is not there: the error, and no file.
  EXPECT_TRUE(SavedBy(form->SaveButton, dir.filePath("missing/quenching.csv")).isEmpty());
  ASSERT_EQ(Prompts.Errors.size(), 1);
  EXPECT_EQ(Prompts.Errors[0], "Cannot write file " + Prompts.SaveAs + ".");
  // Cancel writes nothing.
  SavedBy(form->SaveButton, QString());
  EXPECT_EQ(Prompts.Errors.size(), 1);
}

}  // namespace
