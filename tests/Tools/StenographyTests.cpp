/*
 * Checks the hidden-file format and its two carriers: a raster, which holds one container byte per
 * block of pixels, and a JPEG, which carries data and header after its own bytes. A container is a
 * 552-byte header plus the data, encrypted when a password is given. The tests compare the header
 * with a record laid out by hand, send containers through both carriers, and then try limits, cut
 * files and damaged pixels. The fixture fixes the default cipher, because its identity is written
 * into each header.
 */
#include "StenographyTestSupport.h"
#include "uStenography.h"
#include "uStrongCrypt.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Stored in the header with its lowest byte first, as 59 99 31 16.
constexpr quint32 BlowfishIdentity = 0x16319959;

class Stenography : public ::testing::Test {
protected:
    // The ciphers must be registered before one can be looked up by identity. The default is
    // process-wide, so the previous one is kept and put back in TearDown.
    void SetUp() override {
        InitCiphers();
        FSavedCipher = CipherClassOrDefault(nullptr);
        ChangeDefaultCipher(CipherByIdentity(BlowfishIdentity));
    }
    void TearDown() override { ChangeDefaultCipher(FSavedCipher); }

    QString DataFile(const QString& name, const QByteArray& bytes) {
        return WriteStenoTestFile(Folder.filePath(name), bytes);
    }

    QTemporaryDir Folder;

private:
    TDECCipherClass FSavedCipher = nullptr;
};

// Valid only for containers that start with their header, as those for rasters do.
QByteArray HeaderOf(const QByteArray& container) {
    return container.left(StenoHeaderSize);
}

// Hides the container and reads it back through the raster.
QByteArray RasterRoundTrip(const QImage& source, const QByteArray& container, int blockSize,
                           QImage* result = nullptr) {
    // QBuffer needs a modifiable array, so it works on a copy of the container.
    QByteArray in = container;
    QBuffer stream(&in);
    stream.open(QIODevice::ReadOnly);
    QImage target;
    // The fixed filler makes the written pixels the same in every run. On failure a text is
    // returned in place of the container, so the caller's comparison fails and prints the reason.
    if (!HideDataInRaster(source, target, stream, blockSize, FixedStenoFiller()))
        return "hide failed";
    if (result)
        *result = target;
    QByteArray out;
    QBuffer read(&out);
    read.open(QIODevice::WriteOnly);
    if (!ExtractDataFromRaster(read, target))
        return "extract failed";
    return out;
}

} // namespace

