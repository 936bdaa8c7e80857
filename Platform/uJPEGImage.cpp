#include "uJPEGImage.h"

namespace {

int Byte(const QByteArray& bytes, qsizetype at) {
    return static_cast<unsigned char>(bytes[at]);
}

// Walks the markers up to the first frame header and reads its size. The bytes come from files and
// collection rows, so every length is checked against what is there.
bool ReadFrameSize(const QByteArray& bytes, int& width, int& height) {
    qsizetype at = 2;
    while (at + 1 < bytes.size()) {
        if (Byte(bytes, at) != 0xFF)
            return false;
        int marker = Byte(bytes, ++at);
        while (marker == 0xFF && at + 1 < bytes.size())
            marker = Byte(bytes, ++at);
        ++at;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (marker == 0xD9 || marker == 0xDA || at + 2 > bytes.size())
            return false;
        const int length = (Byte(bytes, at) << 8) | Byte(bytes, at + 1);
        if (length < 2 || at + length > bytes.size())
            return false;
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 7)
                return false;
            height = (Byte(bytes, at + 3) << 8) | Byte(bytes, at + 4);
            width = (Byte(bytes, at + 5) << 8) | Byte(bytes, at + 6);
            return true;
        }
        at += length;
    }
    return false;
}

} // namespace

TJPEGImage::TJPEGImage(const QByteArray& bytes) {
    LoadFromBytes(bytes);
}

bool TJPEGImage::LoadFromBytes(const QByteArray& bytes) {
    Clear();
    if (bytes.size() < 3 || Byte(bytes, 0) != 0xFF || Byte(bytes, 1) != 0xD8 || Byte(bytes, 2) != 0xFF)
        return false;
    FBytes = bytes;
    if (!ReadFrameSize(bytes, FWidth, FHeight))
        FWidth = FHeight = 0;
    return true;
}

bool TJPEGImage::Assign(const TGraphic& source) {
    const auto* jpeg = dynamic_cast<const TJPEGImage*>(&source);
    if (!jpeg)
        return false;
    if (jpeg != this)
        *this = *jpeg;
    return true;
}

std::unique_ptr<TGraphic> TJPEGImage::Clone() const {
    return std::make_unique<TJPEGImage>(*this);
}

void TJPEGImage::Clear() {
    FBytes.clear();
    FWidth = FHeight = 0;
}
