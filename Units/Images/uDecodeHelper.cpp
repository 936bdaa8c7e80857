/*
 * Decodes picture files in separate helper processes, so that a decoder that crashes, hangs or
 * eats memory takes down a helper and not the program. TDecodePool::Decode takes an idle helper or
 * starts one, copies the file into shared memory, sends a request header and waits for a reply
 * header with the pixels. In the helper, RunDecodeHelper answers such requests one by one through
 * DecodeHere, which picks the picture class by name. The pool's lists of idle and busy helpers are
 * shared by all threads under one mutex. Both sides use the same Message and Parse functions, so a
 * change to a header concerns both programs.
 */
#include "uDecodeHelper.h"

#include "uExceptions.h"
#include "uFreeImageFormats.h"
#include "uFreeImageImage.h"
#include "uHelperProcess.h"
#include "uLogger.h"
#include "uPixelBudget.h"
#include "uPixelFormat.h"
#include "uSanitizer.h"
#include "uSettings.h"
#include "uSpecialFolders.h"
#include "uTiffImage.h"

#include <QBuffer>
#include <QDataStream>
#include <QFileDevice>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

const QString OptionsSection = QStringLiteral("Options");
const QString PixelBudgetValue = QStringLiteral("PixelBudgetMegapixels");
const QString DecodeSecondsValue = QStringLiteral("DecodeSeconds");
const QString HelperProgramName = QStringLiteral("lumoria-decode");
const QString AddressSpaceSwitch = QStringLiteral("--address-space");
constexpr quint32 RequestMagic = 0x4C445231; // "LDR1"
constexpr quint32 ReplyMagic = 0x4C445031;   // "LDP1"
// Bounds busy and idle helpers together; a further Decode waits until a helper is released.
constexpr int MaxHelpers = 4;
// Shared memory up to this size stays with a warm helper for the next file; more goes after use.
constexpr qsizetype KeptSharedBytes = qsizetype(64) << 20;
// A helper that was told to go gets this long to end by itself.
constexpr int FinishGraceMs = 200;

// Only stored and handed out here: TDecodePool::Decode does not look at it, so a caller has to ask
// DecodesInThisProcess itself.
std::atomic<bool> InThisProcess{false};
// How often a waiting decode asks whether it is still wanted.
constexpr int CancelPollMs = 50;
thread_local std::function<bool()> DecodeCancelled;

// ---- messages ------------------------------------------------------------------------------------------

struct TRequestHeader {
    QString ClassName;
    QString FileName;
    qint32 Page = -1;
    // Sent with each file because the helper is another process with its own copy of the budget.
    qint64 PixelBudget = DefaultPixelBudget;
    qint32 ProcessorSeconds = 1;
    qint64 ByteCount = 0;
};

struct TReplyHeader {
    bool Loaded = false;
    QString Error;
    qint32 Width = 0;
    qint32 Height = 0;
    qint32 BitsPerPixel = 0;
    qint64 BytesPerLine = 0;
    qint32 Page = 0;
    qint32 PageCount = 1;
};

// The order and types of the fields must match the Parse for the same header, as the stream
// carries no field names.
QByteArray Message(const TRequestHeader& header) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << RequestMagic << header.ClassName << header.FileName << header.Page << header.PixelBudget
        << header.ProcessorSeconds << header.ByteCount;
    return bytes;
}

bool Parse(const QByteArray& bytes, TRequestHeader& header) {
    QDataStream in(bytes);
    quint32 magic = 0;
    in >> magic >> header.ClassName >> header.FileName >> header.Page >> header.PixelBudget >>
        header.ProcessorSeconds >> header.ByteCount;
    // A message cut short leaves the stream's status other than Ok. The two headers have different
    // magic numbers, so one is not taken for the other. A negative ByteCount is refused here
    // because it is later used as a length.
    return in.status() == QDataStream::Ok && magic == RequestMagic && header.ByteCount >= 0;
}

