#pragma once
// How a file's path is written into the FFileName column, the reverse of the resolution a media item
// makes when it reads a record (uMediaItem.h). Letter case is kept: paths compare exactly. Safe from
// any thread.

#include <QString>

// A path inside a mapped disc's location becomes its mapped form (UnProcessPath, uPathProcessing.h);
// in a portable copy a path inside the program's folder loses that folder, so the record reads back
// as the program's folder plus the stored name.
QString ToStoredFileName(const QString& fileName);

// The path a stored name stands for: in a portable copy the program's folder plus the name, else the
// name with a mapped disc resolved (ProcessPath).
QString FromStoredFileName(const QString& storedFileName);
