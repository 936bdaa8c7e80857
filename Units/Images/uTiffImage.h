#pragma once
// TIFF and fax pictures with page selection, read through FreeImage in the decoding helper
// (uDecodeHelper.h). A page-aware load keeps the multi-page document it opened (with the bytes it was
// opened from) until the next such load, so a save writes the document's first page. Pixels are 24-bit.
// One thread at a time.

#include "uBitmap.h"
#include "uGraphicClass.h"

#include <QIODevice>

#include <memory>

class TTiffImage : public TBitmap {
public:
    TTiffImage();
    // Copies pixels and page numbers; the document stays with the original.
    TTiffImage(const TTiffImage& other);
    TTiffImage& operator=(const TTiffImage&) = delete;
    ~TTiffImage() override;

    static TGraphicClass GraphicClass();

    // The page decoded last and the document's page count.
    int Page() const { return FPage; }
    int PageCount() const { return FPageCount; }

    // Decodes page `page` (-1: the first) of the file from the stream's position to its end.
    // Exception "Can't load tiff image!" when neither that page nor a single picture can be read,
    // "Can't convert image to 24 bit!" when the page cannot become 24-bit pixels. Blocks.
    void LoadFromStreamEx(QIODevice& stream, int page);
    // Decodes the first page and gives the page count.
    int GetPagesCount(QIODevice& stream);

    // Decode the current Page, with the exceptions of LoadFromStreamEx.
    bool LoadFromStream(QIODevice& stream) override;
    bool LoadFromBytes(const QByteArray& bytes) override;
    // An LZW-compressed TIFF of the document's first page when a document is held, else of the
    // pixels; empty for an empty picture without document. Resets Page to 0 and PageCount to 1.
    QByteArray SaveToBytes() const override;
    // Taking other pixels lets the document go, so a save writes what the picture shows.
    bool Assign(const TGraphic& source) override;
    std::unique_ptr<TGraphic> Clone() const override;

private:
    struct TDocument;

    std::unique_ptr<TDocument> FDocument;
    // A save starts the page selection over.
    mutable int FPage = 0;
    mutable int FPageCount = 1;
};
