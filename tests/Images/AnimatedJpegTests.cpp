/*
 * Builds JPEG files and multi-picture files in memory and checks which frames TAnimatedJPEG takes
 * from them. Solid-colour pictures are encoded, Segment writes the index that describes them, and
 * Mpo joins everything with offsets that fit. A plan's Damage callback can then overwrite single
 * index fields at the At... positions. Pictures differ in size and colour, so a loaded frame shows
 * which one it came from. A usable index decides the frames; without one, the picture is split
 * into a left and a right half.
 */
#include "uAnimatedJPEG.h"

#include "uBitmap.h"
#include "uExceptions.h"
#include "uJPEGImage.h"
#include "uPixelFormat.h"

#include <QBuffer>
#include <QColor>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace {

QImage Solid(int width, int height, const QColor& color) {
    QImage picture = NewBitmap(TPixelFormat::pf24bit, width, height);
    picture.fill(color);
    return picture;
}

// Quality 95 keeps a solid colour within the 6 steps per channel that ColorNear allows. A lower
// quality could need a wider tolerance.
QByteArray JpegBytes(const QImage& picture) {
    TJPEGImage jpeg;
    jpeg.SetCompressionQuality(95);
    EXPECT_TRUE(jpeg.Assign(TBitmap(picture)));
    return jpeg.Bytes();
}

// Solid colours survive the encoding within a few steps.
::testing::AssertionResult ColorNear(const QImage& picture, int x, int y, const QColor& expected) {
    const QColor actual = picture.pixelColor(x, y);
    if (std::abs(actual.red() - expected.red()) <= 6 && std::abs(actual.green() - expected.green()) <= 6 &&
        std::abs(actual.blue() - expected.blue()) <= 6)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is " << actual.red() << ", " << actual.green() << ", "
           << actual.blue() << "; expected " << expected.red() << ", " << expected.green() << ", "
           << expected.blue();
}

// One picture of a fixture file and what it must load as.
struct TPicture {
    int Width;
    int Height;
    QColor Color;
};

// No two of these share a width or a height, so a frame's size alone tells which picture was
// loaded.
const TPicture Red{40, 30, QColor(220, 40, 10)};
const TPicture Blue{32, 36, QColor(30, 120, 230)};
const TPicture Green{24, 20, QColor(20, 200, 60)};

// The size is asserted before the colour is read, because the sampled centre exists only in a
// frame of the expected size.
void ExpectFrame(TAnimatedJPEG& picture, int index, const TPicture& expected) {
    SCOPED_TRACE(testing::Message() << "frame " << index);
    const QImage& frame = picture.GetImageByIndex(index).Image();
    EXPECT_EQ(PixelFormatOf(frame), TPixelFormat::pf24bit);
    ASSERT_EQ(frame.size(), QSize(expected.Width, expected.Height));
    EXPECT_TRUE(ColorNear(frame, expected.Width / 2, expected.Height / 2, expected.Color));
}

// Where the fields of the index lie in the segment data built below (from the signature on).
constexpr int AtFirstDirectory = 8;
// Offsets stored in the index count from the byte-order field, which follows the 4-byte signature.
// The first directory's stored 8 therefore means position 12 here.
constexpr int AtTagCount = 12;
// The tags start at 14, after the 2-byte count, and take 12 bytes each: ID 2, type 2, count 4,
// value 4. The second tag begins at 26, so its value lies at 34.
constexpr int AtNumberOfImages = 34;
// The third tag begins at 38, which puts its count at 42 and its value, the offset of the entry
// table, at 46.
constexpr int AtEntriesCount = 42;
constexpr int AtEntriesOffset = 46;
// The tags end at 50, and the 4-byte offset of the next directory comes before the entries.
constexpr int AtEntries = 54;

// Overwrites bytes that must already exist; it does not lengthen the array. With width 2, the
// value 0x0102 is written as 01 02 in big-endian order and as 02 01 in little-endian. Bits above
// the width are dropped.
void Poke(QByteArray& bytes, int at, uint32_t value, int width, bool bigEndian) {
    for (int i = 0; i < width; ++i) {
        const int shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
        bytes[at + i] = static_cast<char>((value >> shift) & 0xFF);
    }
}

// Grows the array by zero bytes first, so that Poke has room to write into.
void Append(QByteArray& bytes, uint32_t value, int width, bool bigEndian) {
    bytes.append(QByteArray(width, '\0'));
    Poke(bytes, static_cast<int>(bytes.size()) - width, value, width, bigEndian);
}

