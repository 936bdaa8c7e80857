/*
 * Decodes a JPEG that may hold a stereo pair into FFrames and derives the picture shown from them.
 * LoadFromBytes finds the MPF segment among the first picture's markers, TMPOData turns its
 * entries into file positions, and LoadFrame decodes the chosen ones. A picture that yields just
 * one frame is split into a left and a right half, unless the index named it as representative.
 * Finish then sets the object's own image: the first frame or, with FAnaglyph, a mix of the first
 * two. FFrames has to be filled before Finish, MakeAnaglyph or ShrinkForHint has anything to work
 * on.
 */
#include "uAnimatedJPEG.h"

#include "Zarvik.Graphics.Types.h"
#include "uBitmapUtils.h"
#include "uExceptions.h"
#include "uJPEGImage.h"
#include "uJpegUtils.h"
#include "uLogger.h"
#include "uPixelFormat.h"

#include <QBuffer>

#include <algorithm>
#include <cstring>
#include <limits>

using namespace Zarvik;

namespace {

constexpr char MPFSignature[4] = {'M', 'P', 'F', '\0'};
constexpr char BigEndianMark[4] = {'M', 'M', '\0', '*'};
// The index header follows the marker, the segment length and the signature.
constexpr qint64 IndexHeaderDistance = 8;
constexpr uint16_t TagNumberOfImages = 0xB001;
constexpr uint16_t TagEntries = 0xB002;
constexpr qsizetype EntryBytes = 16;
// Within a tag the number is at 0, the count at 4 and the value or table offset at 8.
constexpr qsizetype TagBytes = 12;
constexpr int HintSize = 500;

// Where char is signed, a raw 0xFF would compare as -1 and no marker would be recognised. The
// caller checks the range.
int Byte(const QByteArray& bytes, qsizetype at) {
    return static_cast<unsigned char>(bytes[at]);
}

// The MPF APP2 segment of the first picture: its data from the signature on, and where its marker is.
struct TMPFSegment {
    QByteArray Data;
    qint64 MarkerPosition = -1;
};

// Walks the first picture's markers from SOI up to its scan. The segment is taken by its signature, not
// by being the last APP2: a colour profile's APP2 segments often follow it.
bool FindMPFSegment(const QByteArray& bytes, TMPFSegment& found) {
    if (bytes.size() < 2 || Byte(bytes, 0) != 0xFF || Byte(bytes, 1) != 0xD8)
        return false;
    qsizetype at = 2;
    while (at + 1 < bytes.size()) {
        if (Byte(bytes, at) != 0xFF)
            return false;
        while (at + 1 < bytes.size() && Byte(bytes, at + 1) == 0xFF) // fill bytes
            ++at;
        if (at + 1 >= bytes.size())
            return false;
        // Taken after the fill bytes, so it is the 0xFF directly before the marker code; the index
        // position is computed from it.
        const qsizetype markerPosition = at;
        const int marker = Byte(bytes, at + 1);
        at += 2;
        // These markers stand alone; reading a length after them would misread the next marker.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (marker == 0xD9 || marker == 0xDA || at + 2 > bytes.size())
            return false;
        const int length = (Byte(bytes, at) << 8) | Byte(bytes, at + 1);
        // The length includes its own two bytes: 16 means 14 bytes of data, and anything below 2
        // is broken.
        if (length < 2 || at + length > bytes.size())
            return false;
        if (marker == 0xE2 && length - 2 >= 4 &&
            std::memcmp(bytes.constData() + at + 2, MPFSignature, sizeof MPFSignature) == 0) {
            found.Data = bytes.mid(at + 2, length - 2);
            found.MarkerPosition = markerPosition;
            return true;
        }
        at += length;
    }
    return false;
}

// The index after the signature, read in its byte order. Offsets count from the byte-order field, and
// every read is checked first with Has.
class TIndexReader {
public:
    TIndexReader(const QByteArray& segment, bool bigEndian) : FSegment(segment), FBigEndian(bigEndian) {}

