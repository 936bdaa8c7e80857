/*
 * Extracts the key and value texts of a named ELF section with plain positioned reads, so the
 * program is neither mapped nor run. ReadVersionResource opens the file, FindBlock goes from the
 * ELF header through the section table and the name table to the matching section, and ParseBlock
 * splits that section's bytes. Offsets and sizes found in the file are checked against its real
 * length or a cap before use. I/O errors travel as TReadError up to ReadVersionResource, while
 * malformed content comes back as an empty optional or an empty hash.
 */
#include "uVersionResource.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr char SectionName[] = ".lumoria_version";
constexpr char BlockMagic[] = "LUMVER1"; // with its terminating zero, 8 bytes
// These caps bound the memory a header can make us allocate: a sparse file can claim gigabytes
// that still fit its own length.
constexpr quint64 MaxSectionTableBytes = 16 * 1024 * 1024;
constexpr quint64 MaxNameTableBytes = 16 * 1024 * 1024;
constexpr quint64 MaxBlockBytes = 1024 * 1024;

// Carries errno from the nested reads to ReadVersionResource, so the functions in between need no
// error path of their own.
struct TReadError {
    int Code;
};

// An open file read at explicit offsets; a short read past the end is "not there", an I/O error throws.
class TFileReader {
public:
    // Takes ownership of the descriptor. Copying is deleted because two copies would close the
    // same number twice, perhaps after another thread had been given it.
    explicit TFileReader(int fd) : FFd(fd) {}
    ~TFileReader() { ::close(FFd); }
    TFileReader(const TFileReader&) = delete;
    TFileReader& operator=(const TFileReader&) = delete;

    quint64 Size() const {
        struct stat info {};
        if (::fstat(FFd, &info) != 0)
            throw TReadError{errno};
        // A directory opens for reading without complaint, so the error is raised here. Other
        // non-regular files get size 0, which FindBlock rejects as shorter than a header.
        if (S_ISDIR(info.st_mode))
            throw TReadError{EISDIR};
        // Devices and pipes hold no program.
        return S_ISREG(info.st_mode) ? quint64(info.st_size) : 0;
    }

    // Exactly `count` bytes at `offset`, or nothing when the file ends first.
    std::optional<QByteArray> Read(quint64 offset, quint64 count) const {
        QByteArray bytes(qsizetype(count), Qt::Uninitialized);
        quint64 done = 0;
        // pread may deliver less than asked, so the loop goes on from `done`. A count of 0 skips
        // it and gives an empty array, not nullopt.
        while (done < count) {
            const ssize_t got = ::pread(FFd, bytes.data() + done, count - done, off_t(offset + done));
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                throw TReadError{errno};
            }
            // End of file here, although callers checked the range against Size(), means the file
            // shrank in the meantime.
            if (got == 0)
                return std::nullopt;
            done += quint64(got);
        }
        return bytes;
    }

private:
    int FFd;
};

// Little-endian field of `size` bytes at `offset` of a header held in `bytes` (bounds checked by callers).
quint64 Field(const QByteArray& bytes, qsizetype offset, qsizetype size) {
    // Starts at the last, most significant byte: 34 12 with size 2 gives 0x12, then 0x1234.
    // Working bytewise needs no alignment and does not depend on the host's byte order.
    quint64 value = 0;
    for (qsizetype i = size - 1; i >= 0; --i)
        value = (value << 8) | quint8(bytes[offset + i]);
    return value;
}

#define ELF_FIELD(bytes, base, type, member)                                                                 \
    Field(bytes, (base) + qsizetype(offsetof(type, member)), qsizetype(sizeof(type::member)))

struct TSection {
    quint64 Name;
    quint64 Type;
    quint64 Offset;
    quint64 Size;
    quint64 Link;
};

// Subtracts instead of adding because offset + count could wrap around. In a 100-byte file, offset
// 90 with count 10 fits and with count 11 does not.
bool FitsIn(quint64 offset, quint64 count, quint64 size) {
    return offset <= size && count <= size - offset;
}

std::optional<QByteArray> ReadSectionData(const TFileReader& file, quint64 fileSize, const TSection& section,
                                          quint64 limit) {
    // A SHT_NOBITS section takes no room in the file, so its offset and size describe no readable
    // bytes.
    if (section.Type == SHT_NOBITS || section.Size > limit || !FitsIn(section.Offset, section.Size, fileSize))
        return std::nullopt;
    return file.Read(section.Offset, section.Size);
}

