#pragma once
// Trans430 from its start to its end, once the application object exists.

#include <QStringList>
#include <functional>
#include <memory>

class TPrompts;
class TVaComm;

// With files named, they open in a record window at the desk and nothing else happens: no port is
// made or opened, no port dialog shows. Without, the instrument's window starts on the port that
// makePort makes. Runs the event loop; returns the program's exit code (1 when none of the files
// opened).
int RunTrans430(const QStringList& files, TPrompts& prompts, const std::function<std::unique_ptr<TVaComm>()>& makePort);
