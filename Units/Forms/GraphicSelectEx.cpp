/*
 * Shows a popup grid of pictures read from gallery files, with an optional column of tabs for
 * switching between galleries. Changing a setting runs Rebuild, which reads the current gallery,
 * makes the tiles and draws everything into FBuffer. The window merely paints that buffer and
 * forwards mouse events to TGraphicSelectEx. Hovering redraws single plates or tabs in the buffer,
 * while a click either hides the window and reports a tile through OnImageSelect or selects
 * another gallery and rebuilds.
 */
#include "GraphicSelectEx.h"

#include "Zarvik.Controls.StyleServices.h"
#include "uBitmapUtils.h"
#include "uJPEGImage.h"
#include "uStringUtils.h"

#include <QBuffer>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QtEndian>

#include <cmath>

using Zarvik::ToQColor;

namespace {

const QByteArray GallerySignature = QByteArrayLiteral("\x05JPGCT");

// A 32-bit length and that many bytes; false (and nothing) when either runs past the end.
bool ReadBlock(QIODevice& device, QByteArray& block) {
    const QByteArray length = device.read(4);
    if (length.size() != 4)
        return false;
    const qint32 size = qFromLittleEndian<qint32>(length.constData());
    // Checked before reading, so a damaged length neither requests a huge block nor passes as a
    // shorter one. A length of zero is valid and gives an empty block.
    if (size < 0 || size > device.bytesAvailable())
        return false;
    block = device.read(size);
    return block.size() == size;
}

// In the default rounding mode halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
int RoundEven(double value) { return int(std::nearbyint(value)); }

// The source rows (or columns) target step r takes.
void SourceRange(int source, int target, int r, int& first, int& last) {
    // When shrinking, each range ends just before the next one starts. Ten source rows for four
    // target rows give 0-1, 2-4, 5-7 and 8-9, so each row counts exactly once.
    const double ratio = double(source) / target;
    first = RoundEven(ratio * r);
    last = target <= source ? RoundEven(ratio * (r + 1)) - 1 : int(std::floor(ratio * (r + 1)));
    // The enlarging formula can reach source itself, one past the last row, so the result is
    // capped.
    last = std::min(last, source - 1);
}

} // namespace

bool IsGallerySignature(const QByteArray& header) { return header.startsWith(GallerySignature); }

// Looks at the signature only. ReadGallery also demands a complete header, so a short file can
// pass here and still be rejected there.
bool IsGalleryFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return IsGallerySignature(file.read(GalleryHeaderSize));
}

TGalleryContents ReadGallery(QIODevice& device, int maxPictures) {
    TGalleryContents contents;
    const QByteArray header = device.read(GalleryHeaderSize);
    if (header.size() != GalleryHeaderSize || !IsGallerySignature(header))
        return contents;
    // Set from the header alone. If a later block is cut short, the result stays valid with the
    // name and whatever was read, so Pictures can hold fewer entries than Count.
    contents.Valid = true;
    // Through quint8, because a plain char may be signed and a count of 200 would then become -56.
    contents.Count = quint8(header[7]);
    const int nameLength = quint8(header[8]);
    // The length byte allows up to 255 characters from offset 9, so GalleryHeaderSize has to be at
    // least 264 to cover every name.
    contents.Name = FromWindows1252(QByteArrayView(header.constData() + 9, nameLength));
    if (!ReadBlock(device, contents.Icon))
        return contents;
    // With maxPictures 0 only the name and icon are read, which is all DrawTab needs.
    for (int k = 0; k < contents.Count && k < maxPictures; ++k) {
        QByteArray picture;
        // Each block starts where the previous one ends, so after a bad block the position of the
        // next is unknown and reading stops.
        if (!ReadBlock(device, picture))
            break;
        contents.Pictures.append(picture);
    }
    return contents;
}

TGalleryContents ReadGalleryFile(const QString& fileName, int maxPictures) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ReadGallery(file, maxPictures);
}

