/*
 * Runs the life of a cipher message: one work area holds the vector, the feedback unit, a scratch
 * unit and the derived class's key state, and a state field decides which calls are allowed. Init
 * wipes the object, lets the derived class build its schedule and sets the vector, after which
 * Encode or Decode check the state and hand the bytes to TDECCipherModes. Done rewinds to the
 * saved vector, while Protect forgets the key, so a new Init must follow it. The stream calls feed
 * the same Encode and Decode chunk by chunk. The chunk size and the default class are process-wide
 * atomics.
 */
#include "DECCipher.h"

#include "DECCipherModes.h"
#include "uCachedFileStream.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

constexpr auto AlreadyPaddedText = "Cipher has already been padded, cannot process message";
constexpr auto InvalidStateText = "Cipher is not in valid state for this action";
constexpr auto KeyTooLargeText = "Keymaterial is too large for use (Security Issue)";
constexpr auto VectorTooLargeText = "Initvector is too large for use (Security Issue)";
constexpr auto NoDefaultCipherText = "No default cipher has been registered";
// The texts the original platform's streams raise.
constexpr auto StreamReadErrorText = "Stream read error";
constexpr auto StreamWriteErrorText = "Stream write error";

constexpr int DefaultStreamChunkSize = 8192;

std::atomic<int> StreamChunkSize{DefaultStreamChunkSize};
// The chooser changes it on the GUI thread while workers encrypt.
std::atomic<TDECCipherClass> DefaultCipher{nullptr};

using TState = TDECCipher::TState;

// QIODevice::read may deliver fewer bytes than asked for, so the loop goes on until the count is
// met. Zero bytes count as failure just like a negative result, otherwise the loop could spin
// forever at the end of the source.
void ReadExactly(QIODevice& source, char* buffer, qint64 count) {
    while (count > 0) {
        const qint64 read = source.read(buffer, count);
        if (read <= 0)
            throw EStreamError(QString::fromLatin1(StreamReadErrorText), CachedStreamEndOfFile);
        buffer += read;
        count -= read;
    }
}

void WriteExactly(QIODevice& dest, const char* buffer, qint64 count) {
    while (count > 0) {
        const qint64 written = dest.write(buffer, count);
        if (written <= 0)
            throw EStreamError(QString::fromLatin1(StreamWriteErrorText), 0);
        buffer += written;
        count -= written;
    }
}

} // namespace

QString CipherModeName(TCipherMode mode) {
    // Indexed by the enum's numeric value, so the order here must match TCipherMode exactly.
    static const char* const names[] = {"cmCTSx", "cmCBCx", "cmCFB8", "cmCFBx", "cmOFB8",
                                        "cmOFBx", "cmCFS8", "cmCFSx", "cmECBx"};
    return QString::fromLatin1(names[static_cast<int>(mode)]);
}

TDECCipherClassInfo::TDECCipherClassInfo(const char* name, TDECCipherClass parent, const TCipherSizes& sizes,
                                         TFactory factory)
    : TDECClassInfo(name, parent != nullptr ? static_cast<TDECClass>(parent) : TDECObject::Class()),
      FSizes(sizes), FFactory(factory) {}

std::unique_ptr<TDECCipher> TDECCipherClassInfo::Create() const {
    if (FFactory == nullptr)
        RaiseAbstractError();
    return FFactory();
}

TDECCipherClass TDECCipher::Class() {
    // A function-local static is built on first use, so derived descriptors can name it as parent
    // whatever the initialization order of the source files. The null factory makes Create raise
    // for this class.
    static const TDECCipherClassInfo info("TDECCipher", nullptr, TCipherSizes{}, nullptr);
    return &info;
}

TDECCipher::TDECCipher(TDECCipherClass classType) : TDECObject(classType) {
    const TCipherSizes& sizes = classType->Context();
    Q_ASSERT(sizes.BufferSize > 0 && sizes.BlockSize > 0 && sizes.StateSize >= 0);
    FBufferSize = sizes.BufferSize;
    // Three units (vector, feedback, scratch) come before the state, which is counted twice when a
    // copy of it is kept. With a BufferSize of 8, a StateSize of 4168 and no copy this gives 3 * 8
    // + 4168 = 4192 bytes.
    FWorkAreaSize = 3 * sizes.BufferSize + sizes.StateSize * (sizes.KeepsInitialState ? 2 : 1);
    FWorkArea = std::make_unique<uchar[]>(static_cast<std::size_t>(FWorkAreaSize));
    FVector = FWorkArea.get();
    FFeedback = FVector + FBufferSize;
    FScratch = FFeedback + FBufferSize;
    FStateArea = FScratch + FBufferSize;
    if (sizes.KeepsInitialState)
        FSavedStateArea = FStateArea + sizes.StateSize;
    // The derived part does not exist yet, so this is the base's wipe only.
    TDECCipher::Protect();
}

