// The light curve window as the user reaches it: from the File menu over the demo records, following
// the table's selection and its Updates, copying the fit and saving the charts.
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cstdio>

#include "chart_base.h"
#include "german_desktop.h"
#include "light_curve.h"
#include "main_window_fixture.h"

namespace {

class LightCurveWindow : public MainWindow {
 protected:
  TLightCurveForm* Open() {
    Model.LoadDemo();
    if (!Start()) return nullptr;
    Window->LightCurve1->trigger();
    return Window->LightCurveForm();
  }
};

TEST_F(LightCurveWindow, FollowsTheTableItsSelectionAndItsUpdates) {
  TLightCurveForm* form = Open();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->isModal());
  EXPECT_EQ(form->windowTitle(), "Light curve");
  EXPECT_EQ(form->Points().size(), 34u);
  EXPECT_EQ(form->RecordsLabel->text(), "Records 1-34");
  ASSERT_TRUE(form->Fit().Ok) << form->Fit().Problem;
  // The values as the table shows them: record 34 at PAR 1864.
  EXPECT_EQ(form->Points().back().Par, Window->MemGrid->Cell(5, 34).trimmed().toDouble());
  EXPECT_EQ(form->Points().back().Etr, Window->MemGrid->Cell(9, 34).trimmed().toDouble());
  EXPECT_GT(form->CurveChart->ItemCount(), 34u);  // the points and the curve
  EXPECT_GT(form->YieldChart->ItemCount(), 0u);

  // Two or more selected rows are the light curve; one row alone is no selection of records.
  ClickRow(2);
  EXPECT_EQ(form->Points().size(), 34u);
  ClickRow(13, Qt::ShiftModifier);
  EXPECT_EQ(form->RecordsLabel->text(), "Records 2-13");
  ClickRow(20, Qt::ControlModifier);
  EXPECT_EQ(form->RecordsLabel->text(), "Records 2-13,20");
  ASSERT_TRUE(form->Fit().Ok) << form->Fit().Problem;
  EXPECT_EQ(form->Fit().N, 13);
  ClickRow(5);
  EXPECT_EQ(form->Points().size(), 34u);

  // Four records of two light levels: the window says why there is no curve.
  ClickRow(2);
  ClickRow(5, Qt::ShiftModifier);
  EXPECT_FALSE(form->Fit().Ok);
  EXPECT_TRUE(form->Message->text().startsWith("Fewer than four distinct PAR values"))
      << form->Message->text().toStdString();
  EXPECT_EQ(form->CurveChart->ItemCount(), 4u);  // the points only

  // An Update that finds the memory cleared leaves no records to fit.
  Window->MemGrid->clearSelection();
  Prompts.Answers = {true};
  Window->ClearButtonClick();
  EXPECT_TRUE(form->Points().empty());
  EXPECT_EQ(form->RecordsLabel->text(), "No records with PAR and ETR.");
  EXPECT_FALSE(form->Fit().Ok);
  EXPECT_TRUE(Prompts.Errors.isEmpty()) << Prompts.Errors.join('\n').toStdString();
}

TEST_F(LightCurveWindow, CopiesTheFitAndSavesTheCharts) {
  TLightCurveForm* form = Open();
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  QApplication::clipboard()->clear();
  QTest::keyClick(form, Qt::Key_C, Qt::ControlModifier);
  QStringList lines = QApplication::clipboard()->text().split('\n');
  ASSERT_GE(lines.size(), 8);
  EXPECT_EQ(lines[0], "model\tPlatt 1980");
  EXPECT_EQ(lines[1], "records\t1-34");
  EXPECT_TRUE(lines[2].startsWith("alpha\t"));
  EXPECT_EQ(lines[2].count('\t'), 2);
  EXPECT_TRUE(QApplication::clipboard()->text().contains("\nn\t34\t\n"));

  form->SetModel(LightModel::EilersPeeters1988);
  EXPECT_EQ(form->ModelBox->currentText(), "Eilers-Peeters 1988");
  QTest::keyClick(form, Qt::Key_C, Qt::ControlModifier);
  lines = QApplication::clipboard()->text().split('\n');
  EXPECT_EQ(lines[0], "model\tEilers-Peeters 1988");
  EXPECT_TRUE(QApplication::clipboard()->text().contains("\nIopt\t"));

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString png = dir.filePath("curve.png"), pdf = dir.filePath("curve.pdf");
  Prompts.ChartsAs = {png, TChartFormat::Png};
  form->SaveButton->click();
  const QImage image(png);
  EXPECT_FALSE(image.isNull());
  EXPECT_GE(image.width(), form->CurveChart->width());
  form->SaveCharts(pdf, TChartFormat::Pdf);
  QFile file(pdf);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.read(5) == "%PDF-");
  EXPECT_TRUE(Prompts.Errors.isEmpty()) << Prompts.Errors.join('\n').toStdString();

  form->SaveCharts(dir.filePath("missing/curve.png"), TChartFormat::Png);
  ASSERT_EQ(Prompts.Errors.size(), 1);
  EXPECT_EQ(Prompts.Errors[0], "Cannot write file " + dir.filePath("missing/curve.png") + ".");
}

