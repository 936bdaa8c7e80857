#include "uFileOperationUI.h"

void TSilentFileOperationUI::Progress(const QString&, qint64, qint64) {}

bool TSilentFileOperationUI::Cancelled() {
    return false;
}

// Renaming keeps both files: with nobody to ask, nothing already stored may be lost.
TFileCollisionAnswer TSilentFileOperationUI::AskCollision(const QString&, const QString&) {
    return TFileCollisionAnswer::Rename;
}

TFileErrorAnswer TSilentFileOperationUI::AskError(const QString&, const QString&) {
    return TFileErrorAnswer::Cancel;
}

bool TSilentFileOperationUI::ConfirmDelete(const QStringList&, bool) {
    return true;
}

bool TSilentFileOperationUI::ConfirmDeleteForGood(const QString&, const QString&) {
    return false;
}