QByteArray App2(const QByteArray& data) {
    // The length counts its own two bytes but not the marker, hence data.size() + 2. It is
    // big-endian in a JPEG whatever byte order the index inside uses.
    QByteArray segment("\xFF\xE2", 2);
    Append(segment, static_cast<uint32_t>(data.size() + 2), 2, true);
    return segment + data;
}

// A colour profile's APP2, as cameras and editors write it next to the index.
const QByteArray ProfileSegment = App2(QByteArray("ICC_PROFILE\0\x01\x01", 14) + QByteArray(128, '\x33'));

// The number of attributes sets the number of index entries, so Mpo needs at least that many
// pictures.
struct TMpoPlan {
    std::vector<uint32_t> Attributes; // one per picture, the primary first
    bool BigEndian = true;
    bool ProfileBefore = false; // a profile APP2 between SOI and the index
    bool ProfileAfter = false;  // and one after it
    // Damages the finished segment data; the file's length is given for offsets past its end.
    std::function<void(QByteArray& segment, bool bigEndian, qint64 fileSize)> Damage;
};

// The segment is kept beside the whole file so that a test can hand the index to TMPOData alone.
// IndexPosition is where the byte-order field lies in the file, the point from which picture
// offsets count.
struct TMpo {
    QByteArray File;
    QByteArray Segment; // the index segment's data from the signature on
    qint64 IndexPosition = 0;
};

QByteArray Segment(const TMpoPlan& plan, const std::vector<QByteArray>& pictures,
                   const std::vector<uint32_t>& offsets, qint64 fileSize) {
    const bool big = plan.BigEndian;
    const auto count = static_cast<uint32_t>(plan.Attributes.size());
    // The lengths are given because the zero bytes inside these literals would otherwise end them
    // early.
    QByteArray data("MPF\0", 4);
    data.append(big ? QByteArray("MM\0*", 4) : QByteArray("II*\0", 4));
    // The directory follows the byte-order mark (4 bytes) and this offset (4 bytes), so it starts
    // 8 bytes after the mark.
    Append(data, 8, 4, big);
    Append(data, 3, 2, big);
    // Writes only the first 8 bytes of a tag; the caller must append the 4-byte value or all later
    // positions shift.
    const auto tag = [&](uint16_t id, uint16_t type, uint32_t fieldCount) {
        Append(data, id, 2, big);
        Append(data, type, 2, big);
        Append(data, fieldCount, 4, big);
    };
    // Four bytes fit into the value field, so the text stands there itself and not behind an
    // offset.
    tag(0xB000, 7, 4);
    data.append("0100", 4);
    tag(0xB001, 4, 1);
    Append(data, count, 4, big);
    // Each entry takes 16 bytes, too many for the value field, so the value is an offset: 54 - 4 =
    // 50.
    tag(0xB002, 7, 16 * count);
    Append(data, AtEntries - 4, 4, big); // from the byte-order field
    Append(data, 0, 4, big);             // no next directory
    // One entry is attribute, size, offset and two 2-byte numbers of dependent pictures. The last
    // Append clears both of those numbers at once.
    for (uint32_t i = 0; i < count; ++i) {
        Append(data, plan.Attributes[i], 4, big);
        Append(data, static_cast<uint32_t>(pictures[i].size()), 4, big);
        Append(data, offsets[i], 4, big);
        Append(data, 0, 4, big);
    }
    // Damage comes last, when every field has its final place, so a callback can rely on the At...
    // positions.
    if (plan.Damage)
        plan.Damage(data, big, fileSize);
    return data;
}

