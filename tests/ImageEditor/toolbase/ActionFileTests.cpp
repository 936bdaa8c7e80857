// The ".dbact" files: their exact bytes, the signature rule, damaged files and the names written.

#include "uActionFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Both steps are 7-bit ASCII, so characters and bytes agree and the sizes can be counted by hand:
// 40 characters of braces and GUID plus 9 for the bracketed name give 49. RotateStep has 40 plus
// 30, which is 70.
const QString OpenStep = QStringLiteral("{{59168903-29EE-48D0-9E2E-7F34C913B94A}}[\"a.jpg\"]");
const QString RotateStep =
    QStringLiteral("{{747B3EAF-6219-4A96-B974-ABEB1405914B}}[Angle=90;Action=3;BkColor=0;]");

// Builds the little-endian form whatever the host's byte order: 49 becomes 31 00 00 00. The cast
// to unsigned comes first so that negative values shift cleanly; -1 gives four FF bytes.
QByteArray Int32(qint32 v) {
    const quint32 u = static_cast<quint32>(v);
    QByteArray b;
    for (int i = 0; i < 4; ++i)
        b.append(char((u >> (8 * i)) & 0xFF));
    return b;
}

// The literal is split after \x20 because the letters D, B, A and C are hex digits and would be
// taken into the escape. One free byte and 13 letters make the 14-byte signature; the count brings
// the header to 18 bytes.
QByteArray Header(qint32 count) {
    return QByteArray("\x20"
                      "DBACTIONS--V1",
                      14) +
           Int32(count);
}

// GoogleTest builds a new fixture for each test, so each one works in its own temporary folder,
// which is removed with the fixture.
class ActionFiles : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return FDir.filePath(name); }
    QByteArray Read(const QString& name) const {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // WriteOnly truncates, so one name can serve many cases. The local QFile closes as the
    // function returns, so the bytes are on disk before the caller reads the path.
    QString Write(const QString& name, const QByteArray& bytes) const {
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return Path(name);
    }

private:
    QTemporaryDir FDir;
};

TEST_F(ActionFiles, TwoStepsAreWrittenAsTheFixtureAndReadBack) {
    const QByteArray fixture =
        Header(2) + Int32(49) + OpenStep.toLatin1() + Int32(70) + RotateStep.toLatin1();
    // Guards the lengths written by hand into the fixture: a changed step fails here instead of as
    // a puzzling byte difference.
    ASSERT_EQ(OpenStep.size(), 49);
    ASSERT_EQ(RotateStep.size(), 70);
    ASSERT_TRUE(SaveActionsToFile(Path(QStringLiteral("two.dbact")), {OpenStep, RotateStep}));
    EXPECT_EQ(Read(QStringLiteral("two.dbact")), fixture);
    // The leftover entry shows that loading replaces the list and does not append to it.
    QStringList read{QStringLiteral("left over")};
    EXPECT_TRUE(LoadActionsFromFile(Path(QStringLiteral("two.dbact")), read));
    EXPECT_EQ(read, (QStringList{OpenStep, RotateStep}));
}

TEST_F(ActionFiles, OnlyTheFirstSignatureByteIsFree) {
    const QByteArray sound = Header(1) + Int32(3) + QByteArray("abc");
    for (int first : {0x00, 0x20, 0x7F, 0xFF}) {
        QByteArray bytes = sound;
        bytes[0] = char(first);
        QStringList read;
        EXPECT_TRUE(DecodeActionsFile(bytes, read)) << first;
        EXPECT_EQ(read, QStringList{QStringLiteral("abc")});
    }
    // Flips the lowest bit of one signature byte at a time, so 'D' 0x44 becomes 0x45. A refusal
    // must also empty the list.
    for (int at = 1; at < 14; ++at) {
        QByteArray bytes = sound;
        bytes[at] = char(bytes[at] ^ 0x01);
        QStringList read{QStringLiteral("x")};
        EXPECT_FALSE(DecodeActionsFile(bytes, read)) << at;
        EXPECT_TRUE(read.isEmpty()) << at;
    }
}

TEST_F(ActionFiles, DamagedFilesReadFalseAndEmptyWithoutReadingPastTheEnd) {
    const QByteArray one = Header(1) + Int32(5) + QByteArray("abcde");
    const struct {
        const char* Case;
        QByteArray Bytes;
        bool Expected;
        int Count;
    } cases[] = {
        {"count 0", Header(0), true, 0},
        {"sound", one, true, 1},
        {"shorter than the signature", QByteArray(" DBACT"), false, 0},
        {"no count", Header(0).left(16), false, 0},
        {"record cut short", one.left(one.size() - 1), false, 0},
        {"length cut short", Header(1) + Int32(5).left(2), false, 0},
        {"huge count", Header(0x7FFFFFFF) + Int32(1) + QByteArray("a"), false, 0},
        {"negative count", Header(-1), false, 0},
        {"negative length", Header(1) + Int32(-5) + QByteArray("abcde"), false, 0},
        {"huge length", Header(1) + Int32(0x7FFFFFFF) + QByteArray("abc"), false, 0},
        {"empty record", Header(1) + Int32(0), true, 1},
    };
    // The list starts with one entry, so an expected count of 0 proves that it was emptied, on
    // failure as well as for a valid file with no records.
    for (const auto& c : cases) {
        QStringList read{QStringLiteral("left over")};
        EXPECT_EQ(LoadActionsFromFile(Write(QStringLiteral("case.dbact"), c.Bytes), read), c.Expected)
            << c.Case;
        EXPECT_EQ(read.size(), c.Count) << c.Case;
    }
}

// Unlike a damaged file, which empties the list, a file that can't be opened leaves the caller's
// entries alone.
TEST_F(ActionFiles, AMissingFileReadsFalseAndLeavesTheList) {
    QStringList read{QStringLiteral("kept")};
    EXPECT_FALSE(LoadActionsFromFile(Path(QStringLiteral("missing.dbact")), read));
    EXPECT_EQ(read, QStringList{QStringLiteral("kept")});
}

TEST_F(ActionFiles, NonAsciiNamesRoundTripAndOldRecordsReadAsWindows1252) {
    // The Cyrillic letters have no place in Windows-1252, so this name survives only if the writer
    // uses a wider encoding.
    const QString step = QStringLiteral("{{59168903-29EE-48D0-9E2E-7F34C913B94A}}[\"/фото/café €.jpg\"]");
    ASSERT_TRUE(SaveActionsToFile(Path(QStringLiteral("u.dbact")), {step}));
    QStringList read;
    ASSERT_TRUE(LoadActionsFromFile(Path(QStringLiteral("u.dbact")), read));
    EXPECT_EQ(read, QStringList{step});

    // "café €" as an old writer put it: é 0xE9, € 0x80.
    const QByteArray old = QByteArray("caf\xE9 \x80", 6);
    QStringList oldRead;
    // The record length counts bytes, here 6. They are not valid UTF-8, since 0xE9 would need
    // continuation bytes and a space follows it.
    ASSERT_TRUE(DecodeActionsFile(Header(1) + Int32(6) + old, oldRead));
    EXPECT_EQ(oldRead, QStringList{QStringLiteral("café €")});
}

TEST_F(ActionFiles, AnEmptyListWritesNoFileAndAnUnwritablePlaceFails) {
    EXPECT_FALSE(SaveActionsToFile(Path(QStringLiteral("empty.dbact")), {}));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("empty.dbact"))));
    // Saving does not create missing parent folders.
    EXPECT_FALSE(SaveActionsToFile(Path(QStringLiteral("no/such/folder/x.dbact")), {OpenStep}));
}

} // namespace
