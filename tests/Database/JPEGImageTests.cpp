#include "uJPEGImage.h"

#include <gtest/gtest.h>

namespace {

QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray bytes;
    for (int value : values)
        bytes.append(static_cast<char>(value));
    return bytes;
}

// A frame header of the marker with the given height and width.
QByteArray Frame(int marker, int height, int width) {
    return Bytes({0xFF, marker, 0x00, 0x0B, 0x08, height >> 8, height & 0xFF, width >> 8, width & 0xFF, 0x01,
                  0x01, 0x11, 0x00});
}

const QByteArray Start = Bytes({0xFF, 0xD8});
const QByteArray App0 = Bytes({0xFF, 0xE0, 0x00, 0x06, 'J', 'F', 'I', 'F'});
const QByteArray Huffman = Bytes({0xFF, 0xC4, 0x00, 0x04, 0x00, 0x00});

TEST(JPEGImage, SizeComesFromTheFrameHeader) {
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        int Width;
        int Height;
    };
    const TCase cases[] = {
        {"baseline after APP0", Start + App0 + Frame(0xC0, 480, 640), 640, 480},
        {"progressive", Start + Frame(0xC2, 16, 32), 32, 16},
        {"a Huffman table is no frame", Start + Huffman + Frame(0xC1, 2, 3), 3, 2},
        {"fill bytes before a marker", Start + Bytes({0xFF, 0xFF}) + Frame(0xC0, 5, 7).mid(1), 7, 5},
        {"a segment running past the end", Start + Bytes({0xFF, 0xE1, 0x7F, 0xFF, 0x00}), 0, 0},
        {"the scan before any frame", Start + Bytes({0xFF, 0xDA, 0x00, 0x02}) + Frame(0xC0, 1, 1), 0, 0},
        {"cut inside the frame header", Start + Frame(0xC0, 480, 640).left(6), 0, 0},
    };
    for (const TCase& c : cases) {
        TJPEGImage image(c.Bytes);
        EXPECT_FALSE(image.Empty()) << c.Name;
        EXPECT_EQ(image.Width(), c.Width) << c.Name;
        EXPECT_EQ(image.Height(), c.Height) << c.Name;
        EXPECT_EQ(image.SaveToBytes(), c.Bytes) << c.Name;
    }
}

TEST(JPEGImage, OtherBytesLeaveItEmpty) {
    TJPEGImage image(Start + Frame(0xC0, 1, 2));
    for (const QByteArray& bytes : {QByteArray(), QByteArray("GIF89a"), Bytes({0xFF, 0xD8})}) {
        EXPECT_FALSE(image.LoadFromBytes(bytes));
        EXPECT_TRUE(image.Empty());
        EXPECT_EQ(image.Width(), 0);
    }
}

TEST(JPEGImage, CopiesAreWholeAndIndependent) {
    TJPEGImage image(Start + Frame(0xC0, 10, 20));
    const auto clone = image.Clone();
    TJPEGImage assigned;
    EXPECT_TRUE(assigned.Assign(*clone));
    image.Clear();
    EXPECT_EQ(clone->Width(), 20);
    EXPECT_EQ(assigned.Height(), 10);
    EXPECT_EQ(assigned.Bytes(), clone->SaveToBytes());
}

} // namespace