// The primary picture with the index after its SOI, then the other pictures.
TMpo Mpo(const std::vector<QByteArray>& pictures, const TMpoPlan& plan) {
    std::vector<uint32_t> offsets(pictures.size(), 0);
    TMpo mpo;
    // Twice: the first pass gives the lengths the offsets depend on.
    for (int pass = 0; pass < 2; ++pass) {
        // The first pass runs with offsets and a file size of 0. That is enough, as each number
        // has a fixed width and the lengths come out the same in both passes. A Damage callback
        // also runs twice, so it must not let the segment's length depend on fileSize.
        mpo.Segment = Segment(plan, pictures, offsets, mpo.File.size());
        QByteArray head("\xFF\xD8", 2);
        if (plan.ProfileBefore)
            head += ProfileSegment;
        // The 8 bytes are the marker, the length and the signature, 2 + 2 + 4. Without a profile
        // in front, the position is 2 + 8 = 10.
        mpo.IndexPosition = head.size() + 8;
        head += App2(mpo.Segment);
        if (plan.ProfileAfter)
            head += ProfileSegment;
        // The first picture's own SOI is dropped because the head already begins with one.
        mpo.File = head + pictures[0].mid(2);
        for (size_t i = 1; i < pictures.size(); ++i) {
            // Taken before the picture is appended, so it points at the picture's first byte,
            // counted from the byte-order field. Entry 0 keeps the offset 0.
            offsets[i] = static_cast<uint32_t>(mpo.File.size() - mpo.IndexPosition);
            mpo.File += pictures[i];
        }
    }
    return mpo;
}

std::vector<QByteArray> Pictures(std::initializer_list<TPicture> pictures) {
    std::vector<QByteArray> bytes;
    for (const TPicture& picture : pictures)
        bytes.push_back(JpegBytes(Solid(picture.Width, picture.Height, picture.Color)));
    return bytes;
}

TEST(AnimatedJpeg, SideBySidePicturesAreSplitIntoHalvesUnlessTooNarrow) {
    struct TCase {
        const char* Name;
        int Width;
        int FrameWidth; // 0: not split
    };
    const TCase cases[] = {
        {"even width", 2000, 1000}, {"odd width: the last column is dropped", 2001, 1000},
        {"three columns", 3, 1},    {"two columns stay one frame", 2, 0},
        {"one column", 1, 0},
    };
    const QColor left(200, 30, 30), right(30, 30, 200);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Painted in the right colour from column Width / 2 on. At width 2001 that is column 1000,
        // so the halves are columns 0 to 999 and 1000 to 1999, and column 2000 is dropped.
        QImage picture = Solid(c.Width, 750, left);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = c.Width / 2; x < c.Width; ++x)
                picture.setPixelColor(x, y, right);
        TAnimatedJPEG jps;
        ASSERT_TRUE(jps.LoadFromBytes(JpegBytes(picture)));
        if (c.FrameWidth == 0) {
            ASSERT_EQ(jps.GetCount(), 1);
            EXPECT_EQ(jps.GetImageByIndex(0).Image().size(), QSize(c.Width, 750));
            EXPECT_EQ(jps.Image().size(), QSize(c.Width, 750));
            continue;
        }
        ASSERT_EQ(jps.GetCount(), 2);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(jps.GetImageByIndex(i).Image().size(), QSize(c.FrameWidth, 750));
        // The picture shown is the first frame, not the whole double-width image.
        EXPECT_EQ(jps.Image().size(), QSize(c.FrameWidth, 750));
        // Colours are checked only in the wide cases, where the sampled point lies far from the
        // border between the colours. Next to it the encoding mixes them.
        if (c.FrameWidth >= 100) {
            EXPECT_TRUE(ColorNear(jps.GetImageByIndex(0).Image(), 500, 375, left));
            EXPECT_TRUE(ColorNear(jps.GetImageByIndex(1).Image(), 500, 375, right));
            EXPECT_TRUE(ColorNear(jps.Image(), 500, 375, left));
        }
    }
}