TDECCipher::~TDECCipher() {
    TDECCipher::Protect();
    FVector = FFeedback = FScratch = FStateArea = FSavedStateArea = nullptr;
}

void TDECCipher::Protect() {
    FState = TState::New;
    // A later Init must not go on with key stream bytes of the message before.
    FBufferPosition = 0;
    WipeBuffer(FWorkArea.get(), FWorkAreaSize);
}

void TDECCipher::SetMode(TCipherMode mode) {
    if (mode == FMode)
        return;
    // Must run before FMode changes, because the feedback and the unit position left by the old
    // mode mean nothing to the new one.
    FinishMessage();
    FMode = mode;
}

void TDECCipher::FinishMessage() {
    if (FState != TState::New && FState != TState::Initialized && FState != TState::Done)
        Done();
}

void TDECCipher::Init(const void* key, qsizetype keySize, const void* vector, qsizetype vectorSize,
                      quint8 filler) {
    Q_ASSERT(keySize >= 0 && vectorSize >= 0 && (key != nullptr || keySize == 0) &&
             (vector != nullptr || vectorSize == 0));
    // The virtual call also drops key objects held by a derived class. It comes before the length
    // checks, so a rejected key or vector leaves no earlier key usable.
    Protect();
    const TCipherSizes& sizes = Context();
    if (keySize > sizes.KeySize)
        throw EDECException(QString::fromLatin1(KeyTooLargeText));
    if (vectorSize > sizes.BufferSize)
        throw EDECException(QString::fromLatin1(VectorTooLargeText));
    try {
        InitKey(key, static_cast<int>(keySize));
        // The copy is taken before any block is coded, while the state is still exactly what key
        // set-up produced; Done and the vector step below rely on that.
        if (FSavedStateArea != nullptr)
            std::memcpy(FSavedStateArea, FStateArea, static_cast<std::size_t>(sizes.StateSize));
        // The filler also remains behind a short vector: with an 8-byte unit and a 3-byte vector,
        // bytes 3 to 7 keep the filler value.
        std::memset(FVector, filler, static_cast<std::size_t>(FBufferSize));
        if (vectorSize == 0) {
            EncodeBlock(FVector, FVector, FBufferSize);
            // Making the vector must not advance a stream cipher.
            if (FSavedStateArea != nullptr)
                std::memcpy(FStateArea, FSavedStateArea, static_cast<std::size_t>(sizes.StateSize));
        } else {
            std::memcpy(FVector, vector, static_cast<std::size_t>(vectorSize));
        }
    } catch (...) {
        // InitKey or EncodeBlock may have failed halfway, so the partial schedule and vector are
        // wiped before the error goes on.
        Protect();
        throw;
    }
    // Chaining overwrites the feedback, while FVector stays untouched so that Done can copy it
    // back.
    std::memcpy(FFeedback, FVector, static_cast<std::size_t>(FBufferSize));
    FState = TState::Initialized;
}

void TDECCipher::Init(const QByteArray& key, const QByteArray& vector, quint8 filler) {
    Init(key.constData(), key.size(), vector.constData(), vector.size(), filler);
}

void TDECCipher::Done() {
    // Without a key there is nothing to start again from; a message must begin with Init.
    if (FState == TState::Done || FState == TState::New)
        return;
    FState = TState::Done;
    FBufferPosition = 0;
    // Leaves no key stream bytes of the message behind.
    EncodeBlock(FFeedback, FScratch, FBufferSize);
    // Has to follow the EncodeBlock call, which still needs the old feedback as input. The same
    // holds for restoring the state below, since that call may advance a stream cipher.
    std::memcpy(FFeedback, FVector, static_cast<std::size_t>(FBufferSize));
    if (FSavedStateArea != nullptr)
        std::memcpy(FStateArea, FSavedStateArea, static_cast<std::size_t>(Context().StateSize));
}

void TDECCipher::Encode(const void* source, void* dest, qsizetype size) {
    Q_ASSERT(size >= 0);
    // A message under way in the other direction is refused; Done must come between decoding and
    // encoding with the same key.
    if (FState != TState::Initialized && FState != TState::Encoding && FState != TState::Done)
        throw EDECException(
            QString::fromLatin1(FState == TState::Padded ? AlreadyPaddedText : InvalidStateText));
    TDECCipherModes::Encode(*this, static_cast<const uchar*>(source), static_cast<uchar*>(dest), size);
}

