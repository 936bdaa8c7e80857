/*
 * Checks how version numbers are parsed, printed, compared and read out of ELF executables. For
 * the file tests, Block encodes key and value pairs, MakeElf wraps them in a small ELF64 image,
 * and ElfFixture writes the bytes to a temporary file whose path goes to GetEXEVersionData and
 * GetFileVersionNumber. The damage cases alter a valid image, swap its block or supply unrelated
 * bytes. A file that can be read but holds no usable version must give empty data and leave the
 * caller's number alone, while one that can't be read must raise an Exception.
 */
#include "uExceptions.h"
#include "uVersionUtils.h"

#include <QFile>
#include <QTemporaryDir>
#include <bit>
#include <cstring>
#include <elf.h>
#include <functional>
#include <gtest/gtest.h>

static void PrintTo(const TVersionNumber& version, std::ostream* out) {
    *out << VersionNumberToString(version).toStdString();
}

namespace {

static_assert(std::endian::native == std::endian::little, "the ELF fixtures are written in host order");

const TVersionNumber Untouched{9, 9, 9, 9};

TVersionNumber Version(quint8 major, quint8 minor, quint8 release, qint32 build) {
    return TVersionNumber{major, minor, release, build};
}

struct TVersionTextCase {
    // Becomes the last part of the test's name, so it must be unique within its table and hold
    // only letters, digits or underscores.
    const char* Name;
    QString Text;
    TVersionNumber Expected;
};

void PrintTo(const TVersionTextCase& c, std::ostream* out) {
    *out << c.Name;
}

class StringToVersionNumberTest : public testing::TestWithParam<TVersionTextCase> {};

TEST_P(StringToVersionNumberTest, Parses) {
    EXPECT_EQ(StringToVersionNumber(GetParam().Text), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StringToVersionNumberTest,
    testing::Values(TVersionTextCase{"FourParts", "4.5.0.10", Version(4, 5, 0, 10)},
                    TVersionTextCase{"ThreeParts", "4.5.0", Version(0, 0, 0, 0)},
                    TVersionTextCase{"FiveParts", "4.5.0.1.2", Version(0, 0, 0, 0)},
                    TVersionTextCase{"Empty", "", Version(0, 0, 0, 0)},
                    TVersionTextCase{"BlanksSeparate", "4 5 0 10", Version(4, 5, 0, 10)},
                    TVersionTextCase{"BlanksAroundDots", " 4. 5 .0.10 ", Version(4, 5, 0, 10)},
                    TVersionTextCase{"NotANumber", "4.x.0.1", Version(4, 0, 0, 1)},
                    TVersionTextCase{"EmptyPart", "4..5.0", Version(4, 0, 5, 0)},
                    TVersionTextCase{"TrailingDot", "4.5.0.", Version(4, 5, 0, 0)},
                    TVersionTextCase{"CutToByte", "263.1.1.70000", Version(7, 1, 1, 70000)}),
    [](const testing::TestParamInfo<TVersionTextCase>& info) { return info.param.Name; });

TEST(VersionUtils, VersionNumberToStringJoinsFourNumbers) {
    EXPECT_EQ(VersionNumberToString(Version(4, 5, 0, 10)), "4.5.0.10");
}

TEST(VersionUtils, IsOlderVersionComparesInOrder) {
    // Numbers are compared by value: as text, "10" would sort before "9" and turn this result
    // round.
    EXPECT_FALSE(IsOlderVersion(Version(4, 5, 0, 10), Version(4, 5, 0, 9)));
    EXPECT_TRUE(IsOlderVersion(Version(4, 5, 0, 9), Version(4, 5, 0, 10)));
    // Equal versions are not older, so the comparison is strict.
    EXPECT_FALSE(IsOlderVersion(Version(4, 5, 0, 9), Version(4, 5, 0, 9)));
    EXPECT_TRUE(IsOlderVersion(Version(3, 9, 9, 99), Version(4, 0, 0, 0)));
    EXPECT_TRUE(IsOlderVersion(Version(4, 4, 9, 99), Version(4, 5, 0, 0)));
}

TEST(VersionUtils, ReadsTheRunningProgramsBlock) {
    // On Linux this link leads to the running executable, so the test program itself must be built
    // with a version block holding the values below.
    const TEXEVersionData data = GetEXEVersionData("/proc/self/exe");
    EXPECT_EQ(data.CompanyName, "Lumoria");
    EXPECT_EQ(data.FileDescription, "Lumoria core tests");
    EXPECT_EQ(data.InternalName, "CoreTests");
    EXPECT_EQ(data.OriginalFileName, "CoreTests");
    EXPECT_FALSE(data.FileVersion.isEmpty());
    EXPECT_EQ(data.ProductVersion, data.FileVersion);

    TVersionNumber version = Untouched;
    GetFileVersionNumber("/proc/self/exe", version);
    // Rules out that the call left the preset value in place; the next check then ties the number
    // to the program's own version string.
    EXPECT_NE(version, Untouched);
    EXPECT_EQ(VersionNumberToString(version), GetProgramVersionString());
}

TEST(VersionUtils, UnreadableFileRaisesTheSystemError) {
    const QTemporaryDir dir;
    TVersionNumber version;
    try {
        GetEXEVersionData(dir.filePath("missing"));
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // This is the system's English text for a missing file, so the check depends on the
        // messages not being translated.
        EXPECT_TRUE(e.Message().contains("No such file or directory")) << e.what();
    }
    EXPECT_THROW(GetFileVersionNumber(dir.filePath("missing"), version), Exception);
    // A directory exists but can't be read as a file, and must raise an Exception too, not count
    // as a file without version information.
    EXPECT_THROW(GetEXEVersionData(dir.path()), Exception);
}

// A minimal ELF64 file: header, section names, the version block, then the section table
// (null section, names, block).
struct TElfFile {
    // Bytes is the only real state. Header and Section hand out copies, so a change to them takes
    // effect only once SetHeader or SetSection writes it back.
    QByteArray Bytes;
    qsizetype BlockOffset = 0;
    // Where the section names start in Bytes, kept so that a test can alter a single character of
    // a name.
    qsizetype NamesOffset = 0;

    Elf64_Ehdr Header() const {
        Elf64_Ehdr header;
        // Copying avoids reading the struct through a cast pointer, which would need suitable
        // alignment and break the aliasing rules.
        std::memcpy(&header, Bytes.constData(), sizeof(header));
        return header;
    }
    void SetHeader(const Elf64_Ehdr& header) { std::memcpy(Bytes.data(), &header, sizeof(header)); }
    Elf64_Shdr Section(int index) const {
        Elf64_Shdr section;
        // The table is located through the e_shoff stored in Bytes, so the header must already be
        // in place. There is no bounds check: index must be 0, 1 or 2, the entries MakeElf
        // reserves.
        std::memcpy(&section, Bytes.constData() + Header().e_shoff + index * sizeof(Elf64_Shdr),
                    sizeof(section));
        return section;
    }
    void SetSection(int index, const Elf64_Shdr& section) {
        std::memcpy(Bytes.data() + Header().e_shoff + index * sizeof(Elf64_Shdr), &section, sizeof(section));
    }
};

// Lays out the magic, then key, zero, value, zero for each pair, and one more zero that stands
// where the next key would start and so ends the list. CompanyName with Acme takes 8 + 12 + 5 + 1
// = 26 bytes.
QByteArray Block(const QList<std::pair<QByteArray, QByteArray>>& fields) {
    // The length of 8 takes in the literal's closing zero, which is part of the magic; without a
    // length the array would stop at seven letters.
    QByteArray block("LUMVER1", 8);
    for (const auto& [key, value] : fields)
        block += key + '\0' + value + '\0';
    return block + '\0';
}

TElfFile MakeElf(const QByteArray& block) {
    TElfFile file;
    // The explicit length keeps the embedded zeros. The first name starts at offset 1 and the
    // second at 11, which are the sh_name values set below.
    const QByteArray names("\0.shstrtab\0.lumoria_version\0", 28);
    file.Bytes = QByteArray(sizeof(Elf64_Ehdr), '\0');
    file.NamesOffset = file.Bytes.size();
    file.Bytes += names;
    file.BlockOffset = file.Bytes.size();
    file.Bytes += block;
    // Pads so that the section table starts at a multiple of 8. A 26-byte block starts at 64 + 28
    // = 92 and ends at 118, so two zeros are added; the outer remainder makes it none when the
    // size already fits.
    file.Bytes += QByteArray((8 - file.Bytes.size() % 8) % 8, '\0');

    Elf64_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_EXEC;
    header.e_machine = EM_X86_64;
    header.e_version = EV_CURRENT;
    header.e_ehsize = sizeof(Elf64_Ehdr);
    // Taken after the padding and before the table is appended, so it is the offset of entry 0.
    header.e_shoff = file.Bytes.size();
    header.e_shentsize = sizeof(Elf64_Shdr);
    header.e_shnum = 3;
    header.e_shstrndx = 1;
    // Entry 0 is left all zero, as ELF requires of the null section in an ordinary file.
    file.Bytes += QByteArray(3 * sizeof(Elf64_Shdr), '\0');
    // Must come before the SetSection calls, which read e_shoff from Bytes. With the header still
    // zero, entry 1 would land at offset 64, on top of the names.
    file.SetHeader(header);

    Elf64_Shdr namesSection{};
    namesSection.sh_name = 1;
    namesSection.sh_type = SHT_STRTAB;
    namesSection.sh_offset = file.NamesOffset;
    namesSection.sh_size = names.size();
    file.SetSection(1, namesSection);
    Elf64_Shdr blockSection{};
    blockSection.sh_name = 11;
    blockSection.sh_type = SHT_PROGBITS;
    blockSection.sh_offset = file.BlockOffset;
    blockSection.sh_size = block.size();
    file.SetSection(2, blockSection);
    return file;
}

class ElfFixture : public testing::Test {
protected:
    // The counter gives each file of a test its own name. EXPECT is used because ASSERT can't be
    // used in a function that returns a value. The QFile is destroyed on return, so the data is
    // flushed and closed before the caller opens the path.
    QString Write(const QByteArray& bytes) {
        const QString path = FDir.filePath(QString("file%1").arg(FCount++));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

private:
    // Removes the directory and the files in it when the fixture is destroyed, after each test.
    QTemporaryDir FDir;
    int FCount = 0;
};

class VersionBlockTest : public ElfFixture {};

TEST_F(VersionBlockTest, ReadsFieldsAndFixedVersion) {
    const QString path = Write(MakeElf(Block({{"FixedFileVersion", "1.2.3.4"},
                                              {"CompanyName", "Acme"},
                                              {"FileDescription", "Fotos \xC3\xBC"}}))
                                   .Bytes);
    const TEXEVersionData data = GetEXEVersionData(path);
    EXPECT_EQ(data.CompanyName, "Acme");
    // The block holds the two UTF-8 bytes C3 BC, which must come back as one character.
    EXPECT_EQ(data.FileDescription, QString::fromUtf8("Fotos ü"));
    // A key that is not in the block gives an empty string and does not spoil the other fields.
    EXPECT_TRUE(data.ProductName.isEmpty());
    TVersionNumber version = Untouched;
    GetFileVersionNumber(path, version);
    EXPECT_EQ(version, Version(1, 2, 3, 4));
}

TEST_F(VersionBlockTest, FindsTheSectionCountInTheFirstEntry) {
    TElfFile file = MakeElf(Block({{"CompanyName", "Acme"}}));
    Elf64_Ehdr header = file.Header();
    // ELF's rule for very many sections: e_shnum is 0 and the real count stands in sh_size of
    // entry 0. The same three sections must still be found that way.
    header.e_shnum = 0;
    file.SetHeader(header);
    Elf64_Shdr first{};
    first.sh_size = 3;
    file.SetSection(0, first);
    EXPECT_EQ(GetEXEVersionData(Write(file.Bytes)).CompanyName, "Acme");
}

struct TFixedVersionCase {
    const char* Name;
    QByteArray Text;
    TVersionNumber Expected;
};

void PrintTo(const TFixedVersionCase& c, std::ostream* out) {
    *out << c.Name;
}

// ElfFixture is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class FixedVersionTest : public ElfFixture, public testing::WithParamInterface<TFixedVersionCase> {};

TEST_P(FixedVersionTest, IsTakenAsWordsCutToTheFields) {
    const QString path = Write(MakeElf(Block({{"FixedFileVersion", GetParam().Text}})).Bytes);
    TVersionNumber version = Untouched;
    GetFileVersionNumber(path, version);
    EXPECT_EQ(version, GetParam().Expected);
}

// Fewer than four parts are filled with zeros here, unlike in StringToVersionNumber. Each number
// is cut to its field: 263 becomes 7, and 65541 - 65536 = 5 because the build is first cut to 16
// bits. A part that isn't a number, a fifth part or an empty text rejects the whole field, so the
// output stays untouched.
INSTANTIATE_TEST_SUITE_P(
    Texts, FixedVersionTest,
    testing::Values(TFixedVersionCase{"Four", "1.2.3.4", Version(1, 2, 3, 4)},
                    TFixedVersionCase{"MissingAreZero", "1.2", Version(1, 2, 0, 0)},
                    TFixedVersionCase{"CutToWidths", "263.2.3.65541", Version(7, 2, 3, 5)},
                    TFixedVersionCase{"NotANumber", "1.x.3.4", Untouched},
                    TFixedVersionCase{"TooManyParts", "1.2.3.4.5", Untouched},
                    TFixedVersionCase{"Empty", "", Untouched}),
    [](const testing::TestParamInfo<TFixedVersionCase>& info) { return info.param.Name; });

struct TDamageCase {
    const char* Name;
    // A function and not the bytes themselves, so an image is built only when its test runs.
    std::function<QByteArray()> Make;
};

void PrintTo(const TDamageCase& c, std::ostream* out) {
    *out << c.Name;
}

// Each gives a file that must read as "no version information".
TElfFile Valid() {
    // Holds both a fixed version and a company name, so damage that goes unnoticed shows up in
    // both checks of DamagedFileTest.
    return MakeElf(Block({{"FixedFileVersion", "1.2.3.4"}, {"CompanyName", "Acme"}}));
}

QByteArray WithHeader(const std::function<void(Elf64_Ehdr&)>& change) {
    TElfFile file = Valid();
    Elf64_Ehdr header = file.Header();
    change(header);
    file.SetHeader(header);
    return file.Bytes;
}

// Index 1 is the section of names and 2 the version block, in the order MakeElf writes them.
QByteArray WithSection(int index, const std::function<void(Elf64_Shdr&)>& change) {
    TElfFile file = Valid();
    Elf64_Shdr section = file.Section(index);
    change(section);
    file.SetSection(index, section);
    return file.Bytes;
}

// Puts a raw block into an otherwise valid file. The lengths passed in matter: 26 bytes form a
// complete block with a wrong magic, 24 end before the value's closing zero, and 20 end right
// after the key.
QByteArray WithBlock(const QByteArray& block) {
    return MakeElf(block).Bytes;
}

class DamagedFileTest : public ElfFixture, public testing::WithParamInterface<TDamageCase> {};

// Damage must not raise an Exception, since one thrown here would fail the test.
TEST_P(DamagedFileTest, GivesNoVersionInformation) {
    const QString path = Write(GetParam().Make());
    const TEXEVersionData data = GetEXEVersionData(path);
    EXPECT_TRUE(data.CompanyName.isEmpty());
    TVersionNumber version = Untouched;
    GetFileVersionNumber(path, version);
    EXPECT_EQ(version, Untouched);
}

// Several cases aim at unsigned overflow. With e_shoff at 2^64 - 17, adding a table of 192 bytes
// wraps to 175, and a block at 92 with size 2^64 - 1 seems to end at 91; both results lie inside
// the file. Cutting at e_shoff + 70 leaves entry 0 and six bytes of entry 1.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedFileTest,
    testing::Values(
        TDamageCase{"Empty", [] { return QByteArray(); }},
        TDamageCase{"NotElf", [] { return QByteArray(4096, 'x'); }},
        TDamageCase{"TruncatedHeader", [] { return Valid().Bytes.left(40); }},
        TDamageCase{"TruncatedSectionTable",
                    [] { return Valid().Bytes.left(Valid().Header().e_shoff + 70); }},
        TDamageCase{"ThirtyTwoBit",
                    [] { return WithHeader([](Elf64_Ehdr& h) { h.e_ident[EI_CLASS] = ELFCLASS32; }); }},
        TDamageCase{"BigEndian",
                    [] { return WithHeader([](Elf64_Ehdr& h) { h.e_ident[EI_DATA] = ELFDATA2MSB; }); }},
        TDamageCase{"TableOffsetPastEnd",
                    [] { return WithHeader([](Elf64_Ehdr& h) { h.e_shoff = 1ull << 40; }); }},
        TDamageCase{"TableOffsetWraps",
                    [] { return WithHeader([](Elf64_Ehdr& h) { h.e_shoff = ~0ull - 16; }); }},
        TDamageCase{"ShortEntries", [] { return WithHeader([](Elf64_Ehdr& h) { h.e_shentsize = 16; }); }},
        TDamageCase{"NamesIndexPastCount",
                    [] { return WithHeader([](Elf64_Ehdr& h) { h.e_shstrndx = 7; }); }},
        TDamageCase{"HugeCountInFirstEntry",
                    [] {
                        TElfFile file = Valid();
                        Elf64_Ehdr header = file.Header();
                        header.e_shnum = 0;
                        file.SetHeader(header);
                        Elf64_Shdr first{};
                        // The count now comes from entry 0, so 2^40 entries must be rejected
                        // because they can't fit in the file.
                        first.sh_size = 1ull << 40;
                        file.SetSection(0, first);
                        return file.Bytes;
                    }},
        TDamageCase{"NameOffsetPastNames",
                    [] { return WithSection(2, [](Elf64_Shdr& s) { s.sh_name = 1000; }); }},
        TDamageCase{"NamesPastEnd",
                    [] { return WithSection(1, [](Elf64_Shdr& s) { s.sh_offset = 1ull << 32; }); }},
        TDamageCase{"BlockPastEnd",
                    [] { return WithSection(2, [](Elf64_Shdr& s) { s.sh_offset = 1ull << 32; }); }},
        TDamageCase{"BlockSizeWraps",
                    [] { return WithSection(2, [](Elf64_Shdr& s) { s.sh_size = ~0ull; }); }},
        TDamageCase{"BlockWithoutData",
                    [] { return WithSection(2, [](Elf64_Shdr& s) { s.sh_type = SHT_NOBITS; }); }},
        TDamageCase{"OtherSectionName",
                    [] {
                        TElfFile file = Valid();
                        // The name starts at 11 and has 16 characters, so 26 is its last one. A
                        // comparison that stopped early would still accept this section.
                        file.Bytes[file.NamesOffset + 26] = 'X';
                        return file.Bytes;
                    }},
        TDamageCase{"WrongMagic", [] { return WithBlock(QByteArray("LUMVER2\0CompanyName\0Acme\0\0", 26)); }},
        TDamageCase{"UnterminatedBlock",
                    [] { return WithBlock(QByteArray("LUMVER1\0CompanyName\0Acme", 24)); }},
        TDamageCase{"ValueMissing", [] { return WithBlock(QByteArray("LUMVER1\0CompanyName\0", 20)); }}),
    [](const testing::TestParamInfo<TDamageCase>& info) { return info.param.Name; });

} // namespace