// An entry marked representative, unless it is a dependent child, becomes the only frame.
// Otherwise the first two entries that are not dependent children are taken, and the primary
// picture is added at the end. With Red, Blue and Green, a child in second place gives Red, Green,
// Red.
TEST(AnimatedJpeg, FramesFollowTheIndex) {
    struct TCase {
        const char* Name;
        std::vector<uint32_t> Attributes;
        std::vector<TPicture> Frames;
    };
    // Type codes that share the attribute with the flags. The representative flag decides
    // whichever of the two types stands beside it.
    const uint32_t primaryType = 0x030000, disparity = 0x020002;
    const TCase cases[] = {
        {"a representative first entry is the only frame",
         {MPRepresentativeImage | primaryType, disparity, disparity},
         {Red}},
        {"a representative later entry is the only frame",
         {primaryType, MPRepresentativeImage | disparity, 0},
         {Blue}},
        {"two independent entries, then the primary picture", {0, 0}, {Red, Blue, Red}},
        {"no more than two frames come from the index", {0, 0, 0}, {Red, Blue, Red}},
        {"dependent children are passed over", {MPDependentParent, MPDependentChild, 0}, {Red, Green, Red}},
        {"a representative dependent child is passed over too",
         {0, MPRepresentativeImage | MPDependentChild, 0},
         {Red, Green, Red}},
        {"one entry leaves the primary picture twice", {0}, {Red, Red}},
    };
    for (const bool bigEndian : {true, false}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.Name << (bigEndian ? ", big-endian" : ", little-endian"));
            TMpoPlan plan;
            plan.Attributes = c.Attributes;
            plan.BigEndian = bigEndian;
            const std::vector<QByteArray> all = Pictures({Red, Blue, Green});
            // Passes only as many pictures as there are attributes, so the one-entry case is a
            // file that holds nothing but Red.
            const TMpo mpo =
                Mpo(std::vector<QByteArray>(all.begin(), all.begin() + c.Attributes.size()), plan);
            TAnimatedJPEG picture;
            ASSERT_TRUE(picture.LoadFromBytes(mpo.File));
            ASSERT_EQ(picture.GetCount(), static_cast<int>(c.Frames.size()));
            for (size_t i = 0; i < c.Frames.size(); ++i)
                ExpectFrame(picture, static_cast<int>(i), c.Frames[i]);
            EXPECT_EQ(picture.Image().size(), QSize(c.Frames[0].Width, c.Frames[0].Height));
        }
    }
}

TEST(AnimatedJpeg, IndexEntriesAreReadInTheirByteOrderWithFilePositions) {
    for (const bool bigEndian : {true, false}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        TMpoPlan plan;
        plan.Attributes = {MPDependentParent | MPRepresentativeImage | 0x030000, MPDependentChild | 0x020002};
        plan.BigEndian = bigEndian;
        // The hook serves here to fill in a valid field. Byte 12 of an entry is its first
        // dependent number; the second, at 14, stays 0.
        plan.Damage = [](QByteArray& segment, bool big, qint64) {
            Poke(segment, AtEntries + 12, 2, 2, big); // the first entry names the second as its dependent
        };
        const std::vector<QByteArray> pictures = Pictures({Red, Blue});
        const TMpo mpo = Mpo(pictures, plan);
        // A copy, because QBuffer takes a pointer to an array it may change and mpo is constant.
        QByteArray segment = mpo.Segment;
        QBuffer stream(&segment);
        ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
        TMPOData index;
        // The stream holds just the segment, so the reader is told where the index lies in the
        // file and how long the file is. It needs both to turn offsets into file positions and to
        // check them.
        index.ReadFromStream(stream, mpo.IndexPosition, mpo.File.size());
        EXPECT_TRUE(index.Valid);
        EXPECT_EQ(index.BigEndian, bigEndian);
        ASSERT_EQ(index.Entries.size(), 2u);
        EXPECT_EQ(index.Entries[0].Attribute, plan.Attributes[0]);
        EXPECT_EQ(index.Entries[0].Size, static_cast<uint32_t>(pictures[0].size()));
        // An offset of 0 stands for the primary picture at the file's start and stays 0; the index
        // position is not added to it.
        EXPECT_EQ(index.Entries[0].Offset, 0u);
        EXPECT_EQ(index.Entries[0].FirstDependent, 2);
        EXPECT_EQ(index.Entries[0].SecondDependent, 0);
        EXPECT_EQ(index.Entries[1].Attribute, plan.Attributes[1]);
        // The second picture is the last thing in the file, so its position is the file size less
        // its own size. Cutting the file there must give back exactly its bytes.
        EXPECT_EQ(index.Entries[1].Offset, static_cast<uint32_t>(mpo.File.size() - pictures[1].size()));
        EXPECT_EQ(mpo.File.mid(index.Entries[1].Offset), pictures[1]);
    }
}

