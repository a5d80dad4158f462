/*
 * Makes Liberation Sans at 13 pixels the application font.
 */
#include "program_font.h"

#include <QApplication>
#include <QFont>

void SetProgramFont() {
  QFont font("Liberation Sans");
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(13);
  QApplication::setFont(font);
}
