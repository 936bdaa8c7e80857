#pragma once
// After a listing has shown every item with an icon, the explorer thread improves the pictures: the
// collection information and a thumbnail per image, per-file pictures for other files, folder
// previews, and larger previews made from the files when the picture size changed. The steps are
// members of TExplorerThread (uExplorerThumbnails.cpp); what is pure is here.

#include "uExplorerTypes.h"

#include <QStringList>

// Moves the items whose GUID text is in `visible`, in its order, to the front of files from `start`
// on; the rest keep their relative order only as far as exchanges allow.
void VisibleFirst(TExplorerFileInfos& files, const QStringList& visible, int start);

// The process-wide count of preview reload passes running, for the throttle: at most processors + 1.
// Blocks in 10 ms steps while the count exceeds `processors`, then counts this pass in.
void EnterPreviewReloadPass(int processors);
void LeavePreviewReloadPass();
int PreviewReloadPassesRunning();
// One check-and-increment: true, with the pass counted, when fewer than processors + 1 run.
bool TryEnterPreviewReloadPass(int processors);