// Each target pixel is the average of a rectangle of source pixels. Width and height are scaled
// separately, so keeping the proportions is up to the caller; a null image or a size below 1 gives
// a null image.
QImage GalleryResize(const QImage& source, int width, int height) {
    if (source.isNull() || width <= 0 || height <= 0)
        return {};
    // This format has three bytes per pixel, which the x * 3 + channel addressing below relies on.
    const QImage pixels = source.convertToFormat(QImage::Format_BGR888);
    QImage dest(width, height, QImage::Format_BGR888);
    dest.fill(Qt::black);
    const int w = pixels.width(), h = pixels.height();
    for (int r = 0; r < height; ++r) {
        int firstRow = 0, lastRow = 0;
        SourceRange(h, height, r, firstRow, lastRow);
        uchar* out = dest.scanLine(r);
        for (int c = 0; c < width; ++c) {
            int firstColumn = 0, lastColumn = 0;
            SourceRange(w, width, c, firstColumn, lastColumn);
            qint64 sum[3] = {0, 0, 0};
            qint64 count = 0;
            for (int y = firstRow; y <= lastRow; ++y) {
                const uchar* in = pixels.constScanLine(y);
                for (int x = firstColumn; x <= lastColumn; ++x) {
                    for (int channel = 0; channel < 3; ++channel)
                        sum[channel] += in[x * 3 + channel];
                    ++count;
                }
            }
            for (int channel = 0; channel < 3; ++channel)
                out[c * 3 + channel] = count ? uchar(RoundEven(double(sum[channel]) / count)) : 0;
        }
    }
    return dest;
}

// Compares the height-to-width ratios to find the side that limits the size. In an 80 x 60 tile a
// 200 x 100 picture becomes 80 x 40, while a 100 x 200 picture becomes 30 x 60.
QSize GalleryFitSize(int width, int height, int tileWidth, int tileHeight) {
    if (width <= 0 || height <= 0)
        return {0, 0};
    if (double(height) / width > double(tileHeight) / tileWidth)
        return {RoundEven(double(width) / height * tileHeight), tileHeight};
    return {tileWidth, RoundEven(double(height) / width * tileWidth)};
}

QImage GalleryTile(const QByteArray& jpeg, int tileWidth, int tileHeight, TColor color, bool realSizes) {
    QImage tile(tileWidth, tileHeight, QImage::Format_BGR888);
    FillBitmapColor(tile, color);
    TJPEGImage image;
    QImage picture;
    // Only a complete failure is refused; a picture decoded with any other result is still shown.
    if (image.LoadFromBytes(jpeg) && image.Decode() != TJPEGDecodeResult::Failed)
        picture = image.Bitmap();
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return tile; // a damaged picture: an empty tile
    if (!realSizes)
        return GalleryResize(picture, tileWidth, tileHeight);
    const QSize size = GalleryFitSize(picture.width(), picture.height(), tileWidth, tileHeight);
    QImage fitted = GalleryResize(picture, size.width(), size.height());
    // A very flat or narrow picture can round to a side of 0, such as 1000 x 1 in an 80 x 60 tile,
    // and then has no scaled image, so the tile stays plain. Otherwise it is centred: 80 x 40 gets
    // the offset 0, 10.
    if (!fitted.isNull())
        DrawImage24To24(tile, fitted, tileWidth / 2 - size.width() / 2, tileHeight / 2 - size.height() / 2);
    return tile;
}

void DrawGlowFrame(QImage& bitmap, int width, TColor color) {
    if (bitmap.isNull() || width <= 0)
        return;
    if (bitmap.format() != QImage::Format_BGR888)
        bitmap = bitmap.convertToFormat(QImage::Format_BGR888);
    color = ColorToRGB(color);
    // In the byte order of the pixel format, so that the channel index fits both this array and
    // the line.
    const int colour[3] = {GetBValue(color), GetGValue(color), GetRValue(color)};
    const int c = width, w = bitmap.width(), h = bitmap.height();
    for (int y = 0; y < h; ++y) {
        uchar* line = bitmap.scanLine(y);
        for (int x = 0; x < w; ++x) {
            // The depth of the pixel within the frame, for the left, right, top and bottom edge.
            // With width 7 the first column has weight 7 and takes the full colour, the seventh
            // has 1 and takes one seventh, and the next has 0. Near a corner two weights are
            // positive and the colour is mixed in twice.
            const int weights[4] = {c - x, c + x - w, c - y, c + y - h};
            for (int t : weights) {
                t = std::max(0, t);
                if (t == 0)
                    continue;
                for (int channel = 0; channel < 3; ++channel) {
                    uchar& value = line[x * 3 + channel];
                    value = uchar(std::min(
                        255, RoundEven(double(c - t) * value / c + double(t) * colour[channel] / c)));
                }
            }
        }
    }
}

