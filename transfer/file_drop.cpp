/*
 * Accepts drags of local files onto a window and hands their paths to a callback. AcceptFileDrops
 * turns on drops and installs a FileDrop filter, whose parent is the window, so Qt deletes the
 * filter with the window. The filter accepts drag-enter, drag-move and drop events only when
 * LocalFiles finds at least one local path; otherwise it passes them on.
 */
#include "file_drop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace {

// Keeps only the URLs that name local files, in the drag's order. Null data or data without URLs
// gives an empty list, and the filter then declines the event.
QStringList LocalFiles(const QMimeData* data) {
  QStringList files;
  if (data == nullptr || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files.append(url.toLocalFile());
  return files;
}

class FileDrop : public QObject {
 public:
  FileDrop(QWidget& window, std::function<void(const QStringList&)> open) : QObject(&window), m_open(std::move(open)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        // Returning false passes a drag without local files on to the watched widget, which can
        // still handle it.
        if (LocalFiles(drag->mimeData()).isEmpty()) return false;
        drag->acceptProposedAction();
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList files = LocalFiles(drop->mimeData());
        if (files.isEmpty()) return false;
        drop->acceptProposedAction();
        // Opened after the drop has ended, so that the source of the drag is not kept waiting
        // behind a message about a file.
        QTimer::singleShot(0, this, [this, files] { m_open(files); });
        return true;
      }
      default:
        return QObject::eventFilter(watched, event);
    }
  }

 private:
  std::function<void(const QStringList&)> m_open;
};

}  // namespace

void AcceptFileDrops(QWidget& window, std::function<void(const QStringList&)> open) {
  window.setAcceptDrops(true);
  window.installEventFilter(new FileDrop(window, std::move(open)));
}
