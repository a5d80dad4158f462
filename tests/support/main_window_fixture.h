#pragma once
// Trans430's main window against the instrument model behind the fake port. The PC clock is fixed;
// the window's calibration leaves one calibrated millisecond at a single count-down step, so every
// wait costs nothing, and notes when it ran. The port dialog is answered through the prompts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "fake_port.h"
#include "fake_prompts.h"
#include "instrument_model.h"
#include "link_state_guard.h"
#include "main430.h"
#include "mem_grid.h"
#include "misc.h"
#include "model_port.h"
#include "pulskin.h"
#include "ser_io32.h"
#include "uni_ctrl.h"
#include "zeit.h"

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    LoopsPerMs = 1;
    SetPcClock([this] { return PcClockNow; });
    s_current = this;
    auto port = std::make_unique<FakeComm>();
    Port = port.get();
    Port->Reply = ModelResponder(Model, [this] { return Answering; });
    Window = std::make_unique<Ttrans430form>(std::move(port), Prompts, &Calibration);
  }

  void TearDown() override {
    Window.reset();
    s_current = nullptr;
  }

  bool Start(int port = 1) {
    Prompts.Port = port;
    const bool connected = Window->FormShow();
    if (connected) Window->show();
    return connected;
  }

  void AddRecords(int n) {
    for (int k = 1; k <= n; ++k)
      Model.AddRecord({static_cast<Byte>(k), 0x06, 0x12, 0x24, 0x10, static_cast<Byte>(k), 0x00, 0},
                      {0x03, 0x20, 0x06, 0x40, 0x85, 3, 7, 12});
  }

  QString Cell(int column, int row) const { return Window->MemGrid->Cell(column, row); }

  // A user's click on a row of the record table, with the keyboard modifiers held.
  void ClickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    TMemGrid* grid = Window->MemGrid;
    const QRect cell = grid->visualRect(grid->model()->index(row - 1, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, cell.center());
  }

  // Clicks a window's save button with the save dialog answering path; the file's bytes after it
  // (empty when there is no file).
  QByteArray SavedBy(QWidget* button, const QString& path) {
    Prompts.SaveAs = path;
    QTest::mouseClick(button, Qt::LeftButton);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // Clicks "Ok" of the kinetics window once it is up as the modal window, and sets shown then. A
  // click sent during the capture before it would be held back for after the command, like any
  // input that comes while the instrument works.
  static void OkWhenShown(TForm1& kinetics, bool& shown) {
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, &kinetics, &shown] {
      if (QApplication::activeModalWidget() != &kinetics) return;
      poll->stop();
      poll->deleteLater();
      shown = true;
      QTest::mouseClick(kinetics.Button1, Qt::LeftButton);
    });
    poll->start();
  }

  LinkStateGuard Kept;  // declared first: it outlives the window and its port
  std::int64_t ModelMs = 0;
  InstrumentModel Model{[this] { return ModelMs; }};
  bool Answering = true;
  PcTime PcClockNow{2024, 12, 6, 15, 45, 7, 0};
  // How many port events had happened at each calibration of the window.
  std::vector<size_t> CalibratedAt;
  FakePrompts Prompts;
  FakeComm* Port = nullptr;
  std::unique_ptr<Ttrans430form> Window;

 private:
  // The window's calibration: the count of one step per millisecond stays.
  static void Calibration() { s_current->CalibratedAt.push_back(s_current->Port ? s_current->Port->Events.size() : 0); }

  inline static MainWindow* s_current = nullptr;
};