// Has no parent widget: the chooser owns it through FWindow, so the plain FChooser pointer stays
// valid while events arrive.
TGraphicSelectWindow::TGraphicSelectWindow(TGraphicSelectEx* chooser)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), FChooser(chooser) {
    // Without tracking, moves arrive only while a button is held, and the hover highlight would
    // not work.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

void TGraphicSelectWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, FChooser->Buffer());
}

void TGraphicSelectWindow::mouseMoveEvent(QMouseEvent* event) { FChooser->MouseMoveAt(event->position().toPoint()); }

void TGraphicSelectWindow::mousePressEvent(QMouseEvent* event) {
    FChooser->MouseDownAt(event->position().toPoint(), event->button());
}

void TGraphicSelectWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        hide();
    else
        QWidget::keyPressEvent(event);
}

// Takes the activation back while the window is visible. Hiding it first, as Escape and a click on
// the grid do, ends this.
void TGraphicSelectWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        activateWindow();
}

TGraphicSelectEx::TGraphicSelectEx(QObject* owner)
    : QObject(owner), FWindow(std::make_unique<TGraphicSelectWindow>(this)) {
    ApplyWindowColor();
}

void TGraphicSelectEx::ApplyWindowColor() {
    QPalette palette = FWindow->palette();
    palette.setColor(QPalette::Window, ToQColor(FColor));
    FWindow->setPalette(palette);
}

TGraphicSelectEx::~TGraphicSelectEx() = default;

void TGraphicSelectEx::SetThWidth(int value) {
    FThWidth = std::max(1, value);
    Rebuild();
}

void TGraphicSelectEx::SetThHeight(int value) {
    FThHeight = std::max(1, value);
    Rebuild();
}

// At least 1, because the count is a divisor when Rebuild and DrawPlate turn an index into a
// column and row.
void TGraphicSelectEx::SetWidthCount(int value) {
    FWidthCount = std::max(1, value);
    Rebuild();
}

void TGraphicSelectEx::SetHeightCount(int value) {
    FHeightCount = std::max(1, value);
    Rebuild();
}

void TGraphicSelectEx::SetColor(TColor value) {
    FColor = value;
    ApplyWindowColor();
    Rebuild();
}

// Starts again at the first tab. Rebuild returns at once for an empty list, so the window has to
// be hidden here.
void TGraphicSelectEx::SetGaleries(const QStringList& value) {
    FGaleries = value;
    FGaleryNumber = 1;
    FTabOffset = 0;
    if (FGaleries.isEmpty())
        FWindow->hide();
    Rebuild();
}

void TGraphicSelectEx::SetShowGaleries(bool value) {
    FShowGaleries = value;
    FGaleryNumber = 1;
    FTabOffset = 0;
    if (FGaleries.isEmpty())
        FWindow->hide();
    Rebuild();
}

void TGraphicSelectEx::SetTextColor(TColor value) {
    FTextColor = value;
    Rebuild();
}

// Takes the number unchecked; Rebuild treats an entry outside the list as no file.
void TGraphicSelectEx::SetGaleryNumber(int value) {
    FGaleryNumber = value;
    Rebuild();
}

void TGraphicSelectEx::SetRealSizes(bool value) {
    FRealSizes = value;
    Rebuild();
}

// Shows what the last Rebuild left in the buffer. The window has no parent, so x and y are screen
// coordinates.
void TGraphicSelectEx::RequestPicture(int x, int y) {
    if (FGaleries.isEmpty())
        return;
    FWindow->move(x, y);
    FWindow->show();
    FWindow->raise();
    FWindow->activateWindow();
}

