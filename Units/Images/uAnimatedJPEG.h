#pragma once
// Stereo pictures: ".mpo" files (JPEGs one after another, listed by the multi-picture index in an APP2
// segment of the first) and ".jps" files (one JPEG holding the left and right pictures side by side).
// The single pictures are kept as 24-bit frames; the picture's own pixels are the first frame or, with
// Anaglyph set, the red/cyan anaglyph of the first two. Damaged indexes are never trusted: a file whose
// index does not hold together loads like a ".jps". Not shared: one thread at a time.

#include "uBitmap.h"

#include <QByteArray>
#include <QIODevice>

#include <cstdint>
#include <memory>
#include <vector>

// The bits of an index entry's attribute; the low bits hold the picture's type.
constexpr uint32_t MPDependentParent = 0x80000000u;
constexpr uint32_t MPDependentChild = 0x40000000u;
constexpr uint32_t MPRepresentativeImage = 0x20000000u;

// One picture of the multi-picture index. Offset is a position in the file once read (0: the first
// picture, which starts the file).
struct TMPEntry {
    uint32_t Attribute = 0;
    uint32_t Size = 0;
    uint32_t Offset = 0;
    uint16_t FirstDependent = 0;
    uint16_t SecondDependent = 0;
};

// The multi-picture index of an APP2 segment.
struct TMPOData {
    bool Valid = false;
    bool BigEndian = false;
    std::vector<TMPEntry> Entries;

    // Reads the rest of the segment stream: its data from the "MPF\0" signature on. indexPosition is the
    // file position of the index header (the byte-order field), fileSize the length of the file. Valid
    // only when the signature is there and every count and offset lies inside the segment, and every
    // picture offset inside the file; otherwise Entries stays empty.
    void ReadFromStream(QIODevice& segment, qint64 indexPosition, qint64 fileSize);
};

class TAnimatedJPEG : public TBitmap {
public:
    TAnimatedJPEG() = default;
    TAnimatedJPEG(const TAnimatedJPEG& other);
    TAnimatedJPEG& operator=(const TAnimatedJPEG&) = delete;
    ~TAnimatedJPEG() override = default;

    // Stereo display wanted: loading and ShrinkForHint then show the anaglyph.
    bool Anaglyph() const { return FAnaglyph; }
    void SetAnaglyph(bool anaglyph) { FAnaglyph = anaglyph; }

    // Replaces the frames by the pictures of the file (LoadFromStream reads the rest of the stream and
    // comes here). A picture of the index that cannot be decoded is skipped once a frame is loaded;
    // when the first one fails, Exception with the decoder's message and the picture is left empty.
    // Blocks for the decoding.
    bool LoadFromBytes(const QByteArray& bytes) override;
    std::unique_ptr<TGraphic> Clone() const override;

    int GetCount() const { return static_cast<int>(FFrames.size()); }
    // Owned by the picture; Exception for an index outside 0 .. GetCount() - 1.
    TBitmap& GetImageByIndex(int index);

    // The picture's pixels become the anaglyph of frames 0 and 1 (red of the first, green and blue of
    // the second, at the smaller width and height of the two); with one frame, that frame.
    void MakeAnaglyph();
    // Shrinks every frame, then the picture's pixels (or the anaglyph, made again from the shrunk
    // frames), to fit 500 x 500 for the hover preview.
    void ShrinkForHint();

private:
    void LoadFrame(const QByteArray& bytes, qint64 position);
    void Finish();

    std::vector<std::unique_ptr<TBitmap>> FFrames;
    bool FAnaglyph = false;
};
