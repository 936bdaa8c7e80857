/*
 * Writes files made of program bytes followed by a store from BuildAppendedStore and reads them
 * back with TAppendedStore::Open. The tests cover a full round trip, files that hold no store, and
 * stores with one damaged field, which must yield no entries at all.
 */
#include "uAppendedStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

class AppendedStore : public testing::Test {
protected:
    // Reuses one path, so each call replaces the previous file. The file closes on return, so the
    // bytes are written out before a caller opens it.
    QString Write(const QByteArray& bytes) {
        const QString path = FDir.filePath(QStringLiteral("program"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    // 99 bytes, so positions in the file differ from positions within the store.
    const QByteArray Program = QByteArray("program bytes, not a store at all").repeated(3);
    // Covers a custom type with a language, data with a zero byte inside (hence the explicit 11)
    // and empty data.
    const std::vector<TStoreResource> Resources = {
        {StoreTypeRCData, QStringLiteral("MOBILE_FS"), 0, QByteArray("mobile data")},
        {QStringLiteral("VCLSTYLE"), QStringLiteral("Mobile_Style"), 1049, QByteArray("style\0bytes", 11)},
        {StoreTypeRCData, QStringLiteral("EMPTY"), 0, QByteArray()},
    };

private:
    QTemporaryDir FDir;
};

TEST_F(AppendedStore, RoundTripsItsResources) {
    const QString path = Write(Program + BuildAppendedStore(Program.size(), Resources));
    const TAppendedStore store = TAppendedStore::Open(path);
    ASSERT_EQ(store.Entries().size(), 3u);
    EXPECT_EQ(store.ProgramSize(), Program.size());
    EXPECT_EQ(store.Entries()[1].Language, 1049);
    // Type and name are found regardless of case.
    EXPECT_EQ(store.Read(QStringLiteral("rcdata"), QStringLiteral("mobile_fs")), QByteArray("mobile data"));
    EXPECT_EQ(store.Read(QStringLiteral("VCLSTYLE"), QStringLiteral("MOBILE_STYLE")),
              QByteArray("style\0bytes", 11));
    // An empty resource is found and holds no bytes, whereas the next lookup has no value, as its
    // name exists only under another type.
    EXPECT_EQ(store.Read(StoreTypeRCData, QStringLiteral("EMPTY")), QByteArray());
    EXPECT_FALSE(store.Read(QStringLiteral("VCLSTYLE"), QStringLiteral("MOBILE_FS")).has_value());
}

TEST_F(AppendedStore, AFileWithoutAStoreIsAllProgram) {
    // "LUMSTORE" is shorter than the 32-byte footer, so it counts as program bytes too.
    for (const QByteArray& bytes : {Program, QByteArray(), QByteArray("LUMSTORE")}) {
        const TAppendedStore store = TAppendedStore::Open(Write(bytes));
        EXPECT_TRUE(store.IsEmpty());
        EXPECT_EQ(store.ProgramSize(), bytes.size());
    }
    EXPECT_TRUE(TAppendedStore::Open(QStringLiteral("/nonexistent/program")).IsEmpty());
}

TEST_F(AppendedStore, DamagedStoresGiveNoEntries) {
    const QByteArray good = BuildAppendedStore(Program.size(), Resources);
    const qsizetype footer = good.size() - 32;
    // The index follows the 22 data bytes; the first entry's offset follows its two texts and
    // its language, its size follows the offset.
    const qsizetype firstOffset = 22 + 2 + 6 + 2 + 9 + 2;
    // Overwrites one little-endian field in a copy of the good store; positions count from the
    // store's start. The first entry's offset lies at 22 + 21 = 43 and its size at 51.
    const auto patched = [&](qsizetype at, quint64 value, int width) {
        QByteArray bytes = good;
        if (width == 4)
            qToLittleEndian<quint32>(static_cast<quint32>(value), bytes.data() + at);
        else
            qToLittleEndian<quint64>(value, bytes.data() + at);
        return bytes;
    };
    // The last row guards the range check: offset plus 2^64 - 1 wraps to one less than the offset,
    // so a check that simply adds the two would accept it.
    const struct {
        const char* Name;
        QByteArray Store;
    } cases[] = {
        {"unknown version", patched(footer + 8, 7, 4)},
        {"huge entry count", patched(footer + 12, 0xFFFFFFFF, 4)},
        {"more entries than the index holds", patched(footer + 12, 4, 4)},
        {"store start after the index", patched(footer + 16, good.size() * 4, 8)},
        {"index past the footer", patched(footer + 24, Program.size() + good.size(), 8)},
        {"data before the store", patched(firstOffset, 0, 8)},
        {"data running into the index", patched(firstOffset + 8, 1000, 8)},
        {"size wrapping around", patched(firstOffset + 8, ~quint64(0), 8)},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(TAppendedStore::Open(Write(Program + c.Store)).IsEmpty()) << c.Name;
    // The control case: it shows that the rows above are rejected for their patches.
    EXPECT_EQ(TAppendedStore::Open(Write(Program + good)).Entries().size(), 3u)
        << "the unpatched store reads";
}

} // namespace
