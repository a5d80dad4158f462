// Trans430: the data-transfer program of the QELT-430.
#include <QApplication>
#include <QTimer>

#include "com_select_form.h"
#include "main430.h"
#include "prompts.h"
#include "pulskin.h"
#include "serial_port.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Trans430");
  QApplication::setApplicationDisplayName("Trans430");

  // The instrument object UniCtrl is a static object and exists already, in local mode. The
  // windows are made in this order and live until the program ends.
  QtPrompts prompts;
  Ttrans430form trans430form(std::make_unique<SystemComm>(), prompts);
  TForm1 kinetics;
  Form1 = &kinetics;
  trans430form.SetKineticsForm(&kinetics);
  ComSelForm = new TComSelForm;

  int result = 0;
  // The start-up shows the window as soon as the instrument has passed its memory test. Until then
  // no window of the program may be on the screen (the port dialog has closed, the memory test
  // runs with event passes): that is no reason to end the program, so the program ends with its
  // last window only once the main window is up.
  QApplication::setQuitOnLastWindowClosed(false);
  QTimer::singleShot(0, [&] {
    if (!trans430form.FormShow()) {
      QApplication::exit(0);  // no instrument: the window never showed
      return;
    }
    QApplication::setQuitOnLastWindowClosed(true);
  });
  result = QApplication::exec();
  delete ComSelForm;
  ComSelForm = nullptr;
  return result;
}