// Each case breaks one rule of an otherwise good index. The reader must then report it invalid and
// keep no entries, and the loader must fall back to splitting the primary picture. The undamaged
// segment is 54 + 2 * 16 = 86 bytes long, which is the limit the "past the segment" cases exceed.
TEST(AnimatedJpeg, DamagedIndexesLoadLikeSideBySidePictures) {
    using TDamage = std::function<void(QByteArray&, bool, qint64)>;
    struct TCase {
        const char* Name;
        TDamage Damage;
    };
    const TCase cases[] = {
        {"wrong signature", [](QByteArray& s, bool, qint64) { s[2] = 'X'; }},
        {"segment cut after the byte order", [](QByteArray& s, bool, qint64) { s.truncate(8); }},
        {"segment cut inside the entries", [](QByteArray& s, bool, qint64) { s.truncate(AtEntries + 20); }},
        {"directory past the segment",
         [](QByteArray& s, bool b, qint64) { Poke(s, AtFirstDirectory, 5000, 4, b); }},
        {"directory offset near 4 GiB",
         [](QByteArray& s, bool b, qint64) { Poke(s, AtFirstDirectory, 0xFFFFFFFF, 4, b); }},
        {"huge tag count", [](QByteArray& s, bool b, qint64) { Poke(s, AtTagCount, 0xFFFF, 2, b); }},
        {"entry table of the wrong size",
         [](QByteArray& s, bool b, qint64) { Poke(s, AtEntriesCount, 16, 4, b); }},
        {"more images than entries",
         [](QByteArray& s, bool b, qint64) {
             // Number and table size agree, 3 * 16 = 48, so only the end of the segment gives the
             // damage away: three entries would need 102 bytes and there are 86.
             Poke(s, AtNumberOfImages, 3, 4, b);
             Poke(s, AtEntriesCount, 48, 4, b);
         }},
        {"huge number of images",
         [](QByteArray& s, bool b, qint64) {
             Poke(s, AtNumberOfImages, 0xFFFFFFFF, 4, b);
             Poke(s, AtEntriesCount, 0xFFFFFFF0, 4, b); // 16 times that, cut to 32 bits
         }},
        {"a number of images whose table size wraps to the count",
         [](QByteArray& s, bool b, qint64) {
             // 0x10000002 * 16 is 0x100000020, and its low 32 bits are 32, the very count stored
             // beside it. The product has to be formed in more than 32 bits to see the difference.
             Poke(s, AtNumberOfImages, 0x10000002, 4, b);
             Poke(s, AtEntriesCount, 32, 4, b);
         }},
        {"entries past the segment",
         [](QByteArray& s, bool b, qint64) { Poke(s, AtEntriesOffset, 66, 4, b); }},
        {"entries offset near 4 GiB",
         [](QByteArray& s, bool b, qint64) { Poke(s, AtEntriesOffset, 0xFFFFFFF8, 4, b); }},
        {"no entry table", [](QByteArray& s, bool b, qint64) { Poke(s, 38, 0xB003, 2, b); }},
        {"no number of images", [](QByteArray& s, bool b, qint64) { Poke(s, 26, 0xB005, 2, b); }},
        {"a picture at the file's end",
         [](QByteArray& s, bool b, qint64 fileSize) {
             // Skips the first entry (16) and the second one's attribute and size (8). With the
             // index at position 10, the offset fileSize - 10 leads to fileSize, one past the last
             // byte.
             Poke(s, AtEntries + 16 + 8, static_cast<uint32_t>(fileSize - 10), 4, b);
         }},
        {"a picture offset near 4 GiB",
         [](QByteArray& s, bool b, qint64) { Poke(s, AtEntries + 16 + 8, 0xFFFFFFFF, 4, b); }},
    };
    // Wide enough to be split, into two halves of 32 x 24 in the same colour.
    const TPicture wide{64, 24, QColor(220, 40, 10)};
    for (const bool bigEndian : {true, false}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.Name << (bigEndian ? ", big-endian" : ", little-endian"));
            TMpoPlan plan;
            // Were the index accepted, the representative first entry would be the only frame. A
            // count of 2 therefore proves the fallback.
            plan.Attributes = {MPRepresentativeImage, 0};
            plan.BigEndian = bigEndian;
            plan.Damage = c.Damage;
            const TMpo mpo = Mpo(Pictures({wide, Blue}), plan);

            QByteArray segment = mpo.Segment;
            QBuffer stream(&segment);
            ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
            TMPOData index;
            index.ReadFromStream(stream, mpo.IndexPosition, mpo.File.size());
            EXPECT_FALSE(index.Valid);
            EXPECT_TRUE(index.Entries.empty());

            TAnimatedJPEG picture;
            ASSERT_TRUE(picture.LoadFromBytes(mpo.File));
            ASSERT_EQ(picture.GetCount(), 2);
            ExpectFrame(picture, 0, {32, 24, wide.Color});
            ExpectFrame(picture, 1, {32, 24, wide.Color});
        }
    }
}

