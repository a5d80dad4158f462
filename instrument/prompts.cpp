#include "prompts.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

void OkBox(QMessageBox::Icon icon, const QString& caption, const QString& text, const QString& detail = {}) {
  QMessageBox box(icon, caption, text, QMessageBox::Ok);
  box.button(QMessageBox::Ok)->setText("OK");
  if (!detail.isEmpty()) box.setInformativeText(detail);
  box.exec();
}

}  // namespace

void QtBoxPrompts::Warning(const QString& text, const QString& detail) {
  OkBox(QMessageBox::Warning, "Warning", text, detail);
}

void QtBoxPrompts::Information(const QString& text) { OkBox(QMessageBox::Information, "Information", text); }

bool QtBoxPrompts::Confirm(const QString& text) {
  QMessageBox box(QMessageBox::Question, "Confirm", text);
  QPushButton* yes = box.addButton("&Yes", QMessageBox::YesRole);
  QPushButton* no = box.addButton("&No", QMessageBox::NoRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

void QtBoxPrompts::ErrorBox(const QString& message) {
  OkBox(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), ErrorText(message));
}

QString ErrorText(const QString& message) {
  if (message.endsWith('.')) return message;
  return message + '.';
}

// Messages are carried as UTF-8 on every system (the system texts of Windows are asked for as
// UTF-16 and turned into UTF-8; a path comes from a QString).
QString ErrorText(const std::exception& e) { return ErrorText(QString::fromUtf8(e.what())); }
