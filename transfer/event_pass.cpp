/*
 * Lets the application keep processing events during link waits while user input is held back. The
 * constructor installs an application-wide event filter and a link hook that calls Pass. While
 * InLinkHook is true, each user-input event is cloned and blocked, except Escape and mouse events
 * aimed at the cancel button while it is visible and enabled. Replay later posts the held copies
 * to their receivers.
 */
#include "event_pass.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include "link_hook.h"

namespace {

// The event types that count as user input and get held during a pass.
bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
      return true;
    default:
      return false;
  }
}

// Mouse moves are counted here too, so a drag over the cancel button reaches it.
bool IsMouseButton(QEvent::Type type) {
  return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
         type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;
}

// The widget that a window's mouse event is for.
QWidget* WidgetAt(QWindow* window, const QMouseEvent& event) {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->windowHandle() == window) return top->childAt(event.position().toPoint());
  return nullptr;
}

}  // namespace

TEventPass::TEventPass() {
  qApp->installEventFilter(this);
  // The hook runs Pass each time the link code calls it; the destructor undoes the hook first,
  // then the filter.
  SetLinkHook([this] { Pass(); });
}

TEventPass::~TEventPass() {
  SetLinkHook({});
  qApp->removeEventFilter(this);
}

void TEventPass::Pass() {
  // m_passes counts the passes made.
  ++m_passes;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TEventPass::Replay() {
  // The held list is taken out and emptied before posting, so events held from now on start a new
  // list.
  auto held = std::move(m_held);
  m_held.clear();
  for (auto& [receiver, event] : held)
    if (receiver) QCoreApplication::postEvent(receiver, event.release());
}

bool TEventPass::CancelAvailable() const { return m_cancel && m_cancel->isVisible() && m_cancel->isEnabled(); }

bool TEventPass::ForCancel(QObject* watched, QEvent* event) const {
  if (!CancelAvailable() || !IsMouseButton(event->type())) return false;
  QWidget* target = nullptr;
  if (auto* window = qobject_cast<QWindow*>(watched))
    target = WidgetAt(window, *static_cast<QMouseEvent*>(event));
  else
    target = qobject_cast<QWidget*>(watched);
  return target != nullptr && (target == m_cancel || m_cancel->isAncestorOf(target));
}

bool TEventPass::eventFilter(QObject* watched, QEvent* event) {
  // Input outside the passes (in the ordinary loop or a dialog's) is none of this filter's business.
  if (!InLinkHook() || !IsUserInput(event->type())) return false;
  const QEvent::Type type = event->type();
  if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Escape clicks cancel once per real press, auto-repeats excluded. Both press and release are
    // swallowed.
    if (key->key() == Qt::Key_Escape && CancelAvailable()) {
      if (type == QEvent::KeyPress && !key->isAutoRepeat()) m_cancel->click();
      return true;
    }
  }
  // The release after a press on cancel is let through wherever the pointer is, so the button
  // always gets its release.
  if (type == QEvent::MouseButtonRelease && m_cancelPressed) {
    m_cancelPressed = false;
    return false;
  }
  if (ForCancel(watched, event)) {
    if (type == QEvent::MouseButtonPress) m_cancelPressed = true;
    return false;
  }
  // A clone is kept because the original event does not outlive its delivery; returning true
  // blocks it.
  m_held.emplace_back(watched, std::unique_ptr<QEvent>(event->clone()));
  return true;
}