// The cut error text takes at most 4096 * 2 = 8192 bytes of UTF-16, far below the channel's limit.
QByteArray Message(const TReplyHeader& header) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // A decoder's message could be anything; the channel takes 64 KiB.
    out << ReplyMagic << header.Loaded << header.Error.left(4096) << header.Width << header.Height
        << header.BitsPerPixel << header.BytesPerLine << header.Page << header.PageCount;
    return bytes;
}

bool Parse(const QByteArray& bytes, TReplyHeader& header) {
    QDataStream in(bytes);
    quint32 magic = 0;
    in >> magic >> header.Loaded >> header.Error >> header.Width >> header.Height >> header.BitsPerPixel >>
        header.BytesPerLine >> header.Page >> header.PageCount;
    return in.status() == QDataStream::Ok && magic == ReplyMagic;
}

// The helper is not trusted either: its pixels are taken only when the header fits the memory sent.
QImage PictureFrom(const TReplyHeader& header, std::unique_ptr<TSharedBytes> pixels) {
    if (!pixels || (header.BitsPerPixel != 24 && header.BitsPerPixel != 32) ||
        !WithinPixelBudget(header.Width, header.Height))
        return {};
    const qint64 rowBytes = qint64(header.Width) * (header.BitsPerPixel / 8);
    // Dividing the memory size by the height avoids a product that could overflow. A 24-bit
    // picture of 101 x 10 has 303 bytes a row, so BytesPerLine must be at least 304, the next
    // multiple of 4, and the memory at least 3040 bytes.
    if (header.BytesPerLine < rowBytes || header.BytesPerLine % 4 != 0 || header.BytesPerLine > INT_MAX ||
        header.BytesPerLine > pixels->Size() / header.Height)
        return {};
    // The helper writes its next picture into the same memory: the pixels are copied out, at once
    // where the rows have the same length here.
    QImage picture(header.Width, header.Height,
                   header.BitsPerPixel == 24 ? QImage::Format_BGR888 : QImage::Format_ARGB32);
    if (picture.isNull())
        return {};
    if (picture.bytesPerLine() == header.BytesPerLine) {
        std::memcpy(picture.bits(), pixels->Data(), size_t(picture.sizeInBytes()));
        return picture;
    }
    // Reached when the sender's rows are longer or shorter than Qt's here. Only the pixel bytes of
    // a row are copied and the rest is zeroed, so no uninitialised bytes stay in the picture: 303
    // pixel bytes in a 304-byte row leave 1 to clear.
    const qsizetype padding = picture.bytesPerLine() - rowBytes;
    for (int row = 0; row < header.Height; ++row) {
        uchar* line = picture.scanLine(row);
        std::memcpy(line, pixels->Data() + qsizetype(header.BytesPerLine) * row, size_t(rowBytes));
        std::memset(line + rowBytes, 0, size_t(padding));
    }
    return picture;
}

// ---- the decoding itself -----------------------------------------------------------------------------

using TGraphicClassOf = TGraphicClass (*)();
// Holds functions rather than class values, so nothing is called before the first decode. A class
// missing from this list cannot be decoded by name.
const TGraphicClassOf ContainedClasses[] = {
    &TTiffImage::GraphicClass,    &TPSDGraphic::GraphicClass, &TPPMGraphic::GraphicClass,
    &TTargaGraphic::GraphicClass, &TPCXGraphic::GraphicClass, &TSGIGraphic::GraphicClass,
    &TPCDGraphic::GraphicClass,   &TCUTGraphic::GraphicClass, &TFreeImageImage::GraphicClass,
};

// Ends only when an allocation throws std::bad_alloc. Writing to each block makes the system
// really provide its pages. Unwinding frees the blocks, and DecodeHere turns the exception into an
// error reply, so the process can go on.
void AllocateWithoutEnd() {
    constexpr size_t Block = size_t(64) << 20;
    std::vector<std::unique_ptr<char[]>> blocks;
    for (;;) {
        blocks.push_back(std::make_unique<char[]>(Block));
        std::memset(blocks.back().get(), 1, Block);
    }
}

