// The port-choice dialog driven with real clicks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "com_select_form.h"
#include "fake_port.h"
#include "link_state_guard.h"
#include "port_names.h"
#include "qt_prompts.h"
#include "ser_io32.h"

namespace {

// Checks the dialog's title and fixed size of 267 by 243, that Com1 starts checked, and that each
// of the eight items Com1 to Com8 reads "Com n" and has a non-empty tool tip.
TEST(PortDialog, ComOnePreselectedAndEveryItemShowsItsDevice) {
  TComSelForm form;
  form.show();
  EXPECT_EQ(form.windowTitle(), "Select Com Port");
  EXPECT_EQ(form.size(), QSize(267, 243));
  auto* com1 = form.findChild<QRadioButton*>("Com1");
  ASSERT_NE(com1, nullptr);
  EXPECT_TRUE(com1->isChecked());
  for (int i = 1; i <= 8; ++i) {
    auto* item = form.findChild<QRadioButton*>(QString("Com%1").arg(i));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QString("Com %1").arg(i));
    EXPECT_FALSE(item->toolTip().isEmpty());
  }
}

// The text and the tool tip of the device label under each item.
QStringList DeviceLabels(const TComSelForm& form, bool toolTips = false) {
  QStringList labels;
  for (int i = 1; i <= 8; ++i) {
    const auto* label = form.findChild<QLabel*>(QString("Device%1").arg(i));
    // A missing label becomes the text "missing" so that the list comparison fails visibly instead
    // of dereferencing null.
    labels << (label == nullptr ? "missing" : toolTips ? label->toolTip() : label->text());
  }
  return labels;
}

TEST(PortDialog, EachItemShowsItsDeviceOrNone) {
  namespace fs = std::filesystem;
  const LinkStateGuard kept;
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const fs::path root = tmp.path().toStdString();
  fs::create_directories(root / "bin");
  fs::create_directories(root / "dev/serial/by-id");
  // Builds a small device tree: ttyUSB0 as a plain file with a by-id link to it, COM2 linking to a
  // path that does not exist, and COM3 linking to a plain file.
  std::ofstream(root / "dev/ttyUSB0").put('\n');
  fs::create_symlink("../../ttyUSB0", root / "dev/serial/by-id/usb-A5-port0");
  fs::create_symlink(root / "gone/pts7", root / "bin/COM2");  // a simulator that has ended: skipped
  std::ofstream(root / "dev/pts").put('\n');
  fs::create_symlink((root / "dev/pts").string(), root / "bin/COM3");
  SetPortRoots({(root / "bin").string(), {}, (root / "dev").string(), {}});

  TComSelForm form;
  form.show();
  const QString byId = QString::fromStdString((root / "dev/serial/by-id/usb-A5-port0").string());
  const QString com3 = QString::fromStdString((root / "bin/COM3").string());
  // Item 1 shows the by-id link, item 2 shows "(none)" because its link is dangling, item 3 shows
  // its own COM3 link path, and items 4 to 8 have no device.
  EXPECT_EQ(DeviceLabels(form, true),
            (QStringList{byId, "(none)", com3, "(none)", "(none)", "(none)", "(none)", "(none)"}));
  const QStringList texts = DeviceLabels(form);
  EXPECT_EQ(texts[0], "usb-A5-port0");
  EXPECT_NE(texts[2], "(none)");  // the link's target, elided to the label's width
  EXPECT_EQ(texts[1], "(none)");
  EXPECT_EQ(form.findChild<QRadioButton*>("Com1")->toolTip(), byId);
}

// The program's prompts show the dialog made at program start; the chosen port becomes the bound
// port's number.
TEST(PortDialog, CloseBoxTakesTheSelectionAsOkDoes) {
  const LinkStateGuard kept;
  FakeComm port;
  AssignComm(&port);
  ComSelForm = new TComSelForm;
  QtPrompts prompts;
  // The same choice is made twice: first with Com3 and the OK button, then with Com6 and the close
  // box.
  for (const bool viaOk : {true, false}) {
    bool shown = false;
    // The zero-delay timer fires only once SelectComPort's modal loop is running; clicking before
    // the call would hit a dialog that is not yet shown.
    QTimer::singleShot(0, [viaOk, &shown] {
      shown = QApplication::activeModalWidget() == ComSelForm;
      QTest::mouseClick(ComSelForm->findChild<QRadioButton*>(viaOk ? "Com3" : "Com6"), Qt::LeftButton);
      if (viaOk)
        QTest::mouseClick(ComSelForm->findChild<QPushButton*>("Button1"), Qt::LeftButton);
      else
        ComSelForm->close();
    });
    SelectComPort(prompts);
    EXPECT_TRUE(shown);
    EXPECT_EQ(port.PortNum(), viaOk ? 3 : 6);
  }
  // The global is deleted and set to null so later tests never reach a destroyed dialog.
  delete ComSelForm;
  ComSelForm = nullptr;
}

}  // namespace
