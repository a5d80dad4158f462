#pragma once
// The windows' turn during long instrument work. Installed as the channel's idle hook, it lets the
// event loop run a pass (paint, expose, timers, the desktop's "are you alive" ping, close
// requests) while the channel waits for the line. User input that arrives in such a pass (keys,
// mouse, wheel, shortcuts) is held back and put back in the queue, in its order, when the command
// has ended, so it acts only then. Only the Cancel button and the Escape key get through: a press
// on the visible Cancel button reaches it, and Escape clicks it.

#include <QAbstractButton>
#include <QPointer>
#include <memory>
#include <utility>
#include <vector>

class QEvent;

class TEventPass : public QObject {
  Q_OBJECT

 public:
  // Installs the idle hook and the application-wide filter of user input.
  TEventPass();
  ~TEventPass() override;
  TEventPass(const TEventPass&) = delete;
  TEventPass& operator=(const TEventPass&) = delete;

  // The button that input may reach during a pass while it is visible and enabled.
  void SetCancelButton(QAbstractButton* button) { m_cancel = button; }
  // Puts the held input back in the event queue, in the order it came; called when a command ends.
  void Replay();
  // Passes of the event loop run so far.
  long Passes() const { return m_passes; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Pass();
  bool CancelAvailable() const;
  bool ForCancel(QObject* watched, QEvent* event) const;

  QPointer<QAbstractButton> m_cancel;
  bool m_cancelPressed = false;  // a press went to Cancel: its release follows it there
  long m_passes = 0;
  std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> m_held;
};
