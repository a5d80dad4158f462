/*
 * Chooses where the save dialog starts: Data_Teach in the program folder if it exists, otherwise
 * the documents folder ending in '/'.
 */
#include "save_folder.h"

#include <QFileInfo>
#include <QStandardPaths>

QString SaveStartFolder(const QString& programFolder) {
  const QString data = programFolder + "Data_Teach/";
  if (!programFolder.isEmpty() && QFileInfo(data).isDir()) return data;
  QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && !documents.endsWith('/')) documents += '/';
  return documents;
}