    // Subtracts instead of adding, so a huge offset cannot wrap round. With Size() 100 and offset
    // 90, length 10 fits and 11 does not.
    bool Has(uint64_t offset, uint64_t length) const { return offset <= Size() && length <= Size() - offset; }
    uint16_t U16(uint64_t offset) const { return static_cast<uint16_t>(Read(offset, 2)); }
    uint32_t U32(uint64_t offset) const { return Read(offset, 4); }

private:
    // Needs a segment of at least four bytes, or the subtraction wraps; ReadFromStream checks the
    // size before making a reader.
    uint64_t Size() const { return static_cast<uint64_t>(FSegment.size()) - sizeof MPFSignature; }
    uint32_t Read(uint64_t offset, int width) const {
        const qsizetype at = static_cast<qsizetype>(sizeof MPFSignature + offset);
        uint32_t value = 0;
        for (int i = 0; i < width; ++i) {
            const uint32_t byte = static_cast<uint32_t>(Byte(FSegment, at + i));
            // The bytes 01 02 give 0x0102 in big-endian order and 0x0201 otherwise.
            value |= FBigEndian ? byte << (8 * (width - 1 - i)) : byte << (8 * i);
        }
        return value;
    }

    const QByteArray& FSegment;
    bool FBigEndian;
};

} // namespace

// Takes the segment from its signature on; indexPosition is where the byte-order field lies in the
// file. An early return leaves Valid false and Entries empty, because both are set only after
// every entry has passed.
void TMPOData::ReadFromStream(QIODevice& segment, qint64 indexPosition, qint64 fileSize) {
    Valid = false;
    BigEndian = false;
    Entries.clear();
    const QByteArray data = segment.readAll();
    // The signature, then the byte order and the offset of the first directory.
    if (data.size() < qsizetype(sizeof MPFSignature) + 8 ||
        std::memcmp(data.constData(), MPFSignature, sizeof MPFSignature) != 0)
        return;
    // Any other mark is read as little-endian, not rejected.
    BigEndian = std::memcmp(data.constData() + sizeof MPFSignature, BigEndianMark, sizeof BigEndianMark) == 0;
    const TIndexReader index(data, BigEndian);

    const uint64_t directory = index.U32(4);
    if (!index.Has(directory, 2))
        return;
    const uint16_t tagCount = index.U16(directory);
    if (!index.Has(directory + 2, uint64_t(tagCount) * TagBytes))
        return;
    // Collected first, so that the directory's order does not matter for the size check.
    bool haveNumber = false, haveEntries = false;
    uint32_t numberOfImages = 0, entriesByteCount = 0, entriesOffset = 0;
    for (uint16_t i = 0; i < tagCount; ++i) {
        const uint64_t tag = directory + 2 + uint64_t(i) * TagBytes;
        switch (index.U16(tag)) {
        case TagNumberOfImages:
            haveNumber = true;
            numberOfImages = index.U32(tag + 8);
            break;
        case TagEntries:
            haveEntries = true;
            entriesByteCount = index.U32(tag + 4);
            entriesOffset = index.U32(tag + 8);
            break;
        default: // the version and the rest are not needed
            break;
        }
    }
    // In 64 bits: a huge number of images must not wrap round to the count given.
    const uint64_t tableBytes = uint64_t(numberOfImages) * EntryBytes;
    // Two images need exactly 32 bytes of table, lying wholly inside the segment. This also limits
    // the allocation below to what the segment can hold.
    if (!haveNumber || !haveEntries || entriesByteCount != tableBytes ||
        !index.Has(entriesOffset, tableBytes))
        return;

    std::vector<TMPEntry> entries(numberOfImages);
    for (uint32_t i = 0; i < numberOfImages; ++i) {
        const uint64_t at = entriesOffset + uint64_t(i) * EntryBytes;
        TMPEntry& entry = entries[i];
        entry.Attribute = index.U32(at);
        entry.Size = index.U32(at + 4);
        entry.Offset = index.U32(at + 8);
        entry.FirstDependent = index.U16(at + 12);
        entry.SecondDependent = index.U16(at + 14);
        // Offset 0 stands for the first picture and is not relative to the index, so it stays 0,
        // the start of the file.
        if (entry.Offset == 0)
            continue;
        const qint64 position = indexPosition + qint64(entry.Offset);
        // One entry beyond the file rejects the whole index. The second limit is there because the
        // position goes back into a 32-bit field.
        if (position >= fileSize || position > qint64(std::numeric_limits<uint32_t>::max()))
            return;
        entry.Offset = static_cast<uint32_t>(position);
    }
    Entries = std::move(entries);
    Valid = true;
}