TEST(AnimatedJpeg, TheIndexIsFoundAmongColourProfileSegments) {
    struct TCase {
        const char* Name;
        bool Before;
        bool After;
    };
    const TCase cases[] = {
        {"profile after the index", false, true},
        {"profile before the index", true, false},
        {"profile on both sides", true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMpoPlan plan;
        // The second picture is marked representative, so Blue alone must be loaded, at an offset
        // that depends on where the index was found. With the 146-byte profile in front, the
        // byte-order field lies at 156 and not at 10.
        plan.Attributes = {0, MPRepresentativeImage};
        plan.ProfileBefore = c.Before;
        plan.ProfileAfter = c.After;
        const TMpo mpo = Mpo(Pictures({Red, Blue}), plan);
        TAnimatedJPEG picture;
        ASSERT_TRUE(picture.LoadFromBytes(mpo.File));
        // A missed index would give the primary picture's halves instead.
        ASSERT_EQ(picture.GetCount(), 1);
        ExpectFrame(picture, 0, Blue);
    }
}

TEST(AnimatedJpeg, LoadsFromTheStreamsPosition) {
    TMpoPlan plan;
    plan.Attributes = {0, 0};
    const TMpo mpo = Mpo(Pictures({Red, Blue}), plan);
    // The 77 bytes in front belong to no picture. Offsets in the index count within the picture's
    // own data, so the loader has to add the stream's starting position, or Blue would be looked
    // for 77 bytes too early.
    QByteArray bytes = QByteArray(77, '\xD8') + mpo.File;
    QBuffer stream(&bytes);
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
    ASSERT_TRUE(stream.seek(77));
    TAnimatedJPEG picture;
    ASSERT_TRUE(picture.LoadFromStream(stream));
    ASSERT_EQ(picture.GetCount(), 3);
    ExpectFrame(picture, 0, Red);
    ExpectFrame(picture, 1, Blue);
    ExpectFrame(picture, 2, Red);
}

TEST(AnimatedJpeg, AnaglyphTakesRedFromTheFirstFrameAndTheCommonSize) {
    TMpoPlan plan;
    plan.Attributes = {0, 0};
    const TMpo mpo = Mpo(Pictures({Red, Blue}), plan);
    // Red 220 from the first frame, green 120 and blue 230 from the second.
    const QColor mixed(Red.Color.red(), Blue.Color.green(), Blue.Color.blue());

    TAnimatedJPEG stereo;
    // Set before loading, the flag makes the load itself produce the anaglyph. The picture called
    // flat below reaches the same result by calling MakeAnaglyph afterwards.
    stereo.SetAnaglyph(true);
    ASSERT_TRUE(stereo.LoadFromBytes(mpo.File));
    EXPECT_EQ(stereo.GetCount(), 3);
    // The smaller width and the smaller height of the two frames: 40 x 30 and 32 x 36 share 32 x
    // 30.
    EXPECT_EQ(stereo.Image().size(), QSize(32, 30));
    EXPECT_EQ(PixelFormatOf(stereo.Image()), TPixelFormat::pf24bit);
    EXPECT_TRUE(ColorNear(stereo.Image(), 16, 15, mixed));

    TAnimatedJPEG flat;
    ASSERT_TRUE(flat.LoadFromBytes(mpo.File));
    EXPECT_EQ(flat.Image().size(), QSize(Red.Width, Red.Height));
    EXPECT_TRUE(ColorNear(flat.Image(), 16, 15, Red.Color));
    flat.MakeAnaglyph();
    EXPECT_EQ(flat.Image().size(), QSize(32, 30));
    EXPECT_TRUE(ColorNear(flat.Image(), 16, 15, mixed));

    const std::unique_ptr<TGraphic> clone = stereo.Clone();
    auto* copy = dynamic_cast<TAnimatedJPEG*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->Anaglyph());
    EXPECT_EQ(copy->GetCount(), 3);
    // The clone must have frames of its own, since sharing them would tie it to the original's
    // lifetime.
    EXPECT_NE(&copy->GetImageByIndex(0), &stereo.GetImageByIndex(0));
    EXPECT_EQ(copy->Image().size(), QSize(32, 30));

    // One frame: the anaglyph is that frame.
    TAnimatedJPEG narrow;
    narrow.SetAnaglyph(true);
    // Two columns are too few to split, so this picture has a single frame.
    ASSERT_TRUE(narrow.LoadFromBytes(JpegBytes(Solid(2, 9, Green.Color))));
    narrow.MakeAnaglyph();
    EXPECT_EQ(narrow.Image().size(), QSize(2, 9));
    EXPECT_TRUE(ColorNear(narrow.Image(), 1, 4, Green.Color));
}

