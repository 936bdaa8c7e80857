#pragma once
// The program's own picture format for built-in pictures with transparency: an 8-bit greyscale PNG
// holding the alpha, followed at once by a baseline JPEG holding the colour, with no header of its own.
// Not the JNG of the extension table. Safe on any thread; a picture belongs to one thread at a time.

#include "uBitmap.h"

#include <cstdint>

namespace Zarvik {

class TJNGImage : public TBitmap {
public:
    // A 32-bit picture (straight alpha), saved with JPEG quality 85.
    TJNGImage();

    uint8_t Quality() const { return FQuality; }
    void SetQuality(uint8_t quality) { FQuality = quality; }

    // Reads the PNG up to its end chunk, then the rest of the stream as the JPEG. False, and the
    // picture empty, for a stream that is not this format (damaged, truncated, halves of two sizes).
    bool LoadFromStream(QIODevice& stream) override;
    // Writes the PNG, then the JPEG; false for an empty picture or a stream that takes less. A picture
    // that is not 32-bit is written fully opaque.
    bool SaveToStream(QIODevice& stream) const override;
    // The same, on the bytes of the whole stream.
    bool LoadFromBytes(const QByteArray& bytes) override;
    QByteArray SaveToBytes() const override;
    std::unique_ptr<TGraphic> Clone() const override;

private:
    uint8_t FQuality = 85;
};

// Makes the program's resource loader read its JNG pictures (the splash's and the logo's) through
// this class. Once at start-up, before the first such picture is asked for.
void InstallJngResourceReader();

} // namespace Zarvik