TAnimatedJPEG::TAnimatedJPEG(const TAnimatedJPEG& other) : TBitmap(other), FAnaglyph(other.FAnaglyph) {
    for (const auto& frame : other.FFrames)
        FFrames.push_back(std::make_unique<TBitmap>(*frame));
}

std::unique_ptr<TGraphic> TAnimatedJPEG::Clone() const {
    return std::make_unique<TAnimatedJPEG>(*this);
}

TBitmap& TAnimatedJPEG::GetImageByIndex(int index) {
    if (index < 0 || index >= GetCount())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
    return *FFrames[static_cast<size_t>(index)];
}

// Returns true or throws, and after a throw the object is empty. FAnaglyph has to be set
// beforehand, since Finish reads it. Without a usable index only the primary picture is decoded.
bool TAnimatedJPEG::LoadFromBytes(const QByteArray& bytes) {
    FFrames.clear();
    SetImage(QImage());
    try {
        TMPFSegment segment;
        if (FindMPFSegment(bytes, segment)) {
            TMPOData index;
            QBuffer buffer(&segment.Data);
            buffer.open(QIODevice::ReadOnly);
            // Marker 2, length 2 and signature 4 bytes: a marker at 20 puts the byte-order field
            // at 28.
            index.ReadFromStream(buffer, segment.MarkerPosition + IndexHeaderDistance, bytes.size());
            const auto representative =
                std::find_if(index.Entries.begin(), index.Entries.end(), [](const TMPEntry& entry) {
                    return (entry.Attribute & MPRepresentativeImage) && !(entry.Attribute & MPDependentChild);
                });
            // The representative picture is used alone: the primary is not added and no split into
            // halves follows.
            if (representative != index.Entries.end()) {
                LoadFrame(bytes, representative->Offset);
                Finish();
                return true;
            }
            for (const TMPEntry& entry : index.Entries) {
                if (entry.Attribute & MPDependentChild)
                    continue;
                LoadFrame(bytes, entry.Offset);
                // Counts decoded frames, not entries, so after a damaged picture the next entry
                // gets its turn.
                if (FFrames.size() == 2)
                    break;
            }
        }
        // The primary picture comes last also after the index's frames: the viewer plays them in turn.
        LoadFrame(bytes, 0);
        if (FFrames.size() == 1 && FFrames[0]->Width() > 2) {
            // Side by side: an odd last column belongs to neither half.
            QImage& whole = FFrames[0]->Image();
            // A width of 1001 gives 500: columns 0 to 499 become frame 0, 500 to 999 frame 1, and
            // column 1000 is dropped.
            const int half = whole.width() / 2;
            std::vector<std::unique_ptr<TBitmap>> halves;
            for (const int left : {0, half}) {
                QImage part = NewBitmap(TPixelFormat::pf24bit, half, whole.height());
                if (part.isNull())
                    throw Exception(
                        QStringLiteral("Out of memory for a %1 x %2 bitmap").arg(half).arg(whole.height()));
                CopyRect24(part, whole, left, 0, half, whole.height(), 0, 0);
                halves.push_back(std::make_unique<TBitmap>(std::move(part)));
            }
            // This destroys the frame that whole refers to, so whole must not be used afterwards.
            FFrames = std::move(halves);
        }
        Finish();
        return true;
    } catch (...) {
        FFrames.clear();
        SetImage(QImage());
        throw;
    }
}

