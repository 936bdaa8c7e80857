#pragma once
// The windowed way a copy, move or delete asks its user: a progress window with the entry at work
// and the bytes done (redrawn at most every 100 ms) whose Cancel ends the operation as cancelled,
// and message boxes for collisions (replace, skip, cancel), errors (retry, skip, cancel) and the two
// delete confirmations. Made on the GUI thread; its calls come from the thread running the operation
// and reach the GUI thread themselves. The window goes with the interface.

#include "uFileOperationUI.h"

#include <memory>

class QWidget;

// The progress window's translation scope.
inline const QString FileOperationScope = QStringLiteral("FileOperation");

// GUI thread. The progress window is centred on `owner` (may be nullptr) and shown at the first
// progress report.
std::shared_ptr<IFileOperationUI> CreateFileOperationWindowUI(QWidget* owner);
