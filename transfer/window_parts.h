#pragma once
// Pieces the windows of Trans430 share: the tool buttons of the panel and the File menu.

class QAction;
class QFrame;
class QIcon;
class QMainWindow;
class QMenu;
class QPushButton;
class QToolButton;
class QWidget;

// A flat tool button of the panel at x, with its icon and hint; out of the Tab order.
QToolButton* ToolButton(QWidget* parent, const char* name, int x, const QIcon& icon, const char* hint);

// A push button of an analysis window, with its caption and hint.
QPushButton* PushButton(QWidget* parent, const char* name, const char* caption, const char* hint);

// The window's File menu, and one of its items.
QMenu* FileMenu(QMainWindow& window);
QAction* MenuItem(QMenu& menu, const char* name, const char* caption);
// "&Open..." (Ctrl+O): saved record tables, in a record window of their own.
QAction* OpenItem(QMenu& menu);

// The raised panel across the top of the window that holds the tool buttons.
QFrame* ToolPanel(QWidget* client);
