#pragma once
// The painting of the explorer list's items: thumbnails with their attribute marks, the geo and shelf
// signs, and in the other modes the icon at the top left with the caption in its colour. Installed as
// the list's item paint. GUI thread only.

#include "uColor.h"

#include <QStringList>

class TExplorerFileInfo;
class TExplorerForm;
struct TExplorerListItem;

// The thumbnail drawing's option bits: 1 the EXIF mark is on, 2 not an image, 4 in the cut list.
int ExplorerThumbnailFlags(bool showEXIFMarker, int kind, bool cut);
// The caption's colour: the selection's text colour or the list's; an item of the collection left
// out of searches gets it mixed half and half with the background.
TColor ExplorerCaptionColor(bool selected, qint32 id, bool include, TColor selectedColor, TColor normalColor,
                            TColor background);

// The Tile view's lines under the caption: a place's comment and key words, an image's dimensions and
// size, a file's size.
QStringList ExplorerTileDetails(const TExplorerListItem& item);
// The Table view's cells after the name: size, modify date, type and dimensions (empty where they do
// not apply).
QStringList ExplorerTableCells(const TExplorerFileInfo& info);

void InstallExplorerItemPaint(TExplorerForm& form);
