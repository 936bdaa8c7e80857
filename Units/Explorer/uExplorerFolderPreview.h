#pragma once
// In the thumbnails view a folder shows as the folder picture with up to four small images of its
// content, two by two. The geometry is pure; the preview itself is a member of TExplorerThread
// (uExplorerFolderPreview.cpp).

#include <QRect>

struct TFolderPreviewGeometry {
    int CellWidth = 0;  // W
    int CellHeight = 0; // H
    int Box = 0;        // B: each small image is fitted into B x B
    int ColumnLeft[2] = {0, 0};
    int RowTop[2] = {0, 0};
};

// From the picture size P, rounding to nearest with ties to even.
TFolderPreviewGeometry FolderPreviewGeometry(int pictureSize);
// Where an image of w x h goes in cell 1..4 (cells 1 and 2 the top row): centred in it.
QRect FolderPreviewCellRect(const TFolderPreviewGeometry& geometry, int cell, int width, int height);
