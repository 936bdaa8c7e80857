#pragma once
// Paths of items on cameras and phones: "Devices\" + the device's name + "\" + the path inside it.
// Pure text rules: safe from any thread.

#include <QString>

inline const QString DevicesPathPrefix = QStringLiteral("Devices\\");

// True when the path starts with "Devices\", the letters in any case (ASCII only, so that no other
// letter folds into the prefix).
bool IsDevicePath(const QString& path);
