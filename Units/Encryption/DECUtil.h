#pragma once
// The ground of the cipher library: algorithm classes named in stored data by a 32-bit identity, the
// process-wide class list, the library's exception, the helpers that wipe key material, and the
// library's random entry point.

#include "uExceptions.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <functional>

class TDECClassInfo;
// A class reference: the address of the class's one static descriptor.
using TDECClass = const TDECClassInfo*;

// The descriptor of an algorithm class. Families (ciphers, hashes, formats) derive their own with the
// class operations and the factory; a family's descriptors only take parents of the same family.
class TDECClassInfo {
public:
    explicit TDECClassInfo(const char* name) : TDECClassInfo(name, nullptr) {}
    TDECClassInfo(const TDECClassInfo&) = delete;
    TDECClassInfo& operator=(const TDECClassInfo&) = delete;

    QString Name() const { return QString::fromLatin1(FName); }
    TDECClass Parent() const { return FParent; }
    // True for the class itself and for every class below it.
    bool InheritsFrom(TDECClass ancestor) const;
    // Names the class in stored files; see IdentityOfClassName.
    quint32 Identity() const { return IdentityOfClassName(Name()); }
    // Appends the class to the class list unless it is there already. Safe from any thread.
    void Register() const;

    // CRC-32, from the register start 0xDA7BB7AD, of the name in upper case, padded in front with "Z" to
    // 256 characters, as UTF-16LE.
    static quint32 IdentityOfClassName(const QString& name);

protected:
    TDECClassInfo(const char* name, TDECClass parent) : FName(name), FParent(parent) {}

private:
    const char* FName;
    TDECClass FParent;
};

// Base of every algorithm object. Objects hold key material: they are never copied, and their memory
// is zeroed before it goes back to the heap.
class TDECObject {
public:
    static TDECClass Class();

    TDECObject(const TDECObject&) = delete;
    TDECObject& operator=(const TDECObject&) = delete;
    virtual ~TDECObject() = default;
    TDECClass ClassType() const { return FClass; }

    static void* operator new(std::size_t size);
    static void operator delete(void* memory, std::size_t size) noexcept;

protected:
    explicit TDECObject(TDECClass classType) : FClass(classType) {}

private:
    TDECClass FClass;
};

// Every error the library finds itself.
class EDECException : public Exception {
public:
    using Exception::Exception;
};
// Raises "Abstract Error": an abstract class was asked for an object or an operation.
[[noreturn]] void RaiseAbstractError();

// The first registered class, in registration order, that descends from `include` (when given), does
// not descend from `exclude` (when given) and for which `accept` returns true; nullptr when none does.
// The callback runs outside the list's lock and may register classes.
TDECClass EnumRegisteredClasses(const std::function<bool(TDECClass)>& accept, TDECClass include = nullptr,
                                TDECClass exclude = nullptr);
// The first registered class descending from `base` with that identity; raises "Class %s is not
// registered" when there is none.
TDECClass LookupClassByIdentity(quint32 identity, TDECClass base);

// Fills the bytes with 0x55, 0xAA, 0xFF and finally 0x00.
void WipeBuffer(void* buffer, qsizetype size) noexcept;
// Detaches the bytes from any other holder, wipes them and leaves the array empty.
void WipeByteString(QByteArray& bytes);
// dest[i] = a[i] ^ b[i]; dest may be a or b.
void XorBytes(const void* a, const void* b, qsizetype size, void* dest) noexcept;
constexpr quint32 SwapBytes32(quint32 value) {
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}
// SwapBytes32 on `count` words, last to first, so source and dest may be the same.
void SwapBytes32Buffer(const void* source, void* dest, qsizetype count) noexcept;
// The 32 bits in reverse order, shifted right by 32 - bits (bits 1..32; other values give 0).
quint32 ReverseBits32(quint32 value, int bits) noexcept;

// The library's random bytes come from the installed source. Until one is installed they come from the
// system's source all the same, so no draw before InitCiphers is ever predictable.
using TRandomFillProc = void (*)(void* buffer, qsizetype size);
// Installs `source` (nullptr: back to the system's); returns the one installed before. Any thread.
TRandomFillProc SetRandomSource(TRandomFillProc source);
// Fills `size` bytes from the installed source; raises what the source raises.
void FillRandomBuffer(void* buffer, qsizetype size);
// Fills `size` bytes from the kernel (getrandom); raises EDECException, after logging, when it refuses.
// Never falls back to anything weaker. Any thread.
void FillSystemRandom(void* buffer, qsizetype size);