TEST(AnimatedJpeg, ShrinkForHintFitsFramesAndPictureInto500) {
    // The longer side becomes 500 and the other follows: 800 * 500 / 1200 gives 333. The portrait
    // picture comes out the other way round, as 333 x 500.
    const TPicture landscape{1200, 800, QColor(220, 40, 10)};
    const TPicture portrait{600, 900, QColor(30, 120, 230)};
    TMpoPlan plan;
    plan.Attributes = {0, 0};
    const TMpo mpo = Mpo(Pictures({landscape, portrait}), plan);
    for (const bool anaglyph : {false, true}) {
        SCOPED_TRACE(anaglyph ? "anaglyph" : "first frame");
        TAnimatedJPEG picture;
        picture.SetAnaglyph(anaglyph);
        ASSERT_TRUE(picture.LoadFromBytes(mpo.File));
        picture.ShrinkForHint();
        ASSERT_EQ(picture.GetCount(), 3);
        EXPECT_EQ(picture.GetImageByIndex(0).Image().size(), QSize(500, 333));
        EXPECT_EQ(picture.GetImageByIndex(1).Image().size(), QSize(333, 500));
        EXPECT_EQ(picture.GetImageByIndex(2).Image().size(), QSize(500, 333));
        // From the shrunk frames, the anaglyph is their common 333 x 333, not 600 x 800 shrunk.
        EXPECT_EQ(picture.Image().size(), anaglyph ? QSize(333, 333) : QSize(500, 333));
        // The point (100, 100) lies inside both results, the 333 x 333 one and the 500 x 333 one.
        EXPECT_TRUE(ColorNear(picture.Image(), 100, 100, anaglyph ? QColor(220, 120, 230) : landscape.Color));
    }
}

TEST(AnimatedJpeg, UndecodablePicturesFailOnlyWhenNothingCouldBeLoaded) {
    // A later picture that is not a JPEG is skipped.
    TMpoPlan plan;
    plan.Attributes = {0, 0};
    plan.Damage = [](QByteArray& s, bool b, qint64 fileSize) {
        // With the index at position 10, the offset fileSize - 11 leads to fileSize - 1. That is
        // still inside the file, so the index stays valid and the failure comes only when the
        // single byte is decoded as a picture.
        Poke(s, AtEntries + 16 + 8, static_cast<uint32_t>(fileSize - 11), 4, b); // the file's last byte
    };
    TAnimatedJPEG skipped;
    ASSERT_TRUE(skipped.LoadFromBytes(Mpo(Pictures({Red, Blue}), plan).File));
    // Blue is passed over; what remains is the first entry and the primary picture added at the
    // end, both Red.
    ASSERT_EQ(skipped.GetCount(), 2);
    ExpectFrame(skipped, 0, Red);
    ExpectFrame(skipped, 1, Red);

    // When the first picture fails, the load fails and leaves the picture empty.
    TMpoPlan first;
    // The first entry is the only frame asked for, so when it cannot be decoded nothing is left to
    // show.
    first.Attributes = {MPRepresentativeImage, 0};
    first.Damage = [](QByteArray& s, bool b, qint64 fileSize) {
        Poke(s, AtEntries + 8, static_cast<uint32_t>(fileSize - 11), 4, b);
    };
    const QByteArray broken[] = {
        Mpo(Pictures({Red, Blue}), first).File,
        QByteArray("not a picture"),
        QByteArray("\xFF\xD8\xFF\xE0\x00\x10", 6),
        QByteArray(),
    };
    for (const QByteArray& bytes : broken) {
        TAnimatedJPEG picture;
        // A good picture is loaded first, so the checks below prove that a failed load also clears
        // what was there before.
        ASSERT_TRUE(picture.LoadFromBytes(JpegBytes(Solid(10, 10, Red.Color))));
        EXPECT_THROW(picture.LoadFromBytes(bytes), Exception);
        EXPECT_EQ(picture.GetCount(), 0);
        EXPECT_TRUE(picture.Empty());
        EXPECT_THROW(picture.GetImageByIndex(0), Exception);
    }
}

} // namespace
