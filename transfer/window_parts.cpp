/*
 * Builds the widgets that the program's windows share, each named and set up the same way, so the
 * windows' panels, buttons and File menus look and behave alike.
 */
#include "window_parts.h"

#include <QAction>
#include <QFrame>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>

QToolButton* ToolButton(QWidget* parent, const char* name, int x, const QIcon& icon, const char* hint) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  // A fixed y of 8 with a height of 25 centres the button in the 41-pixel panel that ToolPanel
  // makes: (41 − 25) / 2 = 8.
  b->setGeometry(x, 8, 25, 25);
  b->setIcon(icon);
  b->setIconSize(QSize(20, 20));
  b->setAutoRaise(true);
  b->setToolTip(hint);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

QPushButton* PushButton(QWidget* parent, const char* name, const char* caption, const char* hint) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  b->setToolTip(hint);
  return b;
}

QMenu* FileMenu(QMainWindow& window) {
  QMenu* menu = window.menuBar()->addMenu("&File");
  menu->setObjectName("File1");
  return menu;
}

QAction* MenuItem(QMenu& menu, const char* name, const char* caption) {
  QAction* a = menu.addAction(caption);
  a->setObjectName(name);
  return a;
}

QAction* OpenItem(QMenu& menu) {
  QAction* a = MenuItem(menu, "Open1", "&Open...");
  // QKeySequence::Open gives the platform's standard Open shortcut.
  a->setShortcut(QKeySequence::Open);
  return a;
}

QFrame* ToolPanel(QWidget* client) {
  auto* panel = new QFrame(client);
  panel->setObjectName("Panel1");
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Raised);
  panel->setGeometry(0, 0, 697, 41);
  return panel;
}