// The hot index refers to FTiles and must be reset with it, or the next hover would redraw a tile
// of the new gallery as the previous one.
void TGraphicSelectEx::FreeTiles() {
    FTiles.clear();
    FHotIndex = -1;
}

void TGraphicSelectEx::Rebuild() {
    if (FGaleries.isEmpty())
        return;
    FreeTiles();
    FIcon = QImage();
    const int entry = GalleryEntry();
    const QString fileName = entry >= 1 && entry <= FGaleries.size() ? FGaleries[entry - 1] : QString();
    // Reads no more pictures than the grid has cells.
    const TGalleryContents contents = ReadGalleryFile(fileName, FWidthCount * FHeightCount);

    // Each cell adds a gap of 2 to its tile, and a final 2 closes the grid: three rows of height
    // 48 need 3 * 50 + 2 = 152 pixels.
    FBuffer = QImage(GridWidth() + (FShowGaleries ? FThWidth + 2 : 0), (FThHeight + 2) * FHeightCount + 2,
                     QImage::Format_BGR888);
    FillBitmapColor(FBuffer, FColor);
    FWindow->resize(FBuffer.size());
    if (!contents.Valid) {
        FWindow->update();
        return;
    }
    FIcon = QImage::fromData(contents.Icon, "ICO");
    for (int k = 0; k < contents.Pictures.size(); ++k) {
        // Kept after drawing, because hovering draws the tile again and a click hands it to
        // OnImageSelect.
        FTiles.append(GalleryTile(contents.Pictures[k], FThWidth, FThHeight, FColor, FRealSizes));
        // Filled row by row: with four columns, picture 5 lands in column 1 of row 1.
        const int column = k % FWidthCount, row = k / FWidthCount;
        DrawImage24To24(FBuffer, FTiles.last(), column * (FThWidth + 2) + 2, row * (FThHeight + 2) + 2);
    }
    if (FShowGaleries)
        for (int k = 1; k <= std::min<int>(GalleryMaxTabs, int(FGaleries.size())); ++k)
            DrawTab(k, false, false);
    FWindow->update();
}

// k is the position on screen from 1, and FTabOffset shifts it to the list entry. The gallery
// header is read from disk on each draw, also while hovering.
void TGraphicSelectEx::DrawTab(int k, bool highlighted, bool ontoWindow) {
    const int entry = k + FTabOffset;
    if (entry < 1 || entry > FGaleries.size())
        return;
    const TGalleryContents contents = ReadGalleryFile(FGaleries[entry - 1], 0);
    if (!contents.Valid)
        return;
    QImage tile(FThWidth, FThHeight, QImage::Format_BGR888);
    FillBitmapColor(tile, FColor);
    {
        // The block ends the painter before DrawGlowFrame works on the pixels of the same image
        // directly.
        const QImage icon = QImage::fromData(contents.Icon, "ICO");
        QPainter painter(&tile);
        if (!icon.isNull())
            painter.drawImage(10, 5, icon);
    }
    if (highlighted) {
        const int galleries = int(FGaleries.size());
        // An end tab with further galleries beyond it glows in its own colour, since clicking it
        // also scrolls. The conditions must match those in MouseDownAt.
        const bool canMove = (k == 1 && galleries > GalleryMaxTabs && FTabOffset > 0) ||
                             (k == GalleryMaxTabs && galleries > GalleryMaxTabs && k + FTabOffset < galleries);
        DrawGlowFrame(tile, 7, canMove ? SelCanMoveColor : SelColor);
    }
    {
        QPainter painter(&tile);
        const TColor back = ColorToRGB(FColor);
        // The inverse of the background, so white gives black text.
        painter.setPen(QColor(255 - GetRValue(back), 255 - GetGValue(back), 255 - GetBValue(back)));
        const int textWidth = painter.fontMetrics().horizontalAdvance(contents.Name);
        // Centres the name around x = 24: a width of 30 starts at 9. A wider name starts left of
        // the tile's edge, as 60 gives -6.
        painter.drawText(QRect(24 - textWidth / 2, 32, 48 - (24 - textWidth / 2), 16),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine, contents.Name);
    }
    const QPoint at(GridWidth(), (k - 1) * (FThHeight + 2) + 2);
    // Drawn from mouse movement onto the window: the buffer is what the window paints.
    DrawImage24To24(FBuffer, tile, at.x(), at.y());
    if (ontoWindow)
        FWindow->update(QRect(at, tile.size()));
}

