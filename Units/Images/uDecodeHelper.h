#pragma once
// Contained decoding: the picture classes that read through FreeImage (TIFF, Photoshop, Paintbrush,
// portable pixmaps, SGI, Truevision, Photo-CD, Dr. Halo and the further FreeImage formats) decode in
// our helper program "lumoria-decode", never in the program. The program hands a helper the bytes, the
// helper decodes them with the same class and returns the pixels (and what the class reports) through
// shared memory, under an address-space limit, a processor-time limit, a wall-clock limit and the pixel
// budget. A helper that crashes, aborts or overruns costs that one file a clean "could not load",
// logged once. A few warm helpers serve all threads, so a folder of such files starts no process a file.

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// Whether the classes decode right here: true in the helper itself (and in benchmarks that compare),
// false in the program. Any thread.
bool DecodesInThisProcess();
void SetDecodesInThisProcess(bool value);

// A file for a class to decode. ClassName is the picture class ("TPSDGraphic"); FileName only gives a
// class without signature the extension; Page is for TIFF.
// The file a stream reads (a QFile), else empty: what a request names.
QString DecodeSourceName(const QIODevice& stream);

struct TDecodeRequest {
    QString ClassName;
    QString FileName; // the file the bytes come from, for the log; empty for a picture in memory
    int Page = -1;
    QByteArray Bytes;
};

// What the class made of it: the pixels (24 or 32 bits), the TIFF page numbers, or why it failed.
struct TDecodeReply {
    bool Loaded = false;
    // The helper itself failed (crash, limit, time); Error says how and is logged already.
    bool HelperFailed = false;
    // The caller stopped waiting (TDecodeCancelScope); the helper was ended, nothing is logged.
    bool Cancelled = false;
    QString Error;
    QImage Picture;
    int Page = 0;
    int PageCount = 1;
};

// Requests that exist for tests only: the helper aborts, computes without end, or allocates without
// end, as a damaged file could make a decoder do.
inline const QString DecodeTestAbort = QStringLiteral("test:abort");
inline const QString DecodeTestLoop = QStringLiteral("test:loop");
inline const QString DecodeTestAllocate = QStringLiteral("test:allocate");

// Seconds a helper may spend on one file before it is ended and the file fails to load.
inline constexpr int DefaultDecodeSeconds = 10;

struct TDecodeLimits {
    int ProcessorSeconds = DefaultDecodeSeconds; // each file
    int WallSeconds = DefaultDecodeSeconds;      // each file, from hand-over to reply
    // Address space of a helper beyond what the pixel budget needs.
    quint64 BaseAddressSpace = quint64(1) << 30;
};

class TDecodePool {
public:
    static TDecodePool& Instance();
    ~TDecodePool();

    // The helper program; by default "lumoria-decode" next to the running program.
    void SetHelperPath(const QString& path);
    QString HelperPath() const;
    void SetLimits(const TDecodeLimits& limits);
    TDecodeLimits Limits() const;

    // Decodes in a helper. Blocks for the decode; any thread, up to the pool's size at a time.
    TDecodeReply Decode(const TDecodeRequest& request);
    // Ends every helper and lets the next Decode start new ones (at exit, after a test). Blocks.
    void Shutdown();
    // Process ids of the helpers now running, for tests that look after them.
    std::vector<qint64> HelperIds() const;

private:
    TDecodePool();
    struct TState;
    std::unique_ptr<TState> F;
};

// While one lives, the decodes its thread hands to a helper stop as soon as `cancelled` says so: the
// helper is ended (the next file gets a fresh one) and the decode fails at once, so a slow file the
// user has left holds neither the thread nor one of the few helpers. Asked every few milliseconds
// from the waiting thread. Scopes nest; the innermost counts.
class TDecodeCancelScope {
public:
    explicit TDecodeCancelScope(std::function<bool()> cancelled);
    ~TDecodeCancelScope();
    TDecodeCancelScope(const TDecodeCancelScope&) = delete;
    TDecodeCancelScope& operator=(const TDecodeCancelScope&) = delete;

private:
    std::function<bool()> FOuter;
};

// The request decoded in this process with its class; what the helper runs for every file.
TDecodeReply DecodeHere(const TDecodeRequest& request);

// The helper program's main loop: serves requests from the parent until it goes. The exit code.
int RunDecodeHelper(const QStringList& arguments);

// The decoding limits from the user's settings, section "Options": the pixel budget ("PixelBudgetMegapixels",
// 150 by default) for every decoder of this process and its helpers, and the seconds a helper may take
// for one file ("DecodeSeconds", DefaultDecodeSeconds by default) of processor and of wall-clock time.
// Start-up calls it once.
void LoadDecodeLimitSettings();
