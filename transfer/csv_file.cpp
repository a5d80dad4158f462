#include "csv_file.h"

#include <QFileInfo>
#include <QSaveFile>

#include "record_columns.h"

namespace {

// The table's texts never hold a comma, a double quote or a line break. Should one ever get
// into a cell, it is quoted (inner quotes doubled) so that it cannot shift the fields of its line.
bool NeedsQuotes(const QString& text) {
  for (const QChar c : text)
    if (c == u',' || c == u'"' || c == u'\r' || c == u'\n') return true;
  return false;
}

void AppendField(QByteArray& out, const QString& text) {
  if (text.isEmpty()) {
    out += "\"\"";
  } else if (NeedsQuotes(text)) {
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    out += '"';
    out += quoted.toLatin1();
    out += '"';
  } else {
    out += text.toLatin1();
  }
}

[[noreturn]] void CannotCreate(const QString& path) { throw FileError(("Cannot Create file " + path).toStdString()); }

}  // namespace

QByteArray CsvBytes(const QList<QStringList>& rows) {
  QByteArray out;
  out.reserve(rows.size() * 72);
  for (const QStringList& row : rows) {
    for (int col = 0; col < RecordColumns; ++col) {
      if (col > 0) out += ',';
      AppendField(out, col < row.size() ? row[col] : QString());
    }
    out += "\r\n";
  }
  return out;
}

void WriteCsvFile(const QString& path, const QList<QStringList>& rows) {
  const QByteArray bytes = CsvBytes(rows);

  // Renaming the finished file into place replaces a read-only file as readily as any other, so
  // an existing target is checked here; the folder is checked by creating the temporary file in
  // it. A link is followed, so that the file it points to is replaced and the link stays.
  const QFileInfo info(path);
  if (path.isEmpty() || info.isDir() || (info.exists() && !info.isWritable())) CannotCreate(path);
  const QString target = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();

  // The bytes go to a temporary file beside the target (new, or with the permissions of the file
  // it replaces), which is renamed over the target only once it is complete and flushed to disk.
  // Without commit() the temporary file is removed, so any failure leaves the target as it was.
  // Writing straight into the target when no temporary file can be made stays off.
  // Unbuffered: a buffered write that the system cuts short (a file size limit, a disk that
  // fills) is dropped silently when the buffer is flushed at commit(), which would then put a
  // truncated file in place. Written directly, a short write shows here, and writing the rest
  // again gives the system's reason.
  QSaveFile file(target);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) CannotCreate(path);
  for (qint64 done = 0; done < bytes.size();) {
    const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
    if (n <= 0) {
      const QString reason = file.errorString();
      file.cancelWriting();
      throw FileError(reason.toStdString());
    }
    done += n;
  }
  if (!file.commit()) {
    // A failed write that showed only when the file was closed is the system's reason; a failed
    // rename means the target cannot be replaced.
    if (file.error() == QFileDevice::RenameError) CannotCreate(path);
    throw FileError(file.errorString().toStdString());
  }
}