TEST_F(Stenography, HeaderMatchesTheHandLaidRecord) {
    // The expected record is laid out by hand, so writer and reader are checked against fixed
    // bytes and not merely against each other.
    const QString file = DataFile(QStringLiteral("ab.txt"), "hello");
    // A given salt, A0 to AF, makes the record predictable.
    QByteArray salt;
    for (int i = 0; i < 16; ++i)
        salt.append(char(0xA0 + i));
    QByteArray data;
    ASSERT_TRUE(ReadStenoDataFile(file, data));
    const QByteArray container = MakeStenoContainer(file, data, QStringLiteral("pw"), false, salt);

    // Starts as all zeros, so unused name space and padding are compared too.
    QByteArray golden(StenoHeaderSize, '\0');
    const char magic[] = {0x04, 'L', 'M', 'S', 'T', 0x01, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
    std::memcpy(golden.data(), magic, sizeof magic);
    for (int i = 0; i < 16; ++i)
        golden[12 + i] = char(0xA0 + i);
    // The name is UTF-16LE from offset 28. Its 255 characters take 510 bytes, which puts the
    // encryption flag at 538; the three 32-bit values from 540 on end the record at 552.
    const char name[] = {'a', 0, 'b', 0, '.', 0, 't', 0, 'x', 0, 't', 0};
    std::memcpy(golden.data() + 28, name, sizeof name);
    golden[538] = 1;
    const char tail[] = {char(0xB1), char(0x90), 0x05, 0x2A,  // CRC-32 of "pw" in UTF-16LE
                         0x59,       char(0x99), 0x31, 0x16,  // the Blowfish class identity
                         char(0x86), char(0xA6), 0x10, 0x36}; // CRC-32 of "hello"
    std::memcpy(golden.data() + 540, tail, sizeof tail);
    // Compared as hex so that a mismatch is readable.
    EXPECT_EQ(HeaderOf(container).toHex(), golden.toHex());
    ASSERT_EQ(container.size(), StenoHeaderSize + 5);
    EXPECT_NE(container.mid(StenoHeaderSize), QByteArray("hello")); // encrypted, same length

    TStenoHeader header;
    // Parses the hand-made bytes, not the writer's output, so the same mistake on both sides
    // cannot cancel out. Writing the result again must give every byte back.
    ASSERT_TRUE(ReadStenoHeader(golden, header));
    EXPECT_TRUE(header.HasMagic());
    EXPECT_EQ(header.Version, 1);
    EXPECT_EQ(header.DataSize, 5);
    EXPECT_EQ(header.FileName, QStringLiteral("ab.txt"));
    EXPECT_TRUE(header.Encrypted);
    EXPECT_EQ(header.PasswordCRC, 0x2A0590B1u);
    EXPECT_EQ(header.CipherIdentity, BlowfishIdentity);
    EXPECT_EQ(header.DataCRC, 0x3610A686u);
    EXPECT_EQ(WriteStenoHeader(header), golden);
}

TEST_F(Stenography, PlainContainerAndHeaderLast) {
    const QString file = DataFile(QStringLiteral("x.bin"), "payload");
    QByteArray last;
    QBuffer stream(&last);
    stream.open(QIODevice::WriteOnly);
    // The last flag puts the header after the data, the order used at the end of a JPEG: 7 bytes
    // of payload, then 552 of header.
    ASSERT_TRUE(WriteStenoContainer(file, QString(), stream, true));
    ASSERT_EQ(last.size(), StenoHeaderSize + 7);
    EXPECT_EQ(last.left(7), QByteArray("payload"));
    TStenoHeader header;
    ASSERT_TRUE(ReadStenoHeader(last.right(StenoHeaderSize), header));
    EXPECT_FALSE(header.Encrypted);
    EXPECT_EQ(header.PasswordCRC, 0u);
    EXPECT_EQ(header.CipherIdentity, BlowfishIdentity); // written without a password too
    // A salt is written even without a password.
    EXPECT_NE(header.SaltBytes(), QByteArray(16, '\0'));
}

// The data file is read before anything is written, so a failure leaves the stream empty and gives
// an error text.
TEST_F(Stenography, UnreadableDataFileWritesNothing) {
    QByteArray out;
    QBuffer stream(&out);
    stream.open(QIODevice::WriteOnly);
    QString error;
    EXPECT_FALSE(
        WriteStenoContainer(Folder.filePath(QStringLiteral("missing")), QString(), stream, false, &error));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

// The name field holds 255 characters, so a name of 300 loses its last 45, both when set directly
// and when taken from a path.
TEST_F(Stenography, LongNameIsCutTo255) {
    const QString longName = QString(300, u'n');
    TStenoHeader header = EmptyStenoHeader();
    header.FileName = longName;
    TStenoHeader back;
    ASSERT_TRUE(ReadStenoHeader(WriteStenoHeader(header), back));
    EXPECT_EQ(back.FileName, QString(255, u'n'));
    // Through the container of a file of that name.
    const QByteArray container = MakeStenoContainer(QStringLiteral("/x/") + longName, "d", QString(), false);
    ASSERT_TRUE(ReadStenoHeader(container, back));
    EXPECT_EQ(back.FileName, QString(255, u'n'));
}

// An empty password means that the data is stored plain.
struct TRoundTripCase {
    const char* Name;
    int BlockSize;
    const char* Password;
};

// Runs the smallest and the largest block size, each with and without encryption.
TEST_F(Stenography, RasterRoundTrips) {
    const TRoundTripCase cases[] = {
        {"N = 2, plain", 2, ""},
        {"N = 2, password", 2, "secret"},
        {"N = 23, plain", 23, ""},
        {"N = 23, password", 23, "secret"},
    };
    QByteArray data;
    // 37 is odd, so any 256 bytes in a row contain every byte value once.
    for (int i = 0; i < 300; ++i)
        data.append(char((i * 37) & 0xFF));
    const QString file = DataFile(QStringLiteral("hidden.bin"), data);
    for (const TRoundTripCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The container needs 300 + 552 = 852 blocks. The pictures give 59 * 39 = 2301 at N = 2
        // and 40 * 30 = 1200 at N = 23; the extra pixel per side is there because a side holds
        // (side - 1) / N blocks.
        const QImage source =
            StenoTestPicture(c.BlockSize == 2 ? 120 : 23 * 40 + 1, c.BlockSize == 2 ? 80 : 23 * 30 + 1);
        const QString password = QString::fromLatin1(c.Password);
        const QByteArray container = MakeStenoContainer(file, data, password, false);
        QImage result;
        const QByteArray back = RasterRoundTrip(source, container, c.BlockSize, &result);
        // Compares the whole container, so a damaged header would be seen before it is parsed.
        ASSERT_EQ(back, container);
        EXPECT_EQ(StenoBlockSizeOf(result), c.BlockSize);
        TStenoHeader header;
        QByteArray payload;
        ASSERT_TRUE(SplitRasterContainer(back, header, payload));
        EXPECT_EQ(header.FileName, QStringLiteral("hidden.bin"));
        const QByteArray plain = DecodeStenoPayload(header, payload, password);
        EXPECT_EQ(plain, data);
        EXPECT_TRUE(StenoDataCRCMatches(header, plain));
        EXPECT_EQ(header.Encrypted, !password.isEmpty());
    }
}

TEST_F(Stenography, WrongPasswordGivesOtherBytesAndAFailedCheck) {
    const QString file = DataFile(QStringLiteral("h.bin"), "some secret data");
    QByteArray data = "some secret data";
    const QByteArray container = MakeStenoContainer(file, data, QStringLiteral("right"), false);
    TStenoHeader header;
    QByteArray payload;
    ASSERT_TRUE(SplitRasterContainer(container, header, payload));
    // The stored password CRC lets a caller reject a wrong password without decrypting.
    EXPECT_NE(StenoPasswordCRC(QStringLiteral("wrong")), header.PasswordCRC);
    EXPECT_EQ(StenoPasswordCRC(QStringLiteral("right")), header.PasswordCRC);
    // Decoding with a wrong password does not fail by itself; it returns other bytes, and only the
    // data CRC tells them apart.
    const QByteArray wrong = DecodeStenoPayload(header, payload, QStringLiteral("wrong"));
    EXPECT_NE(wrong, data);
    EXPECT_FALSE(StenoDataCRCMatches(header, wrong));
}

// Black cannot get darker and white cannot get lighter, so a block at either end must still be
// able to take every byte value, whichever way its pixels have to move.
TEST_F(Stenography, SaturatedBlocksTakeAnyByte) {
    for (const QRgb colour : {qRgb(0, 0, 0), qRgb(255, 255, 255)}) {
        SCOPED_TRACE(colour);
        QImage source(80, 80, QImage::Format_BGR888);
        source.fill(colour);
        QByteArray container;
        for (int i = 0; i < 200; ++i)
            container.append(char(i));
        // Every byte value in some block, next to the header bytes.
        for (int i = 200; i < 256; ++i)
            container.append(char(i));
        EXPECT_EQ(RasterRoundTrip(source, container, 2), container);
    }
}

TEST_F(Stenography, FirstPixelCarriesOnlyTheBlockSize) {
    QImage image = StenoTestPicture(60, 60);
    const QByteArray container = QByteArray(100, 'c');
    QImage result;
    ASSERT_EQ(RasterRoundTrip(image, container, 3, &result), container);

    // Only pixel (0, 0) changes: another block size, the same blocks.
    QImage other = result.copy();
    uchar* first = other.scanLine(0);
    // The three channels are added up: 5 + 0 + 0 reads as block size 5.
    first[0] = 5;
    first[1] = 0;
    first[2] = 0;
    EXPECT_EQ(StenoBlockSizeOf(other), 5);
    EXPECT_EQ(StenoBlockSizeOf(result), 3);
    for (int y = 0; y < result.height(); ++y) {
        for (int x = 0; x < result.width(); ++x) {
            if (x != 0 || y != 0) {
                ASSERT_EQ(result.pixel(x, y), other.pixel(x, y));
            }
        }
    }

    // A sum divisible by 24 reads as no data at once.
    uchar* pixel = other.scanLine(0);
    pixel[0] = 8;
    pixel[1] = 8;
    pixel[2] = 8;
    EXPECT_EQ(StenoBlockSizeOf(other), 0);
    QByteArray out;
    QBuffer stream(&out);
    stream.open(QIODevice::WriteOnly);
    // A block size of 0 ends the reading before anything is written to the stream.
    EXPECT_FALSE(ExtractDataFromRaster(stream, other));
    EXPECT_TRUE(out.isEmpty());
}

// The raster stores and returns the bare header faithfully, but splitting treats a size of 0 as no
// data and leaves the header without its magic. In a JPEG trailer an empty file is accepted.
TEST_F(Stenography, EmptyFileContainerIsNoDataInARaster) {
    const QString file = DataFile(QStringLiteral("empty"), QByteArray());
    QByteArray data;
    ASSERT_TRUE(ReadStenoDataFile(file, data));
    const QByteArray container = MakeStenoContainer(file, data, QString(), false);
    ASSERT_EQ(container.size(), StenoHeaderSize);
    const QByteArray back = RasterRoundTrip(StenoTestPicture(100, 100), container, 2);
    ASSERT_EQ(back, container);
    TStenoHeader header;
    QByteArray payload;
    EXPECT_FALSE(SplitRasterContainer(back, header, payload));
    EXPECT_FALSE(header.HasMagic());
}

// A side holds (side - 1) / N blocks, rounded down, and capacity is the number of blocks less the
// 552-byte header, never below 0. For 100 pixels that is 49 at N = 2, 19 at N = 5 and 12 at N = 8.
TEST_F(Stenography, CapacitiesAndBlockSizes) {
    const QImage hundred = StenoTestPicture(100, 100);
    EXPECT_EQ(RasterCapacity(hundred, 8), 0); // 12 * 12 - 552 is below 0
    EXPECT_EQ(RasterCapacity(hundred, 2), 49 * 49 - 552);
    EXPECT_EQ(RasterCapacity(hundred, 5), 0); // 19 * 19 = 361
    // Grids under 7 rows or 6 columns are refused however many blocks they have.
    const QImage wide = StenoTestPicture(2000, 13); // 6 rows of 999 blocks at N = 2
    EXPECT_FALSE(StenoGridUsable(wide, 2));
    EXPECT_EQ(RasterCapacity(wide, 2), 0);
    EXPECT_EQ(ChooseBlockSizeForSize(0, wide), -1);
    const QImage tall = StenoTestPicture(11, 2000); // 5 columns at N = 2
    // There are 999 rows here, 4995 blocks in all, yet 5 columns are too few even for an empty
    // file.
    EXPECT_EQ(ChooseBlockSizeForSize(0, tall), -1);
    QImage target;
    QByteArray in(10, 'x');
    QBuffer stream(&in);
    stream.open(QIODevice::ReadOnly);
    EXPECT_FALSE(HideDataInRaster(wide, target, stream, 2));
    EXPECT_TRUE(target.isNull());
    // Valid block sizes run from 2 to 23; the two nearest outside values, zero and a negative one
    // are refused.
    for (int size : {1, 24, 0, -3})
        EXPECT_FALSE(HideDataInRaster(hundred, target, stream, size)) << size;
    // The largest block size that leaves the file 255 bytes of room.
    const QImage big = StenoTestPicture(1001, 1001);
    EXPECT_EQ(ChooseBlockSizeForSize(1000, big), 23); // 43 * 43 - 552 = 1297 >= 1255
    const int chosen = ChooseBlockSizeForSize(3000, big);
    EXPECT_EQ(chosen, 16); // 62 * 62 - 552 = 3292, while 17 gives 58 * 58 - 552 = 2812
    EXPECT_GE(RasterCapacity(big, chosen), 3255);
    // The next larger size no longer has room, so the choice really is the largest that fits.
    EXPECT_LT(RasterCapacity(big, chosen + 1), 3255);
    // A file that fills the capacity at N = 2 leaves none of the 255 spare bytes, so no size can
    // be chosen.
    EXPECT_EQ(ChooseBlockSizeForSize(RasterCapacity(big, 2), big), -1);
}

// Of 196 blocks, 192 bytes are one too many and 191 are accepted, so a container has to leave at
// least five blocks free.
TEST_F(Stenography, ContainerLongerThanTheBlocksIsRefused) {
    const QImage image = StenoTestPicture(30, 30); // 14 x 14 blocks at N = 2
    QByteArray in(14 * 14 - 4, 'x');
    QBuffer stream(&in);
    stream.open(QIODevice::ReadOnly);
    QImage target;
    EXPECT_FALSE(HideDataInRaster(image, target, stream, 2));
    in.chop(1);
    EXPECT_TRUE(HideDataInRaster(image, target, stream, 2));
}

namespace {

// Make is a function, so each input is built inside the trace of its own case.
struct TTrailerCase {
    const char* Name;
    std::function<QByteArray()> Make;
    bool Found;
};

// Only the markers at both ends resemble a JPEG. The 16 bytes are enough because the trailer code
// looks at the end of the file.
QByteArray JpegLike() {
    return QByteArray("\xFF\xD8 jpeg bytes \xFF\xD9", 16);
}

// The change runs after the defaults, so a case can replace the size computed from the payload.
QByteArray TrailerWith(const std::function<void(TStenoHeader&)>& change, const QByteArray& payload = "data") {
    TStenoHeader header = EmptyStenoHeader();
    header.DataSize = payload.size();
    header.FileName = QStringLiteral("f.txt");
    change(header);
    return JpegLike() + payload + WriteStenoHeader(header);
}

} // namespace

// A trailer needs at least one byte in front of its header, a correct magic, and a size between 0
// and the bytes before it. With 16 picture bytes and "data" that is at most 20, so 20 is found and
// 1000 is not. The version is left for the caller to judge.
TEST_F(Stenography, JpegTrailerTable) {
    const TTrailerCase cases[] = {
        {"552 bytes", [] { return WriteStenoHeader(EmptyStenoHeader()); }, false},
        {"fewer than 552", [] { return QByteArray(100, 'x'); }, false},
        {"empty", [] { return QByteArray(); }, false},
        {"bad magic", [] { return TrailerWith([](TStenoHeader& h) { h.Magic[1] = 'X'; }); }, false},
        {"bad length byte", [] { return TrailerWith([](TStenoHeader& h) { h.Magic[0] = 5; }); }, false},
        {"size beyond the bytes", [] { return TrailerWith([](TStenoHeader& h) { h.DataSize = 1000; }); },
         false},
        {"negative size", [] { return TrailerWith([](TStenoHeader& h) { h.DataSize = -1; }); }, false},
        {"size of all bytes before", [] { return TrailerWith([](TStenoHeader& h) { h.DataSize = 20; }); },
         true},
        {"version 2 is still found", [] { return TrailerWith([](TStenoHeader& h) { h.Version = 2; }); },
         true},
        {"an empty file", [] { return TrailerWith([](TStenoHeader&) {}, QByteArray()); }, true},
        {"one byte beyond 552",
         [] { return QByteArray("d") + TrailerWith([](TStenoHeader& h) { h.DataSize = 1; }, "").right(552); },
         true},
    };
    for (const TTrailerCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QByteArray bytes = c.Make();
        QBuffer stream(&bytes);
        stream.open(QIODevice::ReadOnly);
        QByteArray payload;
        QBuffer out(&payload);
        out.open(QIODevice::WriteOnly);
        TStenoHeader header;
        // A refused trailer must also leave the output untouched, which the payload checks below
        // cover.
        EXPECT_EQ(ExtractJpegTrailer(stream, out, header), c.Found);
        if (c.Found)
            EXPECT_EQ(payload.size(), header.DataSize);
        else
            EXPECT_TRUE(payload.isEmpty());
    }
}

// The picture file is both source and target, so it has to be read before it is replaced. Its
// bytes are no decodable JPEG, so success also shows that the picture is copied and not decoded.
TEST_F(Stenography, JpegFileRoundTripOverItsOwnSource) {
    const QString data = DataFile(QStringLiteral("note.txt"), "the hidden note");
    const QString jpeg = DataFile(QStringLiteral("p.jpg"), JpegLike());
    QString error;
    ASSERT_TRUE(HideDataInJpegFile(data, jpeg, jpeg, QStringLiteral("pw"), QString(), &error))
        << error.toStdString();
    QFile file(jpeg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The original bytes stay in front unchanged, with the hidden data behind them.
    EXPECT_TRUE(bytes.startsWith(JpegLike()));
    QBuffer stream;
    stream.setData(bytes);
    stream.open(QIODevice::ReadOnly);
    QByteArray payload;
    QBuffer out(&payload);
    out.open(QIODevice::WriteOnly);
    TStenoHeader header;
    ASSERT_TRUE(ExtractJpegTrailer(stream, out, header));
    EXPECT_EQ(header.FileName, QStringLiteral("note.txt"));
    EXPECT_EQ(DecodeStenoPayload(header, payload, QStringLiteral("pw")), QByteArray("the hidden note"));

    // A data file that cannot be read leaves the picture as it was.
    EXPECT_FALSE(HideDataInJpegFile(Folder.filePath(QStringLiteral("gone")), jpeg, jpeg, QString(), QString(),
                                    &error));
    // A fresh QFile reads the file from its start; it must still hold the result of the first,
    // successful hiding.
    QFile again(jpeg);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), bytes);
}

// An empty header has a CRC of 0, which counts as not recorded and accepts any data; any other
// value is compared.
TEST_F(Stenography, StoredZeroCRCIsNotCompared) {
    TStenoHeader header = EmptyStenoHeader();
    EXPECT_TRUE(StenoDataCRCMatches(header, "anything"));
    header.DataCRC = 1;
    EXPECT_FALSE(StenoDataCRCMatches(header, "anything"));
}

TEST_F(Stenography, TruncatedTrailersAreNeverRead) {
    const QString file = DataFile(QStringLiteral("t.bin"), QByteArray(40, 't'));
    QByteArray data;
    ASSERT_TRUE(ReadStenoDataFile(file, data));
    const QByteArray whole = JpegLike() + MakeStenoContainer(file, data, QStringLiteral("pw"), true);
    // The whole is 16 + 40 + 552 = 608 bytes, and each length from 607 down to 1 is tried. A
    // single missing byte already shifts the header out of its place.
    for (qsizetype cut = 1; cut < whole.size(); ++cut) {
        QByteArray bytes = whole.left(whole.size() - cut);
        QBuffer stream(&bytes);
        stream.open(QIODevice::ReadOnly);
        QByteArray payload;
        QBuffer out(&payload);
        out.open(QIODevice::WriteOnly);
        TStenoHeader header;
        // The header is the last 552 bytes: a cut file has none.
        ASSERT_FALSE(ExtractJpegTrailer(stream, out, header)) << cut;
    }
}

// Whatever the damage, reading must end in no data, in a container whose size is consistent, or in
// a C++ exception.
TEST_F(Stenography, DamagedRastersGiveNoDataOrAWholeContainer) {
    const QString file = DataFile(QStringLiteral("r.bin"), QByteArray(200, 'r'));
    QByteArray data;
    ASSERT_TRUE(ReadStenoDataFile(file, data));
    const QByteArray container = MakeStenoContainer(file, data, QStringLiteral("pw"), false);
    QImage carrier;
    ASSERT_EQ(RasterRoundTrip(StenoTestPicture(90, 90), container, 2, &carrier), container);
    // The fixed filler serves as the source of chance, so a failing round can be repeated exactly.
    auto random = FixedStenoFiller();
    for (int round = 0; round < 200; ++round) {
        QImage damaged = carrier.copy();
        // Between 1 and 20 channel bytes are overwritten per round. The filler gives 0 to 255,
        // more than the 90 columns and rows, so every pixel can be hit, the first one with the
        // block size included.
        for (int i = 0; i < 1 + round % 20; ++i) {
            const int x = random() % damaged.width();
            const int y = random() % damaged.height();
            damaged.scanLine(y)[3 * x + random() % 3] = random();
        }
        QByteArray out;
        QBuffer stream(&out);
        stream.open(QIODevice::WriteOnly);
        if (!ExtractDataFromRaster(stream, damaged))
            continue;
        // 44 * 44 - 552 = 1384 bytes is the upper bound here.
        ASSERT_LE(out.size(), RasterCapacity(damaged, 2));
        TStenoHeader header;
        QByteArray payload;
        if (SplitRasterContainer(out, header, payload)) {
            ASSERT_EQ(payload.size(), header.DataSize);
            try {
                // The result is ignored, since damaged data may decode to anything; only a normal
                // return or an exception counts.
                DecodeStenoPayload(header, payload, QStringLiteral("pw"));
            } catch (const std::exception&) {
                // A damaged cipher identity names no class: an error, never a crash.
            }
        }
    }
}