// Redraws a tile with a border of 2 pixels in plateColor, which highlights it or, with the
// background colour, clears the highlight. An index outside the tiles is ignored, which covers the
// -1 of a first hover.
void TGraphicSelectEx::DrawPlate(int index, TColor plateColor) {
    if (index < 0 || index >= FTiles.size())
        return;
    QImage plate(FThWidth + 4, FThHeight + 4, QImage::Format_BGR888);
    FillBitmapColor(plate, plateColor);
    QImage tile = FTiles[index];
    DrawImage24To24(plate, tile, 2, 2);
    const int column = index % FWidthCount, row = index / FWidthCount;
    const QPoint at(column * (FThWidth + 2), row * (FThHeight + 2));
    DrawImage24To24(FBuffer, plate, at.x(), at.y());
    FWindow->update(QRect(at, plate.size()));
}

void TGraphicSelectEx::MouseMoveAt(const QPoint& point) {
    // Integer division rounds towards zero, so a coordinate of -1 would otherwise count as column
    // or row 0.
    if (point.x() < 0 || point.y() < 0)
        return;
    const int column = point.x() / (FThWidth + 2), row = point.y() / (FThHeight + 2);
    if (column < FWidthCount) {
        const int index = column + row * FWidthCount;
        // Over an empty cell the last highlight stays, because the hot index changes only for a
        // cell with a tile.
        if (index != FHotIndex && index < FTiles.size()) {
            const int previous = FHotIndex;
            FHotIndex = index;
            DrawPlate(index, SelColor);
            DrawPlate(previous, FColor);
        }
        return;
    }
    if (!FShowGaleries)
        return;
    // Columns past the grid belong to the tabs, which share its row height, so the row gives the
    // tab directly.
    const int k = row + 1;
    if (k != FHotTab && k <= GalleryMaxTabs && k + FTabOffset <= FGaleries.size()) {
        DrawTab(k, true, true);
        if (FHotTab > 0)
            DrawTab(FHotTab, false, true);
        FHotTab = k;
    }
}

void TGraphicSelectEx::MouseDownAt(const QPoint& point, Qt::MouseButton button) {
    if (point.x() < 0 || point.y() < 0)
        return;
    const int column = point.x() / (FThWidth + 2), row = point.y() / (FThHeight + 2);
    if (column < FWidthCount) {
        // Hidden before the callback, so the handler runs with the popup gone. This applies to
        // empty cells too, and the right button closes without a choice.
        FWindow->hide();
        if (button == Qt::RightButton)
            return;
        const int index = column + row * FWidthCount;
        // The receiver gets the scaled tile, not the picture in its original size.
        if (index < FTiles.size() && OnImageSelect)
            OnImageSelect(this, FTiles[index]);
        return;
    }
    if (!FShowGaleries || row + 1 > GalleryMaxTabs || row + 1 + FTabOffset > FGaleries.size())
        return;
    const int galleries = int(FGaleries.size());
    FGaleryNumber = row + 1;
    // Scrolls by one when an end tab has more galleries beyond it. Offset and number change in
    // opposite directions, so their sum still names the clicked gallery: tab 1 at offset 2 becomes
    // tab 2 at offset 1, both entry 3.
    if (FGaleryNumber == 1 && galleries > GalleryMaxTabs && FTabOffset > 0) {
        --FTabOffset;
        ++FGaleryNumber;
    } else if (FGaleryNumber == GalleryMaxTabs && galleries > GalleryMaxTabs &&
               GalleryMaxTabs + FTabOffset < galleries) {
        ++FTabOffset;
        --FGaleryNumber;
    }
    FreeTiles();
    // Rebuild draws the tabs without highlight, so the next move over a tab must count as new.
    FHotTab = 0;
    Rebuild();
    FWindow->update();
}
