/*
 * Keeps two pieces of process-wide state, the list of registered algorithm classes and the pointer
 * to the installed random source, next to the byte routines the ciphers build on. Descriptors
 * enter the list through Register; EnumRegisteredClasses walks a copy of it, and
 * LookupClassByIdentity is that walk with a test on the identity. Random requests pass through
 * FillRandomBuffer to the installed source or, with none installed, to the kernel's. The list has
 * its own mutex and the pointer is atomic, so callers need no lock for either.
 */
#include "DECUtil.h"

#include "uCRC32.h"
#include "uLogger.h"
#include "uRandomSource.h"
#include "uSecureMemory.h"

#include <QtEndian>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr auto ClassNotRegisteredText = "Class %1 is not registered";
constexpr auto SystemRandomFailedText = "The system's random source failed: %1";
// The text the original platform gives a call of an abstract operation.
constexpr auto AbstractErrorText = "Abstract Error";

// The library's fixed identity base; identities start their register at its inverse.
constexpr quint32 IdentityBase = 0x25844852;
constexpr int IdentityNameLength = 256;

// Registration order is kept; nothing leaves the list while the program runs.
class TClassList {
public:
    void Add(TDECClass cls) {
        const std::lock_guard lock(FLock);
        for (const TDECClass registered : FClasses)
            if (registered == cls)
                return;
        FClasses.push_back(cls);
    }
    // Hands out a copy so that callers run their own code without the lock: a callback that
    // registered a class under it would lock this non-recursive mutex twice. A class added
    // meanwhile is missing from the copy.
    std::vector<TDECClass> Snapshot() const {
        const std::lock_guard lock(FLock);
        return FClasses;
    }

private:
    mutable std::mutex FLock;
    std::vector<TDECClass> FClasses;
};

// Built on first use, so a class can register from a static initialiser of another unit, whatever
// order the units start in.
TClassList& ClassList() {
    static TClassList list;
    return list;
}

std::atomic<TRandomFillProc> InstalledRandomSource{nullptr};

using TVector16 = uchar __attribute__((vector_size(16)));
using TVector8 = uchar __attribute__((vector_size(8)));

// Both operands are loaded before anything is stored, which is what lets dest be a or b.
template <class TVector> void XorUnit(const uchar* a, const uchar* b, uchar* dest) {
    TVector x, y;
    std::memcpy(&x, a, sizeof(TVector));
    std::memcpy(&y, b, sizeof(TVector));
    x ^= y;
    std::memcpy(dest, &x, sizeof(TVector));
}

} // namespace

bool TDECClassInfo::InheritsFrom(TDECClass ancestor) const {
    // A class has one descriptor, so comparing addresses is enough. A null ancestor matches
    // nothing and gives false.
    for (TDECClass cls = this; cls != nullptr; cls = cls->FParent)
        if (cls == ancestor)
            return true;
    return false;
}

void TDECClassInfo::Register() const {
    ClassList().Add(this);
}

quint32 TDECClassInfo::IdentityOfClassName(const QString& name) {
    QString text = name.toUpper();
    // A 10-character name such as TDECObject gets 246 Zs in front, which makes 512 bytes; a name
    // of 256 characters or more goes in whole.
    if (text.size() < IdentityNameLength)
        text.prepend(QString(IdentityNameLength - text.size(), u'Z'));
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(text.utf16(), text.size(), bytes.data());
    quint32 crc = 0;
    CalcBufferCRC32(bytes.constData(), bytes.size(), crc, ~IdentityBase);
    return crc;
}

TDECClass TDECObject::Class() {
    static const TDECClassInfo info("TDECObject");
    return &info;
}

void* TDECObject::operator new(std::size_t size) {
    return ::operator new(size);
}

void TDECObject::operator delete(void* memory, std::size_t size) noexcept {
    // The virtual destructor makes a delete through a base pointer pass the size of the real
    // object, so fields of derived classes are zeroed too.
    SecureZeroMemory(memory, size);
    ::operator delete(memory, size);
}

void RaiseAbstractError() {
    throw EDECException(QString::fromLatin1(AbstractErrorText));
}