TEST_F(LightCurveWindow, ListsEveryCurveOfTheTableAndPlotsTheOneChosen) {
  TLightCurveForm* form = Open();
  ASSERT_NE(form, nullptr);
  // The demo records are three minutes apart: no curve within the usual gap of 60 s.
  EXPECT_EQ(form->GapBox->value(), 60);
  EXPECT_EQ(form->CurveList->rowCount(), 0);
  EXPECT_TRUE(form->CurvesMessage->text().startsWith("No light curves")) << form->CurvesMessage->text().toStdString();

  // The user widens the gap: all 34 records, PAR never falling, are one curve.
  form->GapBox->selectAll();
  QTest::keyClicks(form->GapBox, "180");
  ASSERT_EQ(form->CurveList->rowCount(), 1);
  EXPECT_EQ(form->CurvesMessage->text(), "1 curve, 1 fitted");
  EXPECT_EQ(form->CurveList->item(0, 0)->text(), "1-34");
  EXPECT_EQ(form->CurveList->item(0, 1)->text(), "14.05.24");
  ASSERT_TRUE(form->Curves()[0].Fit.Ok) << form->Curves()[0].Fit.Problem;
  const double alpha = form->Curves()[0].Fit.Value("alpha")->Value;
  EXPECT_NEAR(form->CurveList->item(0, 4)->text().toDouble(), alpha, 1e-4 * alpha);  // five digits

  // The selection fits the user's own curve; a click on the curve's line plots the curve.
  ClickRow(2);
  ClickRow(13, Qt::ShiftModifier);
  EXPECT_EQ(form->Points().size(), 12u);
  const QRect line = form->CurveList->visualRect(form->CurveList->model()->index(0, 0));
  QTest::mouseClick(form->CurveList->viewport(), Qt::LeftButton, {}, line.center());
  EXPECT_EQ(form->Points().size(), 34u);
  EXPECT_EQ(form->RecordsLabel->text(), "Curve 1: Records 1-34");

  // Another model fits the curves again.
  form->SetModel(LightModel::Webb1974);
  EXPECT_EQ(form->CurveList->item(0, 3)->text(), "Webb 1974");

  // Ctrl+C in the list copies the curves, elsewhere the fit.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  form->CurveList->setFocus();
  QTest::keyClick(form->CurveList, Qt::Key_C, Qt::ControlModifier);
  QStringList lines = QApplication::clipboard()->text().split('\n');
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[0].startsWith("curve\trecords\tdate\ttime\tmodel\talpha\talpha SE\tETRmax"));
  EXPECT_TRUE(lines[1].startsWith("1\t1-34\t14.05.24\t09:12:05\tWebb 1974\t"));
  form->ModelBox->setFocus();
  QTest::keyClick(form->ModelBox, Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(QApplication::clipboard()->text().startsWith("model\tWebb 1974\n"));

  // "Save as CSV..." writes the same lines, comma-separated.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray bytes = SavedBy(form->SaveCurvesButton, dir.filePath("curves.csv"));
  EXPECT_TRUE(bytes.startsWith("curve,records,date,time,model,alpha,"));
  EXPECT_TRUE(bytes.contains("\r\n1,1-34,14.05.24,09:12:05,Webb 1974,"));
  EXPECT_EQ(bytes.count("\r\n"), 2);
  EXPECT_TRUE(Prompts.Errors.isEmpty()) << Prompts.Errors.join('\n').toStdString();
}

