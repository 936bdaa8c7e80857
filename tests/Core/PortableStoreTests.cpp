/*
 * Checks the reading of the entry store on bytes laid out by hand, apart from the code that writes
 * entries. Entry builds one entry, and entries joined together make a store, which
 * MobileFSEntryText searches in memory. The last test wraps such a store as one resource of the
 * store appended to a pretend program file and reads it back through the file functions. An entry
 * that is not found gives an empty string.
 */
#include "uAppendedStore.h"
#include "uPortableStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <optional>

namespace {

// One entry in the store's layout; `size` lets a test lie about the data that follows.
QByteArray Entry(const QByteArray& name, const QByteArray& data, std::optional<qint64> size = std::nullopt) {
    // Byte 0 holds the name's length, the name follows from byte 1, and the data size is a
    // little-endian 64-bit number at byte 256. The name may have at most 255 bytes; a longer one
    // would run into the size.
    QByteArray header(MobileFSEntryHeaderSize, '\0');
    header[0] = static_cast<char>(name.size());
    std::copy(name.begin(), name.end(), header.begin() + 1);
    qToLittleEndian<qint64>(size.value_or(data.size()), header.data() + 256);
    return header + data;
}

const QByteArray Bom("\xEF\xBB\xBF");

TEST(MobileFSEntryText, FindsEntriesIgnoringCaseAndSkipsOthersBySize) {
    const QByteArray id = Bom + "{6F1E4C5A-1111-2222-3333-444455556666}";
    const QByteArray language = Bom + "<language code=\"ru\">Ёлка</language>";
    const QByteArray store =
        Entry("ID", id) + Entry("Language.xml", language) + Entry("License.txt", Bom + "MIT");

    EXPECT_EQ(MobileFSEntryText(store, QStringLiteral("ID")),
              QStringLiteral("{6F1E4C5A-1111-2222-3333-444455556666}"));
    EXPECT_EQ(MobileFSEntryText(store, QStringLiteral("language.xml")),
              QStringLiteral("<language code=\"ru\">Ёлка</language>"));
    EXPECT_EQ(MobileFSEntryText(store, QStringLiteral("LICENSE.TXT")), QStringLiteral("MIT"));
    EXPECT_EQ(MobileFSEntryText(store, QStringLiteral("Missing")), QString());
    EXPECT_EQ(MobileFSEntryText(QByteArray(), QStringLiteral("ID")), QString());
}

TEST(MobileFSEntryText, OnlyAByteOrderMarkIsDropped) {
    const QByteArray store = Entry("Plain.txt", "abc") + Entry("Empty", "");
    EXPECT_EQ(MobileFSEntryText(store, QStringLiteral("Plain.txt")), QStringLiteral("abc"));
    // QString compares a null and an empty string as equal, so this does not tell an empty entry
    // from a missing one.
    EXPECT_EQ(MobileFSEntryText(store, QStringLiteral("Empty")), QString());
}

TEST(MobileFSEntryText, DamagedSizesEndTheSearchWithoutReadingPastTheData) {
    // Each damaged store must give nothing, even where a sound ID entry follows: the end of A
    // cannot be known, so there is no place to go on from. In the truncated case 100 bytes are
    // left, too few to reach the size at byte 256.
    const struct {
        const char* Name;
        QByteArray Store;
    } cases[] = {
        {"negative size", Entry("A", "x", -5) + Entry("ID", "y")},
        {"size past the end", Entry("ID", "xyz", 1000)},
        {"huge size", Entry("A", "x", std::numeric_limits<qint64>::max()) + Entry("ID", "y")},
        {"truncated header", Entry("ID", "x").left(100)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MobileFSEntryText(c.Store, QStringLiteral("ID")), QString()) << c.Name;
}

TEST(ReadMobileFSEntryText, ReadsTheStoreAppendedToAProgramFile) {
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("Photos"));
    // The literal is split because a hex escape takes in all hex digits after it, and the E of ELF
    // is one.
    const QByteArray programBytes("\x7F"
                                  "ELF pretend program bytes");
    const QByteArray mobileFS = Entry("ID", Bom + "{ABCDEF00-0000-0000-0000-000000000000}");
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(programBytes);
    file.write(BuildAppendedStore(programBytes.size(),
                                  {{QStringLiteral("VCLSTYLE"), QStringLiteral("MOBILE_STYLE"), 0, "style"},
                                   {StoreTypeRCData, MobileFSResourceName, 0, mobileFS}}));
    file.close();

    EXPECT_EQ(ReadMobileFSEntryTextFromFile(program, QStringLiteral("id")),
              QStringLiteral("{ABCDEF00-0000-0000-0000-000000000000}"));
    EXPECT_EQ(ReadMobileFSEntryTextFromFile(program, QStringLiteral("Language.xml")), QString());
    EXPECT_EQ(ReadMobileFSEntryTextFromFile(dir.filePath(QStringLiteral("missing")), QStringLiteral("ID")),
              QString());
    // The test program itself carries no store.
    EXPECT_EQ(ReadMobileFSEntryText(QStringLiteral("ID")), QString());
}

} // namespace