TDECClass EnumRegisteredClasses(const std::function<bool(TDECClass)>& accept, TDECClass include,
                                TDECClass exclude) {
    // Calling an empty std::function would throw std::bad_function_call.
    if (!accept)
        return nullptr;
    for (const TDECClass cls : ClassList().Snapshot()) {
        if (include != nullptr && !cls->InheritsFrom(include))
            continue;
        if (exclude != nullptr && cls->InheritsFrom(exclude))
            continue;
        if (accept(cls))
            return cls;
    }
    return nullptr;
}

TDECClass LookupClassByIdentity(quint32 identity, TDECClass base) {
    const TDECClass found =
        EnumRegisteredClasses([identity](TDECClass cls) { return cls->Identity() == identity; }, base);
    if (found == nullptr)
        throw EDECException(QString::fromLatin1(ClassNotRegisteredText)
                                .arg(QString::number(identity, 16).rightJustified(8, u'0').toUpper()));
    return found;
}

void WipeBuffer(void* buffer, qsizetype size) noexcept {
    // Stops a negative size before the cast below turns it into a huge count.
    if (buffer == nullptr || size <= 0)
        return;
    const auto length = static_cast<std::size_t>(size);
    SecureFillMemory(buffer, length, 0x55);
    SecureFillMemory(buffer, length, 0xAA);
    SecureFillMemory(buffer, length, 0xFF);
    SecureZeroMemory(buffer, length);
}

void WipeByteString(QByteArray& bytes) {
    // A shared copy belongs to someone else too: wipe only our own bytes.
    bytes.detach();
    WipeBuffer(bytes.data(), bytes.size());
    bytes.clear();
}

void XorBytes(const void* a, const void* b, qsizetype size, void* dest) noexcept {
    const auto* left = static_cast<const uchar*>(a);
    const auto* right = static_cast<const uchar*>(b);
    auto* out = static_cast<uchar*>(dest);
    // Units of 16 and 8 bytes move whole: a unit stored in one piece and loaded in others would stall the
    // next block of a chain on its way through memory. Copies make no alignment assumption.
    if (size == 16)
        return XorUnit<TVector16>(left, right, out);
    // 20 bytes go as two units of 8 and then four single bytes.
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8)
        XorUnit<TVector8>(left + i, right + i, out + i);
    for (; i < size; ++i)
        out[i] = left[i] ^ right[i];
}

void SwapBytes32Buffer(const void* source, void* dest, qsizetype count) noexcept {
    const auto* from = static_cast<const uchar*>(source);
    auto* to = static_cast<uchar*>(dest);
    for (qsizetype i = count - 1; i >= 0; --i) {
        quint32 word;
        std::memcpy(&word, from + i * 4, 4);
        word = SwapBytes32(word);
        std::memcpy(to + i * 4, &word, 4);
    }
}

quint32 ReverseBits32(quint32 value, int bits) noexcept {
    // Keeps the final shift within 0 to 31; shifting a 32-bit value by 32 is undefined.
    if (bits < 1 || bits > 32)
        return 0;
    quint32 reversed = 0;
    for (int i = 0; i < 32; ++i) {
        reversed = (reversed << 1) | (value & 1u);
        value >>= 1;
    }
    // With value 6 (binary 110) and bits 3, the loop leaves 0x60000000, and the shift by 29 gives
    // 3 (binary 011).
    return reversed >> (32 - bits);
}

TRandomFillProc SetRandomSource(TRandomFillProc source) {
    return InstalledRandomSource.exchange(source);
}

void FillSystemRandom(void* buffer, qsizetype size) {
    QString error;
    if (!ReadSystemRandom(buffer, static_cast<std::size_t>(size), &error)) {
        const QString text = QString::fromLatin1(SystemRandomFailedText).arg(error);
        EventLog(text);
        throw EDECException(text);
    }
}

void FillRandomBuffer(void* buffer, qsizetype size) {
    if (buffer == nullptr || size <= 0)
        return;
    // Loaded once, so the test and the call see the same pointer even if another thread installs a
    // source in between.
    const TRandomFillProc source = InstalledRandomSource.load();
    (source != nullptr ? source : FillSystemRandom)(buffer, size);
}