// Appends one frame, or logs and appends nothing when an earlier frame exists. Only Exception is
// handled this way; other exception types end the load.
void TAnimatedJPEG::LoadFrame(const QByteArray& bytes, qint64 position) {
    try {
        if (position < 0 || position >= bytes.size())
            throw Exception(QStringLiteral("JPEG error: no picture at position %1").arg(position));
        // The decoder stops at the picture's end, so the rest of the file stands for it; not copied.
        const QByteArray rest = QByteArray::fromRawData(bytes.constData() + position,
                                                        bytes.size() - static_cast<qsizetype>(position));
        // Local on purpose to this call: rest only borrows the memory of bytes, and the picture is
        // handed to the frame before both go.
        TJPEGImage jpeg;
        if (!jpeg.LoadFromBytes(rest))
            throw Exception(QStringLiteral("JPEG error: no JPEG picture at position %1").arg(position));
        auto frame = std::make_unique<TBitmap>();
        AssignJpeg(frame->Image(), jpeg);
        if (frame->Empty())
            throw Exception(QStringLiteral("JPEG error: %1").arg(jpeg.LastError()));
        FFrames.push_back(std::move(frame));
    } catch (const Exception& e) {
        // Later pictures are a bonus; the file still shows when one of them is damaged.
        if (FFrames.empty())
            throw;
        EventLog(QStringLiteral("Stereo picture: a frame was skipped: ") + e.Message());
    }
}

void TAnimatedJPEG::Finish() {
    if (FFrames.empty())
        return;
    if (FAnaglyph && FFrames.size() > 1)
        MakeAnaglyph();
    else
        SetImage(FFrames[0]->Image());
}

// Takes red from frame 0 and green and blue from frame 1, for red-cyan glasses. The result becomes
// the object's own image; the frames stay available.
void TAnimatedJPEG::MakeAnaglyph() {
    if (FFrames.empty())
        return;
    if (FFrames.size() == 1) {
        SetImage(FFrames[0]->Image());
        return;
    }
    // Converts the frames themselves, not copies, because the row access below reads three bytes
    // per pixel.
    FFrames[0]->SetPixelFormat(TPixelFormat::pf24bit);
    FFrames[1]->SetPixelFormat(TPixelFormat::pf24bit);
    QImage& left = FFrames[0]->Image();
    QImage& right = FFrames[1]->Image();
    // Frames of 1200 x 900 and 1000 x 950 give 1000 x 900, aligned at the top left corner.
    const int width = std::min(left.width(), right.width());
    const int height = std::min(left.height(), right.height());
    QImage result = NewBitmap(TPixelFormat::pf24bit, width, height);
    if (result.isNull() && width > 0 && height > 0)
        throw Exception(QStringLiteral("Out of memory for a %1 x %2 bitmap").arg(width).arg(height));
    const PARGBArray leftRows = ScanLines24(left);
    const PARGBArray rightRows = ScanLines24(right);
    const PARGBArray resultRows = ScanLines24(result);
    // Left (r 200, g 10, b 10) and right (r 50, g 120, b 130) give r 200, g 120, b 130.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            resultRows[y][x] = TRGB{rightRows[y][x].b, rightRows[y][x].g, leftRows[y][x].r};
    SetImage(std::move(result));
}

// Changes the frames in place, so the full size is back only after loading again.
void TAnimatedJPEG::ShrinkForHint() {
    for (const auto& frame : FFrames)
        KeepProportions(frame->Image(), HintSize, HintSize);
    // Mixed anew from the reduced frames, which also replaces the object's own image; hence the
    // return.
    if (FAnaglyph) {
        MakeAnaglyph();
        return;
    }
    // The own image is held apart from the frames, so reducing those does not reduce it.
    QImage own = Image();
    KeepProportions(own, HintSize, HintSize);
    SetImage(std::move(own));
}
