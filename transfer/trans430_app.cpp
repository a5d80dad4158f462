#include "trans430_app.h"

#include <QApplication>
#include <QTimer>

#include "com_select_form.h"
#include "main430.h"
#include "prompts.h"
#include "pulskin.h"
#include "record_form.h"
#include "serial_port.h"

int RunTrans430(const QStringList& files, TPrompts& prompts,
                const std::function<std::unique_ptr<TVaComm>()>& makePort) {
  if (!files.isEmpty()) {
    if (OpenRecordFiles(files, prompts) == nullptr) return 1;
    return QApplication::exec();
  }

  // The instrument object UniCtrl is a static object and exists already, in local mode. The
  // windows are made in this order and live until the program ends.
  Ttrans430form trans430form(makePort(), prompts);
  TForm1 kinetics;
  Form1 = &kinetics;
  trans430form.SetKineticsForm(&kinetics);
  ComSelForm = new TComSelForm;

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
  const int result = QApplication::exec();
  delete ComSelForm;
  ComSelForm = nullptr;
  Form1 = nullptr;
  return result;
}