// The volatile counter keeps the loop: a loop without side effects may be assumed to end and be
// removed. It has to be stopped from outside, by the processor time limit or by Decode's deadline.
[[noreturn]] void LoopWithoutEnd() {
    volatile quint64 counter = 0;
    for (;;)
        counter = counter + 1;
}

// The three test names come first and stand for a crash, a hang and runaway memory. Otherwise the
// class decides how the bytes are loaded: TIFF takes the page and reports the page count,
// FreeImage takes the file name, and the others get the stream alone and leave Page and PageCount
// at their defaults.
TDecodeReply DecodeWithClass(const TDecodeRequest& request) {
    TDecodeReply reply;
    if (request.ClassName == DecodeTestAbort)
        std::abort();
    if (request.ClassName == DecodeTestLoop)
        LoopWithoutEnd();
    if (request.ClassName == DecodeTestAllocate)
        AllocateWithoutEnd();
    std::unique_ptr<TGraphic> graphic;
    for (TGraphicClassOf classOf : ContainedClasses) {
        const TGraphicClass graphicClass = classOf();
        if (graphicClass.Name() == request.ClassName)
            graphic = graphicClass.Create();
    }
    if (!graphic) {
        reply.Error = QStringLiteral("No picture class %1 decodes here").arg(request.ClassName);
        return reply;
    }
    QBuffer buffer;
    buffer.setData(request.Bytes);
    buffer.open(QIODevice::ReadOnly);
    // The result is dropped on purpose: the text taken again after a failed load is then one taken
    // since this point.
    TakeFreeImageRefusal();
    if (auto* tiff = dynamic_cast<TTiffImage*>(graphic.get())) {
        tiff->LoadFromStreamEx(buffer, request.Page);
        reply.Page = tiff->Page();
        reply.PageCount = tiff->PageCount();
        reply.Loaded = !tiff->Empty();
    } else if (auto* freeImage = dynamic_cast<TFreeImageImage*>(graphic.get())) {
        reply.Loaded = freeImage->LoadFromStreamWithName(buffer, request.FileName);
    } else {
        reply.Loaded = graphic->LoadFromStream(buffer);
    }
    if (reply.Loaded)
        reply.Picture = dynamic_cast<TBitmap&>(*graphic).Image();
    else
        reply.Error = TakeFreeImageRefusal();
    return reply;
}

} // namespace

// An empty name means the stream is not a file, for example a buffer; the log then leaves the name
// out.
QString DecodeSourceName(const QIODevice& stream) {
    const auto* file = qobject_cast<const QFileDevice*>(&stream);
    return file ? file->fileName() : QString();
}

bool DecodesInThisProcess() {
    return InThisProcess.load(std::memory_order_relaxed);
}

void SetDecodesInThisProcess(bool value) {
    InThisProcess.store(value, std::memory_order_relaxed);
}

// Scopes nest on one thread: the newest callback replaces the outer one instead of joining it, and
// the destructor puts the outer one back. Scopes must therefore end in reverse order and on the
// thread that made them. Decodes on other threads do not see the callback.
TDecodeCancelScope::TDecodeCancelScope(std::function<bool()> cancelled)
    : FOuter(std::exchange(DecodeCancelled, std::move(cancelled))) {}

TDecodeCancelScope::~TDecodeCancelScope() {
    DecodeCancelled = std::move(FOuter);
}