void TDECCipher::Decode(const void* source, void* dest, qsizetype size) {
    Q_ASSERT(size >= 0);
    if (FState != TState::Initialized && FState != TState::Decoding && FState != TState::Done)
        throw EDECException(
            QString::fromLatin1(FState == TState::Padded ? AlreadyPaddedText : InvalidStateText));
    TDECCipherModes::Decode(*this, static_cast<const uchar*>(source), static_cast<uchar*>(dest), size);
}

qsizetype TDECCipher::EncodeChainedUnits(TCipherMode, const uchar*, uchar*, qsizetype, uchar*) {
    return 0;
}

qsizetype TDECCipher::DecodeChainedUnits(TCipherMode, const uchar*, uchar*, qsizetype, uchar*) {
    return 0;
}

void TDECCipher::EncodeStream(QIODevice& source, QIODevice& dest, qint64 size, IDECProgress* progress) {
    CodeStream(source, dest, size, progress, true);
}

void TDECCipher::DecodeStream(QIODevice& source, QIODevice& dest, qint64 size, IDECProgress* progress) {
    CodeStream(source, dest, size, progress, false);
}

void TDECCipher::CodeStream(QIODevice& source, QIODevice& dest, qint64 size, IDECProgress* progress,
                            bool encode) {
    qint64 position = source.pos();
    if (size < 0)
        size = std::max<qint64>(source.size() - position, 0);
    // Progress is given in absolute source positions. From position 100 with 20000 bytes and
    // 8192-byte chunks, the calls report 100, 8292 and 16484, then 20100 at the end.
    const qint64 min = position;
    const qint64 max = position + size;
    if (size <= 0)
        return;
    const int blockSize = Context().BlockSize;
    // Rounds up to whole blocks: 8192 with 12-byte blocks becomes 8203 / 12 * 12 = 8196.
    const qint64 chunk = (qint64(CipherStreamChunkSize()) + blockSize - 1) / blockSize * blockSize;
    // Every chunk but the last is a whole number of units, so chunks chain exactly like one call.
    QByteArray buffer(static_cast<qsizetype>(std::min(chunk, size)), Qt::Uninitialized);
    try {
        while (size > 0) {
            if (progress != nullptr)
                progress->Process(min, max, position);
            const qint64 count = std::min(chunk, size);
            ReadExactly(source, buffer.data(), count);
            // Coding happens in place, so the buffer holds plain text at some point in both
            // directions and is wiped on both ways out.
            if (encode)
                Encode(buffer.constData(), buffer.data(), count);
            else
                Decode(buffer.constData(), buffer.data(), count);
            WriteExactly(dest, buffer.constData(), count);
            size -= count;
            position += count;
        }
    } catch (...) {
        WipeByteString(buffer);
        if (progress != nullptr)
            progress->Process(min, max, max);
        // Chunks written before the error stay in dest, and the cipher is not reset here.
        throw;
    }
    WipeByteString(buffer);
    if (progress != nullptr)
        progress->Process(min, max, max);
}

int CipherStreamChunkSize() {
    int size = StreamChunkSize.load();
    if (size <= 0) {
        // Replaces the bad value only if it is still there, so a size stored by another thread in
        // the meantime survives; this call returns the default either way.
        StreamChunkSize.compare_exchange_strong(size, DefaultStreamChunkSize);
        size = DefaultStreamChunkSize;
    }
    return size;
}

void SetCipherStreamChunkSize(int size) {
    StreamChunkSize.store(size);
}

TDECCipherClass CipherClassOfIdentity(quint32 identity) {
    // Only descendants of TDECCipher pass the lookup, and only cipher descriptors have them as parents.
    return static_cast<TDECCipherClass>(LookupClassByIdentity(identity, TDECCipher::Class()));
}

TDECCipherClass CipherClassOrDefault(TDECCipherClass cipherClass) {
    if (cipherClass != nullptr)
        return cipherClass;
    // Loaded once, so the null check and the returned class agree even if another thread changes
    // the default in between.
    const TDECCipherClass current = DefaultCipher.load();
    if (current == nullptr)
        throw EDECException(QString::fromLatin1(NoDefaultCipherText));
    return current;
}

void ChangeDefaultCipher(TDECCipherClass cipherClass) {
    // Registering comes before the store, so a thread that picks up the new default finds its
    // class already registered.
    if (cipherClass != nullptr)
        cipherClass->Register();
    DefaultCipher.store(cipherClass);
}
