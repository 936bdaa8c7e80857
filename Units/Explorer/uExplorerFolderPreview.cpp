#include "uExplorerFolderPreview.h"

#include "uExplorerThread.h"

#include <cmath>

namespace {

int RoundEven(double value) {
    return static_cast<int>(std::nearbyint(value));
}

} // namespace

TFolderPreviewGeometry FolderPreviewGeometry(int pictureSize) {
    const double p = pictureSize;
    TFolderPreviewGeometry geometry;
    geometry.CellWidth = RoundEven(p * 528 / 1200);
    geometry.CellHeight = RoundEven(p * 496 / 1200);
    geometry.Box = RoundEven(geometry.CellHeight / 1.05);
    for (int i = 0; i < 2; ++i) {
        geometry.ColumnLeft[i] = RoundEven(p * 34 / 600) + i * geometry.CellWidth;
        geometry.RowTop[i] = RoundEven(p * 68 / 600) + i * geometry.CellHeight;
    }
    return geometry;
}

QRect FolderPreviewCellRect(const TFolderPreviewGeometry& geometry, int cell, int width, int height) {
    const int column = (cell - 1) % 2;
    const int row = (cell - 1) / 2;
    const int left = geometry.ColumnLeft[column] + geometry.CellWidth / 2 - width / 2;
    const int top = geometry.RowTop[row] + geometry.CellHeight / 2 - height / 2;
    return QRect(left, top, width, height);
}

void TExplorerThread::FolderPreview(const QString&, const TGUID&) {}