TDecodeReply DecodeHere(const TDecodeRequest& request) {
    // Turns exceptions into error replies, so a helper survives a file that merely fails.
    // std::bad_alloc is caught first because it is itself a std::exception and would otherwise
    // lose its own message.
    try {
        return DecodeWithClass(request);
    } catch (const std::bad_alloc&) {
        TDecodeReply reply;
        reply.Error = QStringLiteral("The picture needs more memory than a decoder may use");
        return reply;
    } catch (const std::exception& e) {
        TDecodeReply reply;
        reply.Error = ExceptionMessage(e);
        return reply;
    }
}

// ---- the pool ----------------------------------------------------------------------------------------

// A helper with the shared memory the files go to it in, kept warm with it between files.
struct TWarmHelper {
    std::unique_ptr<THelperProcess> Process;
    std::unique_ptr<TSharedBytes> Input;
};

// Lock guards all the other fields. Decode enters itself in Busy in the same locked section in
// which it found room, so Busy and Idle together stay within MaxHelpers. A Busy entry is a process
// id, or 0 while that helper is still being started.
struct TDecodePool::TState {
    mutable std::mutex Lock;
    std::condition_variable Freed;
    QString HelperPath;
    TDecodeLimits Limits;
    std::vector<std::unique_ptr<TWarmHelper>> Idle;
    std::vector<qint64> Busy;
    // Raised by Shutdown: helpers coming back then are ended instead of kept.
    quint64 Generation = 0;
};

TDecodePool& TDecodePool::Instance() {
    static TDecodePool pool;
    return pool;
}

TDecodePool::TDecodePool() : F(std::make_unique<TState>()) {}

TDecodePool::~TDecodePool() {
    Shutdown();
}

void TDecodePool::SetHelperPath(const QString& path) {
    std::lock_guard lock(F->Lock);
    F->HelperPath = path;
}

QString TDecodePool::HelperPath() const {
    std::lock_guard lock(F->Lock);
    if (!F->HelperPath.isEmpty())
        return F->HelperPath;
    return GetHelperProgramFile(HelperProgramName);
}

void TDecodePool::SetLimits(const TDecodeLimits& limits) {
    std::lock_guard lock(F->Lock);
    F->Limits = limits;
}

TDecodeLimits TDecodePool::Limits() const {
    std::lock_guard lock(F->Lock);
    return F->Limits;
}

// A snapshot: a helper may end right after the call, and one still starting shows up as 0.
std::vector<qint64> TDecodePool::HelperIds() const {
    std::lock_guard lock(F->Lock);
    std::vector<qint64> ids = F->Busy;
    for (const auto& helper : F->Idle)
        ids.push_back(helper->Process->Id());
    return ids;
}

// Waits for running decodes, so it must not be called from within one. The idle helpers are moved
// out first and finished without the lock, as each may take the whole grace time. The pool stays
// usable: a later Decode starts new helpers.
void TDecodePool::Shutdown() {
    std::vector<std::unique_ptr<TWarmHelper>> idle;
    {
        std::unique_lock lock(F->Lock);
        ++F->Generation;
        idle.swap(F->Idle);
        // Busy helpers come back soon (each file has its time limit) and are ended then.
        F->Freed.wait(lock, [this] { return F->Busy.empty(); });
    }
    for (auto& helper : idle)
        helper->Process->Finish(FinishGraceMs);
}