// The raw block of the file, or nothing when it carries none.
std::optional<QByteArray> FindBlock(const TFileReader& file) {
    const quint64 fileSize = file.Size();
    if (fileSize < sizeof(Elf64_Ehdr))
        return std::nullopt;
    const std::optional<QByteArray> header = file.Read(0, sizeof(Elf64_Ehdr));
    if (!header)
        return std::nullopt;
    const auto* ident = reinterpret_cast<const unsigned char*>(header->constData());
    // Class and byte order must be settled before any field is read: Field and the Elf64 offsets
    // hold only for this layout.
    if (std::memcmp(ident, ELFMAG, SELFMAG) != 0 || ident[EI_CLASS] != ELFCLASS64 ||
        ident[EI_DATA] != ELFDATA2LSB || ident[EI_VERSION] != EV_CURRENT)
        return std::nullopt;

    const quint64 tableOffset = ELF_FIELD(*header, 0, Elf64_Ehdr, e_shoff);
    const quint64 entrySize = ELF_FIELD(*header, 0, Elf64_Ehdr, e_shentsize);
    quint64 count = ELF_FIELD(*header, 0, Elf64_Ehdr, e_shnum);
    quint64 namesIndex = ELF_FIELD(*header, 0, Elf64_Ehdr, e_shstrndx);
    // Entries may be larger than Elf64_Shdr, since the file's own entry size is the stride.
    // Smaller ones would let readSection run past the table's end.
    if (tableOffset == 0 || entrySize < sizeof(Elf64_Shdr))
        return std::nullopt;

    // The index must lie within the table passed in, as nothing is checked here.
    auto readSection = [&](const QByteArray& table, quint64 index) {
        const qsizetype base = qsizetype(index * entrySize);
        return TSection{
            ELF_FIELD(table, base, Elf64_Shdr, sh_name), ELF_FIELD(table, base, Elf64_Shdr, sh_type),
            ELF_FIELD(table, base, Elf64_Shdr, sh_offset), ELF_FIELD(table, base, Elf64_Shdr, sh_size),
            ELF_FIELD(table, base, Elf64_Shdr, sh_link)};
    };
    // Files with very many sections keep the count and the names index in section 0.
    if (count == 0 || namesIndex == SHN_XINDEX) {
        if (!FitsIn(tableOffset, entrySize, fileSize))
            return std::nullopt;
        const std::optional<QByteArray> first = file.Read(tableOffset, entrySize);
        if (!first)
            return std::nullopt;
        const TSection zero = readSection(*first, 0);
        if (count == 0)
            count = zero.Size;
        if (namesIndex == SHN_XINDEX)
            namesIndex = zero.Link;
    }
    // Dividing the cap avoids an overflow: with 64-byte entries it allows 262144 sections, so
    // count * entrySize cannot wrap in the next test.
    if (count == 0 || count > MaxSectionTableBytes / entrySize || namesIndex >= count ||
        !FitsIn(tableOffset, count * entrySize, fileSize))
        return std::nullopt;
    const std::optional<QByteArray> table = file.Read(tableOffset, count * entrySize);
    if (!table)
        return std::nullopt;
    const std::optional<QByteArray> names =
        ReadSectionData(file, fileSize, readSection(*table, namesIndex), MaxNameTableBytes);
    if (!names)
        return std::nullopt;

    const quint64 nameLength = sizeof(SectionName); // with its terminating zero
    for (quint64 i = 0; i < count; ++i) {
        const TSection section = readSection(*table, i);
        // Comparing the terminating zero too keeps a longer name with the same beginning from
        // matching. The first match decides, even if its data cannot be read.
        if (!FitsIn(section.Name, nameLength, quint64(names->size())) ||
            std::memcmp(names->constData() + section.Name, SectionName, nameLength) != 0)
            continue;
        return ReadSectionData(file, fileSize, section, MaxBlockBytes);
    }
    return std::nullopt;
}

// Zero-terminated text at `position`, moving past it; nothing when the block ends first.
std::optional<QString> NextText(const QByteArray& block, qsizetype& position) {
    const qsizetype end = block.indexOf('\0', position);
    if (end < 0)
        return std::nullopt;
    const QString text = QString::fromUtf8(block.constData() + position, end - position);
    position = end + 1;
    return text;
}

// Pairs are read until an empty key. A block that ends earlier loses the pairs already collected
// too, so callers never see half a block. A repeated key keeps its last value, and bytes after the
// empty key are ignored.
QHash<QString, QString> ParseBlock(const QByteArray& block) {
    const qsizetype magicSize = sizeof(BlockMagic);
    if (block.size() < magicSize || std::memcmp(block.constData(), BlockMagic, magicSize) != 0)
        return {};
    QHash<QString, QString> fields;
    qsizetype position = magicSize;
    while (true) {
        const std::optional<QString> key = NextText(block, position);
        if (!key)
            return {};
        if (key->isEmpty())
            return fields;
        const std::optional<QString> value = NextText(block, position);
        if (!value)
            return {};
        fields.insert(*key, *value);
    }
}

QString ErrorText(int code) {
    return QString::fromStdString(std::generic_category().message(code));
}

} // namespace

TVersionResource ReadVersionResource(const QString& fileName) {
    TVersionResource result;
    // O_NONBLOCK keeps the open from hanging on a pipe without a writer; O_CLOEXEC keeps the
    // descriptor out of programs started meanwhile.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        result.Error = ErrorText(errno);
        return result;
    }
    const TFileReader file(fd);
    try {
        if (const std::optional<QByteArray> block = FindBlock(file))
            result.Fields = ParseBlock(*block);
    } catch (const TReadError& error) {
        result.Error = ErrorText(error.Code);
    }
    return result;
}