// Save charts: the dialog opens where Save as CSV opens; the file type chosen in it decides the
// format and the suffix of a name given without one; a name with another suffix is refused with a
// message, and nothing is written.
TEST_F(LightCurveWindow, SaveChartsWritesTheTypeChosenUnderItsSuffix) {
  TLightCurveForm* form = Open();
  ASSERT_NE(form, nullptr);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray png("\x89PNG"), pdf("%PDF-");
  const struct {
    const char* name;
    TChartFormat type;
    const char* written;  // none: refused with the warning
    QByteArray start;
    const char* warning;
  } cases[] = {
      {"plain", TChartFormat::Png, "plain.png", png, nullptr},
      {"plain", TChartFormat::Pdf, "plain.pdf", pdf, nullptr},
      {"dotted.", TChartFormat::Png, "dotted.png", png, nullptr},
      {"upper.PNG", TChartFormat::Png, "upper.PNG", png, nullptr},
      {"paper.pdf", TChartFormat::Pdf, "paper.pdf", pdf, nullptr},
      {"photo.jpg",
       TChartFormat::Png,
       nullptr,
       {},
       "The charts were not saved: the name \"photo.jpg\" does not end in \".png\", the suffix of a PNG image."},
      {"other.pdf",
       TChartFormat::Png,
       nullptr,
       {},
       "The charts were not saved: the name \"other.pdf\" does not end in \".png\", the suffix of a PNG image."},
      {"image.png",
       TChartFormat::Pdf,
       nullptr,
       {},
       "The charts were not saved: the name \"image.png\" does not end in \".pdf\", the suffix of a PDF document."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Prompts.ChartsAs = {dir.filePath(c.name), c.type};
    Prompts.ChartFolders.clear();
    Prompts.Warnings.clear();
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    form->SaveButton->click();
    EXPECT_EQ(Prompts.ChartFolders, QStringList{Window->DataDir()});
    if (c.written != nullptr) {
      EXPECT_TRUE(Prompts.Warnings.isEmpty()) << Prompts.Warnings.join('\n').toStdString();
      QFile file(dir.filePath(c.written));
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      EXPECT_EQ(file.read(c.start.size()), c.start);
    } else {
      EXPECT_EQ(Prompts.Warnings, QStringList{c.warning});
      EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before) << "nothing is written";
    }
  }
  // Cancel writes nothing and says nothing.
  Prompts.ChartsAs = {};
  Prompts.Warnings.clear();
  const QStringList before = QDir(dir.path()).entryList(QDir::Files);
  form->SaveButton->click();
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);
  EXPECT_TRUE(Prompts.Warnings.isEmpty());
  EXPECT_TRUE(Prompts.Errors.isEmpty()) << Prompts.Errors.join('\n').toStdString();
}

// Under a German desktop the window writes its numbers as under any other, with a full stop: the
// value table, the copied text and the charts' labels.
TEST_F(LightCurveWindow, NumbersKeepTheirFullStopUnderAGermanDesktop) {
  TLightCurveForm* form = Open();
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  ASSERT_TRUE(form->Fit().Ok) << form->Fit().Problem;
  const auto values = [form] {
    QStringList texts;
    for (int r = 0; r < form->ValueTable->rowCount(); ++r)
      for (int c = 0; c < form->ValueTable->columnCount(); ++c)
        texts << (form->ValueTable->item(r, c) != nullptr ? form->ValueTable->item(r, c)->text() : QString());
    return texts;
  };
  const QString text = form->FitText();
  const QStringList table = values();
  const QImage window = form->grab().toImage();
  {
    GermanDesktop german;
    ASSERT_TRUE(german.Active) << "the locale de_DE.UTF-8 is missing (scripts/setup.sh generates it)";
    char probe[8];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5") << "the C library takes the German decimal comma";
    form->SetModel(LightModel::JassbyPlatt1976);
    form->SetModel(LightModel::Platt1980);  // drawn again under the German locale
    EXPECT_EQ(values(), table);
    EXPECT_TRUE(form->grab().toImage() == window) << "the window looks different under a German desktop";
    QApplication::clipboard()->clear();
    QTest::keyClick(form, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), text);
  }
  EXPECT_TRUE(text.contains(QRegularExpression(R"(\nalpha\t0\.\d+\t0\.\d+\n)"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression(R"(\nSSR\t\d+\.\d+\t\n)"))) << text.toStdString();
  EXPECT_FALSE(text.contains(','));
}

TEST(LightRecords, TakesTheRecordRowsAsTheTableShowsThem) {
  const QList<QStringList> rows = {
      {"1", "14.05.24", "09:12:05", " 8", " 0", "   0", "0.392", "1.980", "0.802", "  0.0", " 2", "0.120"},
      {"2", "14.05.24", "09:15:05", " 8", " 1", "  64", "0.400", "1.930", "0.740", " 19.9", " 2", "0.120"},
      {"", "", "", "", "", "", "", "", "", "", "", ""},
      {"3", "xx", "09:18:05", " 8", " 1", "  64", "0.400", "1.930", "0.740", " 19.9", " 2", "0.120"},
  };
  const std::vector<TLightRecord> records = LightRecords(rows);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].RecNo, 2);
  EXPECT_EQ(records[1].Par, 64);
  EXPECT_EQ(records[1].Etr, 19.9);
  EXPECT_EQ(records[1].Yield, 0.74);
  EXPECT_EQ(records[1].When, QDateTime(QDate(2024, 5, 14), QTime(9, 15, 5)));
  EXPECT_FALSE(records[2].When.isValid());
}

}  // namespace