TDecodeReply TDecodePool::Decode(const TDecodeRequest& request) {
    TDecodeReply reply;
    // The log names the file when the caller does: "Can't load tiff image!" alone says not which.
    const auto logFailure = [&](const QString& why) {
        EventLog(request.FileName.isEmpty()
                     ? QStringLiteral("Could not load the picture: %1").arg(why)
                     : QStringLiteral("Could not load the picture %1: %2").arg(request.FileName, why));
    };
    // For failures of the helper or its transport: HelperFailed tells them from a file the decoder
    // refused. The reply is rebuilt from scratch, so nothing half filled is returned.
    auto fail = [&](const QString& why) {
        reply = TDecodeReply();
        reply.HelperFailed = true;
        reply.Error = QStringLiteral("Could not load the picture: %1").arg(why);
        logFailure(why);
        return reply;
    };
    std::unique_ptr<TWarmHelper> helper;
    TDecodeLimits limits;
    QString program;
    quint64 generation = 0;
    {
        std::unique_lock lock(F->Lock);
        F->Freed.wait(
            lock, [this] { return !F->Idle.empty() || int(F->Busy.size() + F->Idle.size()) < MaxHelpers; });
        if (!F->Idle.empty()) {
            helper = std::move(F->Idle.back());
            F->Idle.pop_back();
        }
        limits = F->Limits;
        program = F->HelperPath;
        generation = F->Generation;
        F->Busy.push_back(helper ? helper->Process->Id() : 0);
    }
    // Captured by reference in release, which therefore finds the right Busy entry after the 0 has
    // been replaced by a real id.
    qint64 busyId = helper ? helper->Process->Id() : 0;
    // Gives the helper back to the pool, or ends it when it cannot serve again.
    auto release = [&](bool healthy) {
        std::unique_ptr<TWarmHelper> ended;
        {
            std::lock_guard lock(F->Lock);
            const auto at = std::find(F->Busy.begin(), F->Busy.end(), busyId);
            if (at != F->Busy.end())
                F->Busy.erase(at);
            // A Shutdown since this decode began has changed the generation, and the helper is
            // then ended even if healthy. After this block `helper` is empty in either case and
            // must not be used.
            if (helper && healthy && generation == F->Generation)
                F->Idle.push_back(std::move(helper));
            else
                ended = std::move(helper);
        }
        QString how;
        if (ended)
            how = ended->Process->Finish(healthy ? FinishGraceMs : 0);
        // Wakes all waiters because decodes wanting a place and a Shutdown wanting Busy empty wait
        // on the same condition.
        F->Freed.notify_all();
        return how;
    };

    if (!helper) {
        // HelperPath takes the lock itself, so it may only be called while this thread does not
        // hold it.
        if (program.isEmpty())
            program = HelperPath();
        // Allows 16 bytes for each pixel of the budget on top of the base: 100 megapixels add
        // 1,600,000,000 bytes.
        const quint64 addressSpace = limits.BaseAddressSpace + quint64(PixelBudget()) * 16;
        auto started = std::make_unique<THelperProcess>();
        QString error;
        if (!started->Start(program, {AddressSpaceSwitch, QString::number(addressSpace)}, &error)) {
            // There is no helper yet, but the place in Busy must be given up, or it would stay
            // taken and Shutdown would wait for it without end.
            release(false);
            return fail(QStringLiteral("the decoding helper %1 did not start (%2)").arg(program, error));
        }
        helper = std::make_unique<TWarmHelper>();
        helper->Process = std::move(started);
        std::lock_guard lock(F->Lock);
        // Other threads may be starting helpers too: only this thread's place changes.
        *std::find(F->Busy.begin(), F->Busy.end(), busyId) = helper->Process->Id();
        busyId = helper->Process->Id();
    }

    TRequestHeader header;
    header.ClassName = request.ClassName;
    // The helper gets the bare file name without its folder; the contents travel in the shared
    // memory.
    header.FileName = QFileInfo(request.FileName).fileName();
    header.Page = request.Page;
    header.PixelBudget = PixelBudget();
    header.ProcessorSeconds = limits.ProcessorSeconds;
    header.ByteCount = request.Bytes.size();
    // The memory for the files grows with them and stays, so its pages are not made again each file.
    if (!helper->Input || helper->Input->Size() < request.Bytes.size()) {
        // The old memory is let go before the larger one is made, so both are not held at once.
        // New memory is at least 1 MiB, which spares a series of small files repeated growth.
        helper->Input.reset();
        helper->Input = TSharedBytes::Create(std::max<qsizetype>(request.Bytes.size(), 1 << 20));
        if (!helper->Input) {
            release(true);
            return fail(QStringLiteral("no shared memory for %1 bytes").arg(request.Bytes.size()));
        }
    }
    if (!request.Bytes.isEmpty())
        std::memcpy(helper->Input->Data(), request.Bytes.constData(), size_t(request.Bytes.size()));
    if (!helper->Process->Channel().Send(Message(header), helper->Input.get()))
        return fail(QStringLiteral("the decoding helper %1").arg(release(false)));

    QByteArray message;
    std::unique_ptr<TSharedBytes> pixels;
    const std::function<bool()> cancelled = DecodeCancelled;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.WallSeconds);
    THelperChannel::TReceived received = THelperChannel::TReceived::TimedOut;
    for (;;) {
        const qint64 left = std::max<qint64>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                   .count());
        // With a callback the wait is cut into slices of 50 ms: 120 ms left become about 50, 50
        // and 20. Without one the slice is all the time left, so a timeout leaves the loop above
        // the call to `cancelled`, which would be empty.
        const int slice = int(cancelled ? std::min<qint64>(left, CancelPollMs) : left);
        received = helper->Process->Channel().Receive(message, pixels, slice);
        if (received != THelperChannel::TReceived::TimedOut || left <= slice)
            break;
        if (cancelled()) {
            // The helper is still busy with the unwanted file, so it is ended at once rather than
            // returned to the pool.
            release(false);
            reply = TDecodeReply();
            reply.Cancelled = true;
            reply.Error = QStringLiteral("The picture is no longer wanted");
            return reply;
        }
    }
    TReplyHeader answer;
    if (received != THelperChannel::TReceived::Message || !Parse(message, answer)) {
        // Read before the helper is released: after a timeout the message names the limit,
        // otherwise it tells how the process ended.
        const bool timedOut = received == THelperChannel::TReceived::TimedOut;
        const QString how = release(false);
        return fail(
            timedOut
                ? QStringLiteral("the decoding helper took longer than %1 seconds").arg(limits.WallSeconds)
                : QStringLiteral("the decoding helper %1").arg(how));
    }
    // Has to happen before release, which hands the helper to other threads and empties the
    // pointer.
    if (helper->Input->Size() > KeptSharedBytes)
        helper->Input.reset();
    release(true);
    reply.Page = answer.Page;
    reply.PageCount = answer.PageCount;
    reply.Error = answer.Error;
    if (answer.Loaded) {
        reply.Picture = PictureFrom(answer, std::move(pixels));
        reply.Loaded = !reply.Picture.isNull();
        if (!reply.Loaded)
            return fail(QStringLiteral("the decoding helper sent pixels that do not fit their size"));
    } else if (!reply.Error.isEmpty()) {
        // The helper worked and the decoder refused the file: this is logged, but HelperFailed is
        // not set.
        logFailure(reply.Error);
    }
    return reply;
}

