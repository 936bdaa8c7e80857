#pragma once
// A picture chooser: a borderless pop-up grid of small pictures read from a gallery file, with an
// optional column of tabs (each gallery's icon and name, five at a time, scrolling) to switch
// galleries. Clicking a picture hands it to the owner. GUI thread only.
//
// Gallery file (".jpgc"), little-endian: a 7-byte signature (length byte 5, "JPGCT", one unused byte),
// the picture count (1 byte), the name as a length-prefixed Windows-1252 string in 256 bytes, then the
// icon (a 32-bit length and an ICO file) and Count pictures (a 32-bit length and a JPEG file each).
// Galleries are outside data: a length running past the end ends the pictures there, and a damaged
// JPEG gives an empty tile.

#include "uColor.h"

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

constexpr int GalleryHeaderSize = 264;
constexpr int GalleryMaxTabs = 5;

// True when the file starts with the gallery signature; false when it cannot be opened.
bool IsGalleryFile(const QString& fileName);
bool IsGallerySignature(const QByteArray& header);

// What a gallery file holds, as far as it could be read.
struct TGalleryContents {
    bool Valid = false; // the header was whole and signed
    int Count = 0;      // the pictures the header announces
    QString Name;
    QByteArray Icon;            // the ICO file's bytes
    QList<QByteArray> Pictures; // the JPEG files read, in order, at most the number asked for
};
// Reads the header, the icon and at most maxPictures picture blocks; never past the end of the data.
TGalleryContents ReadGallery(QIODevice& device, int maxPictures);
TGalleryContents ReadGalleryFile(const QString& fileName, int maxPictures);

// The chooser's averaging resize of a picture (taken as 24 bits) to width x height, 24-bit.
QImage GalleryResize(const QImage& source, int width, int height);
// The size a w x h picture takes in a tile keeping proportions (it fills the tile one way).
QSize GalleryFitSize(int width, int height, int tileWidth, int tileHeight);
// A tile of the given size in `color` holding the JPEG picture: fitted and centred with realSizes, else
// stretched over it; only the colour for a picture that does not decode.
QImage GalleryTile(const QByteArray& jpeg, int tileWidth, int tileHeight, TColor color, bool realSizes);
// The glow frame laid inside a 24-bit picture: `width` pixels, blending towards `color`.
void DrawGlowFrame(QImage& bitmap, int width, TColor color);

class TGraphicSelectEx;

// The chooser's pop-up window.
class TGraphicSelectWindow : public QWidget {
    Q_OBJECT
public:
    explicit TGraphicSelectWindow(TGraphicSelectEx* chooser);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    TGraphicSelectEx* FChooser;
};

class TGraphicSelectEx : public QObject {
    Q_OBJECT
public:
    using TImageSelect = std::function<void(TGraphicSelectEx* sender, const QImage& bitmap)>;

    explicit TGraphicSelectEx(QObject* owner = nullptr);
    ~TGraphicSelectEx() override;

    int ThWidth() const { return FThWidth; }
    void SetThWidth(int value);
    int ThHeight() const { return FThHeight; }
    void SetThHeight(int value);
    int WidthCount() const { return FWidthCount; }
    void SetWidthCount(int value);
    int HeightCount() const { return FHeightCount; }
    void SetHeightCount(int value);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    TColor SelCanMoveColor = 0x8833AA;
    TColor SelColor = 0xFF3333;
    TImageSelect OnImageSelect;
    const QStringList& Galeries() const { return FGaleries; }
    void SetGaleries(const QStringList& value);
    bool ShowGaleries() const { return FShowGaleries; }
    void SetShowGaleries(bool value);
    TColor TextColor() const { return FTextColor; }
    void SetTextColor(TColor value);
    int GaleryNumber() const { return FGaleryNumber; }
    void SetGaleryNumber(int value);
    bool RealSizes() const { return FRealSizes; }
    void SetRealSizes(bool value);
    bool AutoSizeGaleries = false;

    // Shows the pop-up with its top-left at (x, y) on screen when there is a gallery.
    void RequestPicture(int x, int y);

    // State, for the window and the tests.
    TGraphicSelectWindow* Window() const { return FWindow.get(); }
    const QImage& Buffer() const { return FBuffer; }
    const QList<QImage>& Tiles() const { return FTiles; }
    int TabOffset() const { return FTabOffset; }
    // The gallery list entry shown (1-based).
    int GalleryEntry() const { return FGaleryNumber + FTabOffset; }

    // What the window's mouse does, in window coordinates.
    void MouseMoveAt(const QPoint& point);
    void MouseDownAt(const QPoint& point, Qt::MouseButton button);

private:
    void ApplyWindowColor();
    void Rebuild();
    void FreeTiles();
    // The tab of gallery list entry k + offset (k 1-based) drawn into the buffer or onto the window.
    void DrawTab(int k, bool highlighted, bool ontoWindow);
    void DrawPlate(int index, TColor plateColor);
    int GridWidth() const { return (FThWidth + 2) * FWidthCount + 2; }

    int FThWidth = 48, FThHeight = 48, FWidthCount = 5, FHeightCount = 5;
    TColor FColor = clWhite;
    QStringList FGaleries;
    bool FShowGaleries = false;
    TColor FTextColor = 0;
    int FGaleryNumber = 1;
    bool FRealSizes = true;

    QList<QImage> FTiles;
    QImage FIcon;
    std::unique_ptr<TGraphicSelectWindow> FWindow;
    QImage FBuffer;
    int FHotIndex = -1;
    int FHotTab = 0;
    int FTabOffset = 0;
};
