#pragma once
// Modal dialogs answered by a script, for the tests that drive Qt's real dialogs offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

// Answers modal dialogs one step at a time as they come up, the way a user would. A step waits
// until its kind of dialog is the active modal widget and then acts on it; a fresh step never
// acts on the dialog the step before it acted on while that dialog still exists. Actions run
// outside the polling timer, so an action may open a nested dialog for the next step. A missed
// step fails the test after a generous bound and closes every modal dialog instead of hanging.
class DialogScript {
 public:
  template <class W>
  DialogScript& On(std::function<void(W*)> act, bool fresh = true) {
    m_steps.push_back({[](QWidget* w) { return qobject_cast<W*>(w) != nullptr; },
                       [act](QWidget* w) { act(qobject_cast<W*>(w)); }, fresh});
    return *this;
  }

  // Starts polling; the steps must be done before `bound` runs out.
  void Start(int boundMs = 30000) {
    m_deadline.setRemainingTime(boundMs);
    QObject::connect(&m_poll, &QTimer::timeout, [this] { Poll(); });
    m_poll.start(10);
  }

  bool Done() const { return m_next == m_steps.size(); }

 private:
  struct Step {
    std::function<bool(QWidget*)> matches;
    std::function<void(QWidget*)> act;
    bool fresh;
  };

  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (m_deadline.hasExpired()) {
      m_poll.stop();
      ADD_FAILURE() << "dialog step " << m_next << " of " << m_steps.size() << " never came";
      while (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
      return;
    }
    if (Done()) {
      m_poll.stop();
      return;
    }
    if (modal == nullptr || !modal->isVisible()) return;
    const Step& step = m_steps[m_next];
    if (!step.matches(modal) || (step.fresh && m_last == modal)) return;
    ++m_next;
    m_last = modal;
    QPointer<QWidget> target = modal;
    QTimer::singleShot(0, [act = step.act, target] {
      if (target) act(target);
    });
  }

  std::vector<Step> m_steps;
  size_t m_next = 0;
  QPointer<QWidget> m_last;
  QTimer m_poll;
  QDeadlineTimer m_deadline;
};
