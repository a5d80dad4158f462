#pragma once
// Files dropped onto a window.

#include <QStringList>
#include <functional>

class QWidget;

// Lets local files be dropped onto window (anywhere on it): a drag that carries at least one local
// file is accepted, and open is handed the files' paths once the drop is over, from the event loop.
void AcceptFileDrops(QWidget& window, std::function<void(const QStringList&)> open);