// ---- the helper --------------------------------------------------------------------------------------

int RunDecodeHelper(const QStringList& arguments) {
    // The helper's main loop; its result is an exit code: 0 when the parent closed the channel, 1
    // for a bad request or a failed send, 2 when there is no channel at all. The address space is
    // limited before FreeImage is loaded and before the first file arrives.
    SetDecodesInThisProcess(true);
    std::unique_ptr<THelperChannel> parent = ChannelToParent();
    if (!parent->IsOpen())
        return 2;
    DisableCoreFiles();
    const qsizetype at = arguments.indexOf(AddressSpaceSwitch);
    [[maybe_unused]] const quint64 addressSpace =
        at >= 0 && at + 1 < arguments.size() ? arguments[at + 1].toULongLong() : 0;
#if !LUMORIA_ASAN
    // AddressSanitizer reserves terabytes of shadow up front; its builds keep to its own memory limit.
    if (addressSpace > 0)
        LimitAddressSpace(addressSpace);
#endif
    EnsureFreeImage();
    // Kept between files like the parent's input memory.
    std::unique_ptr<TSharedBytes> pixels;
    for (;;) {
        QByteArray message;
        std::unique_ptr<TSharedBytes> input;
        // Waits without a time limit, since an idle helper lives until its parent closes the
        // channel or ends it.
        const auto received = parent->Receive(message, input, -1);
        if (received == THelperChannel::TReceived::Closed)
            return 0;
        TRequestHeader header;
        if (received != THelperChannel::TReceived::Message || !Parse(message, header) ||
            header.ByteCount > (input ? input->Size() : 0))
            return 1;
        SetPixelBudget(header.PixelBudget);
        // Renewed for each file, so a long-lived helper is not stopped for the processor time of
        // earlier ones.
        LimitProcessorSecondsFromNow(header.ProcessorSeconds);
        TDecodeRequest request;
        request.ClassName = header.ClassName;
        request.FileName = header.FileName;
        request.Page = header.Page;
        // The array only points into the shared memory and copies nothing. That memory must
        // outlive the decoding, which is why Bytes is cleared before `input` is reset.
        request.Bytes = QByteArray::fromRawData(input->Data(), qsizetype(header.ByteCount));
        const TDecodeReply reply = DecodeHere(request);
        request.Bytes.clear();
        input.reset();

        TReplyHeader answer;
        answer.Error = reply.Error;
        answer.Page = reply.Page;
        answer.PageCount = reply.PageCount;
        const QImage& picture = reply.Picture;
        const TPixelFormat format = PixelFormatOf(picture);
        if (reply.Loaded && format != TPixelFormat::pfOther) {
            // Memory that is large enough is reused, so its size may exceed the picture's; the
            // receiver has to go by the header's Height and BytesPerLine.
            if (!pixels || pixels->Size() < picture.sizeInBytes()) {
                pixels.reset();
                pixels = TSharedBytes::Create(std::max<qsizetype>(picture.sizeInBytes(), 1 << 20));
            }
            if (pixels) {
                std::memcpy(pixels->Data(), picture.constBits(), size_t(picture.sizeInBytes()));
                answer.Loaded = true;
                answer.Width = picture.width();
                answer.Height = picture.height();
                answer.BitsPerPixel = format == TPixelFormat::pf24bit ? 24 : 32;
                answer.BytesPerLine = picture.bytesPerLine();
            } else {
                answer.Error = QStringLiteral("No shared memory for the pixels");
            }
        } else if (reply.Loaded) {
            answer.Error = QStringLiteral("The picture has no 24-bit or 32-bit pixels");
        }
        if (!parent->Send(Message(answer), answer.Loaded ? pixels.get() : nullptr))
            return 1;
        // A 24-bit picture of 4000 x 3000 needs 36,000,000 bytes and its memory is kept; one of
        // 8000 x 3000 needs 72,000,000, more than 64 MiB, and its memory is dropped.
        if (pixels && pixels->Size() > KeptSharedBytes)
            pixels.reset();
    }
}

// Zero or negative settings fall back to the defaults. The megapixels are widened to 64 bits
// before multiplying, as 3000 million would overflow 32. One setting gives both the processor and
// the waiting time, and the limits are read first so that their other fields keep their values.
void LoadDecodeLimitSettings() {
    const qint32 megapixels =
        AppSettings().ReadInteger(OptionsSection, PixelBudgetValue, qint32(DefaultPixelBudget / 1'000'000));
    SetPixelBudget(megapixels > 0 ? qint64(megapixels) * 1'000'000 : DefaultPixelBudget);
    const qint32 seconds =
        AppSettings().ReadInteger(OptionsSection, DecodeSecondsValue, DefaultDecodeSeconds);
    TDecodeLimits limits = TDecodePool::Instance().Limits();
    limits.ProcessorSeconds = limits.WallSeconds = seconds > 0 ? seconds : DefaultDecodeSeconds;
    TDecodePool::Instance().SetLimits(limits);
}
