#pragma once
// The base of every cipher class: a work area holding the key schedule and the chaining unit, the
// states of a message, the nine chaining modes and the coding of a range of a stream. One object serves
// one thread at a time; each coding operation makes its own.

#include "DECUtil.h"

#include <QIODevice>
#include <memory>

struct TCipherSizes {
    int KeySize = 0;                // largest key, in bytes
    int BlockSize = 0;              // the algorithm's own unit; 1 for byte stream ciphers
    int BufferSize = 0;             // the unit the modes chain over
    int StateSize = 0;              // key schedule and running state
    bool KeepsInitialState = false; // Done and Init restore the state after key set-up
};

// cmCTSx is the mode stored files depend on; its tail is coded byte by byte in cmCFS8.
enum class TCipherMode : quint8 { cmCTSx, cmCBCx, cmCFB8, cmCFBx, cmOFB8, cmOFBx, cmCFS8, cmCFSx, cmECBx };
QString CipherModeName(TCipherMode mode);

// Told before each chunk of a stream and once at the end (also after an error).
class IDECProgress {
public:
    virtual ~IDECProgress() = default;
    virtual void Process(qint64 min, qint64 max, qint64 position) = 0;
};

class TDECCipher;
class TDECCipherClassInfo;
using TDECCipherClass = const TDECCipherClassInfo*;

class TDECCipherClassInfo : public TDECClassInfo {
public:
    using TFactory = std::unique_ptr<TDECCipher> (*)();
    // A null parent makes a family root, below TDECObject; a null factory an abstract class.
    TDECCipherClassInfo(const char* name, TDECCipherClass parent, const TCipherSizes& sizes,
                        TFactory factory);

    const TCipherSizes& Context() const { return FSizes; }
    // A new object in state New and mode cmCTSx; raises for an abstract class.
    std::unique_ptr<TDECCipher> Create() const;

private:
    TCipherSizes FSizes;
    TFactory FFactory;
};

class TDECCipher : public TDECObject {
public:
    enum class TState : quint8 { New, Initialized, Encoding, Decoding, Padded, Done };

    static TDECCipherClass Class();
    ~TDECCipher() override;

    TDECCipherClass CipherClass() const { return static_cast<TDECCipherClass>(ClassType()); }
    const TCipherSizes& Context() const { return CipherClass()->Context(); }
    TState State() const { return FState; }
    TCipherMode Mode() const { return FMode; }
    // Changing the mode in the middle of a message finishes it first (Done).
    void SetMode(TCipherMode mode);

    // Sets the key and the vector; an empty vector becomes the encoding of BufferSize filler bytes.
    // Raises for a key longer than KeySize or a vector longer than BufferSize, leaving state New.
    void Init(const void* key, qsizetype keySize, const void* vector, qsizetype vectorSize, quint8 filler);
    void Init(const QByteArray& key, const QByteArray& vector = {}, quint8 filler = 0xFF);
    // Ends the message: the next one starts from the same key and vector. Before the first Init there is
    // no key to start from, and the state stays New.
    void Done();
    // Wipes the key and the unit; state New.
    virtual void Protect();

    // `size` bytes; source and dest may be the same memory. Raises in a state that does not allow it.
    void Encode(const void* source, void* dest, qsizetype size);
    void Decode(const void* source, void* dest, qsizetype size);
    // Codes `size` bytes from the source's position (size < 0: to its end) to the dest's position,
    // blocking on both devices. A short read or write raises EStreamError; the chunk buffer is wiped.
    void EncodeStream(QIODevice& source, QIODevice& dest, qint64 size, IDECProgress* progress = nullptr);
    void DecodeStream(QIODevice& source, QIODevice& dest, qint64 size, IDECProgress* progress = nullptr);

protected:
    explicit TDECCipher(TDECCipherClass classType);

    // Builds the key schedule; the key is never longer than KeySize.
    virtual void InitKey(const void* key, int size) = 0;
    // Code `size` bytes (BufferSize, or any size for BlockSize 1); source and dest may be the same.
    virtual void EncodeBlock(const void* source, void* dest, int size) = 0;
    virtual void DecodeBlock(const void* source, void* dest, int size) = 0;
    // The class's own StateSize bytes of the work area.
    uchar* StateArea() const { return FStateArea; }
    // Ends a message under way (Done), so that a changed setting starts its next bytes afresh.
    void FinishMessage();
    // For a class that chains faster than block by block: codes the whole units at the start of a
    // cmCTSx or cmCBCx message, updating the feedback unit, and returns the bytes done. 0 (the default)
    // leaves them to the modes.
    virtual qsizetype EncodeChainedUnits(TCipherMode mode, const uchar* source, uchar* dest, qsizetype size,
                                         uchar* feedback);
    virtual qsizetype DecodeChainedUnits(TCipherMode mode, const uchar* source, uchar* dest, qsizetype size,
                                         uchar* feedback);

private:
    friend struct TDECCipherModes;
    void CodeStream(QIODevice& source, QIODevice& dest, qint64 size, IDECProgress* progress, bool encode);

    TState FState = TState::New;
    TCipherMode FMode = TCipherMode::cmCTSx;
    std::unique_ptr<uchar[]> FWorkArea;
    int FWorkAreaSize = 0;
    int FBufferSize = 0;
    int FBufferPosition = 0; // bytes of the current key stream unit used (cmCFBx, cmOFBx, cmCFSx)
    uchar* FVector = nullptr;
    uchar* FFeedback = nullptr;
    uchar* FScratch = nullptr;
    uchar* FStateArea = nullptr;
    uchar* FSavedStateArea = nullptr; // null unless the class keeps its initial state
};

// Bytes coded per read of EncodeStream/DecodeStream, rounded up to the cipher's BlockSize; 8192 by
// default and for any value <= 0. Safe from any thread.
int CipherStreamChunkSize();
void SetCipherStreamChunkSize(int size);

// The registered cipher class with that identity; raises "Class %s is not registered".
TDECCipherClass CipherClassOfIdentity(quint32 identity);
inline TDECCipherClass CipherByIdentity(quint32 identity) {
    return CipherClassOfIdentity(identity);
}
// `cipherClass`, or the default for nullptr; raises "No default cipher has been registered".
TDECCipherClass CipherClassOrDefault(TDECCipherClass cipherClass);
// Registers the class (when given) and makes it the default; nullptr clears it. Any thread.
void ChangeDefaultCipher(TDECCipherClass cipherClass);
