// Trans430: the data-transfer program of the QELT-430. Files named on the command line (as the
// desktop's "Open with" names them) open in a record window at the desk, without the instrument.
#include <QApplication>

#include "program_font.h"
#include "qt_prompts.h"
#include "serial_port.h"
#include "trans430_app.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Trans430");
  QApplication::setApplicationDisplayName("Trans430");
  SetProgramFont();
  QtPrompts prompts;
  return RunTrans430(QApplication::arguments().mid(1), prompts, [] { return std::make_unique<SystemComm>(); });
}
