#pragma once
// Where the save dialog starts.

#include <QString>

// The folder Data_Teach beside the program (`programFolder` ends in '/') when that folder exists;
// otherwise the user's documents folder. Neither is created: an installed program's own folder is
// not the user's to write, and a folder the user has not made is left to the dialog.
QString SaveStartFolder(const QString& programFolder);
