/*
 * Encrypts and decrypts whole files in place, and decrypts files or streams for callers that only
 * want to read them. The rewriting routines share one path: test the preamble, let
 * WriteReplacement fill F.tmp, let CommitReplacement put it in F's place, then let RemoveErased
 * delete the old file under its second name. Until the commit the old content is still what F
 * holds, so a stop or an error costs only F.tmp. Pictures are encrypted in one memory buffer;
 * other files are streamed, and their old content is overwritten between commit and removal.
 * Version-3 files are decrypted by streaming, older versions through memory.
 */
#include "uCryptFiles.h"

#include "DECHash.h"
#include "DECUtil.h"
#include "uCRC32.h"
#include "uCachedFileStream.h"
#include "uFileAssociations.h"
#include "uLockFiles.h"
#include "uLogger.h"
#include "uMediaAssociations.h"
#include "uPathUtils.h"
#include "uPictureConversion.h"
#include "uPlatformFiles.h"
#include "uProgramStatistics.h"
#include "uRAWImage.h"
#include "uReplaceFile.h"
#include "uSpecialFolders.h"
#include "uStrongCrypt.h"
#include "uTiffImage.h"
#include "uWipeFile.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <vector>

namespace {

constexpr int OpenPauseMs = 200;
// Long enough for the folder watcher to see the renames as ours; removed as soon as we are done.
constexpr int LockMs = 10000;
constexpr int WipePasses = 1;
constexpr qint64 DumpBlockSize = 64 * 1024;

const QString DumpSuffix = QStringLiteral(".dump");
const QString TempDumpPrefix = QStringLiteral("~");
const QString TempDumpSuffix = QStringLiteral(".crypt_dump");
// The text the original platform's streams raise.
constexpr auto StreamWriteErrorText = "Stream write error";

// Locks the names for the watcher and unlocks them on every way out. A name its caller locked already
// stays locked: the caller's change goes on after ours.
class TScopedFileLocks {
public:
    explicit TScopedFileLocks(std::initializer_list<QString> names) {
        TLockFiles& locks = TLockFiles::Instance();
        // AddLockedFile is called for a name that is locked already too, but such a name is not
        // put in FNames, so the destructor leaves it alone. A name given twice is found locked the
        // second time and is therefore removed once. The test must come before the add, or each
        // name would look like the caller's.
        for (const QString& name : names) {
            if (!locks.IsFileLocked(name))
                FNames.push_back(name);
            locks.AddLockedFile(name, LockMs);
        }
    }
    ~TScopedFileLocks() {
        for (const QString& name : FNames)
            TLockFiles::Instance().RemoveLockedFile(name);
    }
    // A copy would hold the same names and unlock them when the first of the two is destroyed,
    // while the other still relies on them.
    TScopedFileLocks(const TScopedFileLocks&) = delete;
    TScopedFileLocks& operator=(const TScopedFileLocks&) = delete;

private:
    std::vector<QString> FNames;
};

void LogFailure(const char* routine, const QString& fileName, const QString& reason) {
    EventLog(QStringLiteral(":%1() %2: %3").arg(QLatin1StringView(routine), fileName, reason));
}

void LogFailure(const char* routine, const QString& fileName, const std::exception& e) {
    LogFailure(routine, fileName, ExceptionMessage(e));
}

// The first bytes of the file; fewer than 11 for a short file. False when reading failed.
bool ReadPreamble(QIODevice& file, QByteArray& preamble) {
    // This form of read returns an empty array both at the end and on an error, so a short result
    // alone does not tell a small file from a failed one. The device's error state decides; a
    // device that is not a file has none to ask and counts as read. Callers may pass a short
    // preamble on, because IsEncryptedBlob is false below 11 bytes.
    preamble = file.read(CryptPreambleSize);
    if (preamble.size() == CryptPreambleSize)
        return true;
    const auto* device = qobject_cast<QFileDevice*>(&file);
    return device == nullptr || device->error() == QFileDevice::NoError;
}

using TContentWriter = std::function<bool(QIODevice& dest)>;

// Runs the writer into F.tmp: 1 when it finished, 11 when it was stopped, 10 when creating or writing
// F.tmp failed, `readFailure` for any other error (the source). F.tmp is gone unless the result is 1.
int WriteReplacement(const char* routine, const QString& fileName, TFileReplacement& replacement,
                     const TContentWriter& write, int readFailure) {
    const TPlatformFileResult begun = replacement.Begin();
    if (!begun.Ok()) {
        LogFailure(routine, replacement.TempName(), begun.Text);
        return CryptResultWriteError;
    }
    // Stays false unless the writer returns true. A writer reports a stop by returning false and a
    // failure by throwing or through the stream's own error state, and the three are told apart
    // below.
    bool finished = false;
    try {
        finished = write(replacement.Stream());
    } catch (const std::exception& e) {
        LogFailure(routine, fileName, e);
        // Asked before Abandon, while the replacement still describes the failed write. The writer
        // reads the source and writes F.tmp in one call, so the exception does not say which side
        // broke: with readFailure 9, a full disk gives 10 and an unreadable source gives 9.
        const bool writing = replacement.WriteFailed();
        replacement.Abandon();
        return writing ? CryptResultWriteError : readFailure;
    }
    // A write can fail without an exception, as BytesWriter ignores what write returns. This test
    // comes before the one for a stop, so a failed write is reported as 10 even when the user
    // stopped as well.
    if (replacement.WriteFailed()) {
        LogFailure(routine, replacement.TempName(), PlatformErrorText(replacement.Stream().Error()));
        replacement.Abandon();
        return CryptResultWriteError;
    }
    if (!finished) {
        replacement.Abandon();
        return CryptResultStopped;
    }
    return CryptResultOk;
}

// Call only after WriteReplacement returned 1; after its other results F.tmp has been given up and
// there is nothing to put in place.
int CommitReplacement(const char* routine, const QString& fileName, TFileReplacement& replacement) {
    const TPlatformFileResult committed = replacement.Commit();
    if (!committed.Ok()) {
        LogFailure(routine, fileName, committed.Text);
        return CryptResultWriteError;
    }
    return CryptResultOk;
}

// Only the old name goes: its content was ciphertext, was wiped already, or (on the memory path of
// encryption) is the plain picture that only in-place encryption wipes.
void RemoveErased(const char* routine, TFileReplacement& replacement) {
    // A failure is logged and not returned: the new content is already under F's name, so the
    // operation itself has succeeded and the caller still reports 1.
    const TPlatformFileResult removed = replacement.RemoveErased();
    if (!removed.Ok())
        LogFailure(routine, replacement.ErasedName(), removed.Text);
}

// The returned writer refers to the caller's array and does not copy it, so the array must live
// until the writer has run. It has no stop, hence the constant true; failed writes are found by
// WriteReplacement through WriteFailed.
TContentWriter BytesWriter(const QByteArray& bytes) {
    return [&bytes](QIODevice& dest) {
        dest.write(bytes);
        return true;
    };
}

// Writes new content in F's place in one go: for the routines that coded it in memory.
int ReplaceWithBytes(const char* routine, const QString& fileName, const QByteArray& bytes) {
    // With CryptResultWriteError as the read failure and a writer that cannot be stopped, the
    // result is either 1 or 10. ResaveEncryptedFile relies on this when it decides whether to keep
    // a dump.
    TFileReplacement replacement(fileName);
    int result = WriteReplacement(routine, fileName, replacement, BytesWriter(bytes), CryptResultWriteError);
    if (result == CryptResultOk)
        result = CommitReplacement(routine, fileName, replacement);
    if (result == CryptResultOk)
        RemoveErased(routine, replacement);
    return result;
}

// Preamble and version-3 header: what an encrypted file holds before its data.
constexpr qint64 EncryptedHeadSize = CryptPreambleSize + CryptHeaderV3Size;

// The rest of the file after `room` bytes left for the caller, read as readAll reads it but into a
// buffer of its own size (readAll rounds up to a power of two).
QByteArray ReadAfterRoom(QFile& file, qint64 room) {
    const qint64 size = file.size() - file.pos();
    // A size the file system does not know: readAll reads on to the end.
    if (size <= 0)
        return QByteArray(room, '\0') + file.readAll();
    // For 100,000 bytes left and a room of 75 the buffer has 100,075 bytes, and the file's bytes
    // start at offset 75. The room is uninitialized, so the caller must fill all of it before the
    // buffer is written out.
    QByteArray bytes(room + size, Qt::Uninitialized);
    const qint64 read = file.read(bytes.data() + room, size);
    // A short read cuts the buffer to what arrived, and a failed one (-1) counts as 0 and leaves
    // only the room. Neither raises, so the caller has to look at the file's error state
    // afterwards.
    bytes.truncate(room + std::max<qint64>(read, 0));
    return bytes;
}

// Turns a short or failed write into an exception, which takes EncryptImageInPlace straight to the
// catch in WriteReplacement. A count of 0 is allowed and writes nothing; the loop there passes it
// until a full buffer has gathered.
void WriteOrRaise(QIODevice& dest, const char* data, qint64 count) {
    if (count > 0 && dest.write(data, count) != count)
        throw EStreamError(QString::fromLatin1(StreamWriteErrorText), 0);
}

// What EncryptStreamV3 writes for the plain data behind the header room of `image`: the same 32 KB
// messages, events and stops. Each message is coded where it lies and F.tmp gets whole megabytes, which
// it passes to the disk without a copy.
bool EncryptImageInPlace(QByteArray& image, QIODevice& dest, const QString& password,
                         const TCryptFileProgressEvent& progress, const QString& fileName) {
    const qint64 total = image.size() - EncryptedHeadSize;
    // Taken once for the whole routine: the pointer stays valid because the array is not resized
    // or copied below. From the first message on the plain picture is being destroyed, so the
    // buffer cannot be used for a second attempt after a stop or an error.
    char* const bytes = image.data();
    // Taken once, as EncryptStreamV3 does: every message must use the cipher the header names.
    const TDECCipherClass cipherClass = DefaultCryptCipherClass();
    QByteArray salt;
    {
        // A view of the plain part without a copy, so that the header writer sees a source of
        // exactly `total` bytes. The header has to be made before the first message is coded,
        // because this view shows the same memory that is coded below.
        QByteArray plainView = QByteArray::fromRawData(bytes + EncryptedHeadSize, total);
        QBuffer plain(&plainView);
        plain.open(QIODevice::ReadOnly);
        QByteArray head;
        QBuffer headStream(&head);
        headStream.open(QIODevice::WriteOnly);
        // Chunk factor 1 must match the loop below, which codes messages of CryptChunkSize: the
        // reader takes its chunk length from this factor. The call also fills the salt, so the
        // cipher can be keyed only after it.
        WriteCryptHeaderV3(headStream, plain, 1, cipherClass, salt, password);
        Q_ASSERT(head.size() == EncryptedHeadSize);
        std::memcpy(bytes, head.constData(), EncryptedHeadSize);
    }
    const auto cipher = KeyedCipherV3(cipherClass, password, salt);
    qint64 written = 0;
    for (qint64 position = 0; position < total;) {
        // The last message may be shorter: 100,000 bytes make three messages of 32,768 and one of
        // 1,696. An empty picture makes none, and the file is then just the 75 header bytes.
        const qint64 count = std::min(CryptChunkSize, total - position);
        char* const message = bytes + EncryptedHeadSize + position;
        // Brings the cipher back to its keyed start before each message. Without it the state
        // would run on from one chunk to the next, and every chunk after the first would be
        // unreadable to a reader that starts each one afresh.
        cipher->Done();
        cipher->Encode(message, message, count);
        position += count;
        // Rounds the coded but unwritten bytes down to whole buffers. With a buffer of 1,048,576
        // bytes, 31 messages and the header give 1,015,883 bytes and nothing is written; after the
        // 32nd there are 1,048,651, one buffer goes out and 75 bytes wait for the next round.
        const qint64 whole =
            (EncryptedHeadSize + position - written) / TCreatedFile::BufferSize * TCreatedFile::BufferSize;
        WriteOrRaise(dest, bytes + written, whole);
        written += whole;
        if (progress) {
            // The flag is looked at after the last message too, so a stop asked for at 100 percent
            // still gives up F.tmp and leaves the file unencrypted.
            bool breakFlag = false;
            progress(fileName, total, position, breakFlag);
            if (breakFlag)
                return false;
        }
    }
    // Less than a megabyte is left: F.tmp holds it until the commit.
    WriteOrRaise(dest, bytes + written, image.size() - written);
    return true;
}

bool CopyToDump(QIODevice& stream, TCreatedFile& dump) {
    // The rewind lets DumpCryptStream try a second place after a first attempt that read part of
    // the data. A sequential stream cannot go back and is copied from where it stands.
    if (!stream.isSequential() && !stream.seek(0))
        return false;
    QByteArray block(DumpBlockSize, Qt::Uninitialized);
    for (;;) {
        const qint64 read = stream.read(block.data(), block.size());
        if (read < 0)
            return false;
        if (read == 0)
            break;
        if (dump.write(block.constData(), read) != read)
            return false;
    }
    // Syncing is part of success: the dump may be the only copy of the data, so a dump that could
    // not be synced counts as not written.
    return dump.Sync();
}

} // namespace

// Chooses by IsGraphicFile. A picture is encrypted in memory and its old content is only deleted;
// any other file is streamed and its old content is overwritten first. The use is counted before
// the file is opened, so failed attempts count as well.
int CryptGraphicFileV3(const QString& fileName, const QString& password, int options,
                       const TCryptFileProgressEvent& progress, QObject* sender) {
    if (IsGraphicFile(fileName)) {
        TProgramStatInfo::EncryptImageUsed();
        return EncryptGraphicFileInMemory(fileName, password, options, progress, sender);
    }
    TProgramStatInfo::EncryptFileUsed();
    return VelmarcEncryptFileEx(fileName, password, progress, sender);
}

int EncryptGraphicFileInMemory(const QString& fileName, const QString& password, int options,
                               const TCryptFileProgressEvent& progress, QObject* sender) {
    constexpr auto routine = "EncryptGraphicFileInMemory";
    // The plain picture after room for the header, coded there in place: the buffer becomes the file.
    QByteArray image;
    {
        const std::unique_ptr<QFile> file = OpenFileWithRetry(fileName, OpenPauseMs);
        if (!file)
            return CryptResultReadError;
        QByteArray preamble;
        if (!ReadPreamble(*file, preamble))
            return CryptResultReadError;
        if (IsEncryptedBlob(preamble))
            return CryptResultAlreadyEncrypted;
        // The 11 bytes just read belong to the picture. ReadAfterRoom reads from the current
        // position, so without the rewind the encrypted picture would lack its beginning.
        if (!file->seek(0))
            return CryptResultReadError;
        try {
            image = ReadAfterRoom(*file, EncryptedHeadSize);
        } catch (const std::exception& e) {
            // Too large to hold: nothing was changed.
            LogFailure(routine, fileName, e);
            return CryptResultReadError;
        }
        // ReadAfterRoom does not raise on a failed read but returns what it got. Without this test
        // a picture cut short by a read error would be encrypted and would replace the whole one.
        if (file->error() != QFileDevice::NoError) {
            LogFailure(routine, fileName, file->errorString());
            return CryptResultReadError;
        }
    }
    TFileReplacement replacement(fileName);
    int result = WriteReplacement(
        routine, fileName, replacement,
        [&](QIODevice& dest) { return EncryptImageInPlace(image, dest, password, progress, fileName); },
        CryptResultReadError);
    if (result == CryptResultOk)
        result = CommitReplacement(routine, fileName, replacement);
    if (result == CryptResultOk)
        RemoveErased(routine, replacement);
    return result;
}

// Fits the file-level progress event to the callback of EncryptStreamV3 by adding the file name.
// Without an event the callback stays empty and the operation cannot be stopped. The lambda refers
// to the arguments, which is enough as it is used only during this call.
bool EnryptStreamV3(QIODevice& source, QIODevice& dest, const QString& password,
                    const TCryptFileProgressEvent& progress, QObject* sender, const QString& fileName) {
    TCryptProgressProc proc;
    if (progress)
        proc = [&](bool& breakFlag, qint64 total, qint64 done) {
            progress(fileName, total, done, breakFlag);
        };
    return EncryptStreamV3(source, dest, password, proc);
}

// The order is fixed: write F.tmp, commit, overwrite the old content, remove it. Overwriting
// before the commit would destroy the only complete copy if the commit then failed. From the
// commit on the result is 1, whatever happens to the old file; those troubles are only logged.
int VelmarcEncryptFileEx(const QString& fileName, const QString& password,
                         const TCryptFileProgressEvent& progress, QObject* sender) {
    constexpr auto routine = "VelmarcEncryptFileEx";
    TFileReplacement replacement(fileName);
    qint64 size = 0;
    {
        std::unique_ptr<QFile> file;
        try {
            InitCiphers();
            file = OpenFileWithRetry(fileName, OpenPauseMs);
        } catch (const std::exception& e) {
            LogFailure(routine, fileName, e);
            return CryptResultReadError;
        }
        if (!file)
            return CryptResultReadError;
        size = file->size();
        QByteArray preamble;
        if (!ReadPreamble(*file, preamble))
            return CryptResultReadError;
        if (IsEncryptedBlob(preamble))
            return CryptResultAlreadyEncrypted;
        if (!file->seek(0))
            return CryptResultReadError;
        // Writing is the first half of the work, overwriting the old file the second.
        TCryptProgressProc half;
        if (progress)
            half = [&](bool& breakFlag, qint64, qint64 done) {
                // For a file of 65,536 bytes, 32,768 bytes done are shown as 16,384. The
                // overwriting below goes on from the middle: position 32,768 is shown as 32,768 +
                // 16,384 = 49,152. The stop flag is passed through here, since F.tmp can still be
                // given up.
                progress(fileName, size, done / 2, breakFlag);
            };
        const int written = WriteReplacement(
            routine, fileName, replacement,
            [&](QIODevice& dest) { return EncryptStreamV3(*file, dest, password, half); },
            CryptResultReadError);
        if (written != CryptResultOk)
            return written;
    }

    // Taken once F.tmp is complete, and held through the renames, the overwriting and the removal.
    // The destructor releases the names on the early return after a failed commit as well.
    const TScopedFileLocks locks{fileName, replacement.ErasedName()};
    const int committed = CommitReplacement(routine, fileName, replacement);
    if (committed != CryptResultOk)
        return committed;
    // The plain content must not outlive its name. Stopping is not offered here: the file is
    // encrypted already, and a half-overwritten old file would help nobody.
    if (replacement.PrepareErasedForOverwrite()) {
        const QString erasedName = replacement.ErasedName();
        const bool wiped =
            WipeFile(erasedName, WipePasses, [&](const QString&, bool&, qint64 position, qint64) {
                if (!progress)
                    return;
                // The event needs a flag to write to, but this one goes nowhere: a stop asked for
                // during the overwriting has no effect.
                bool ignored = false;
                progress(erasedName, size, size / 2 + position / 2, ignored);
            });
        if (!wiped)
            LogFailure(routine, erasedName, QStringLiteral("the old content was not overwritten"));
    } else {
        // Another name still shows the old content: overwriting it would destroy that file.
        LogFailure(routine, replacement.ErasedName(),
                   QStringLiteral("shared with another name, not overwritten"));
    }
    RemoveErased(routine, replacement);
    return CryptResultOk;
}

// Handles version 3 only and gives 12 for the others, which DecryptGraphicFile decodes in memory.
// The header is fully checked before F.tmp is begun, so a wrong password or an unsupported cipher
// creates nothing. The old file holds ciphertext and is removed without overwriting.
int VelmarcDecryptFileEx(const QString& fileName, const QString& password,
                         const TCryptFileProgressEvent& progress, QObject* sender) {
    constexpr auto routine = "VelmarcDecryptFileEx";
    TFileReplacement replacement(fileName);
    const TScopedFileLocks locks{fileName, replacement.TempName(), replacement.ErasedName()};
    {
        std::unique_ptr<QFile> file;
        TCryptHeaderV3 header;
        TDECCipherClass cipherClass = nullptr;
        try {
            InitCiphers();
            file = OpenFileWithRetry(fileName, OpenPauseMs);
            if (!file)
                return CryptResultReadError;
            QByteArray preamble;
            if (!ReadPreamble(*file, preamble))
                return CryptResultReadError;
            if (!IsEncryptedBlob(preamble))
                return CryptResultNotEncrypted;
            if (CryptPreambleVersion(preamble) != 3)
                return CryptResultUnsupported;
            header = ReadCryptHeaderV3(*file);
            // The inner try keeps an unregistered cipher apart from a damaged file: it gives 12,
            // while a header cut short raises EStreamError from the line above and ends as 9 in
            // the outer catch.
            try {
                cipherClass = CipherClassOfIdentity(header.CipherIdentity);
            } catch (const EDECException& e) {
                LogFailure(routine, fileName, e);
                return CryptResultUnsupported;
            }
        } catch (const std::exception& e) {
            LogFailure(routine, fileName, e);
            return CryptResultReadError;
        }
        // Only the header's check value is compared, before any data is decoded. A mismatch gives
        // 0 and not 5, unlike ResaveEncryptedFile, so callers must take 0 as nothing done.
        if (StringCRC(password) != header.PasswordCRC)
            return CryptResultUndefined;
        // Never written by us: chunks of no bytes would never end.
        if (header.ChunkFactor == 0)
            return CryptResultUnsupported;
        // The sum is made in 64 bits, so a large SkipCount cannot wrap. With SkipCount 21 the data
        // starts at 11 + 64 + 21 = 96. A start equal to the file size is accepted, as an empty
        // file has no data after its header; a start beyond it is a read error.
        const qint64 dataStart = CryptPreambleSize + CryptHeaderV3Size + header.SkipCount;
        if (dataStart > file->size() || !file->seek(dataStart))
            return CryptResultReadError;

        TCryptProgressProc proc;
        if (progress)
            proc = [&](bool& breakFlag, qint64 total, qint64 done) {
                progress(fileName, total, done, breakFlag);
            };
        // DecryptStreamV3 returns false for a stop and for chunk factor 0. The factor was ruled
        // out above, so false can be reported as 11. A PlainSize greater than what the file holds
        // raises EStreamError and becomes 9.
        const int written = WriteReplacement(
            routine, fileName, replacement,
            [&](QIODevice& dest) {
                return DecryptStreamV3(*file, dest, password, proc, header.ChunkFactor, cipherClass,
                                       header.PlainSize, header.Salt);
            },
            CryptResultReadError);
        if (written != CryptResultOk)
            return written;
    }
    const int committed = CommitReplacement(routine, fileName, replacement);
    if (committed == CryptResultOk)
        RemoveErased(routine, replacement);
    return committed;
}

// Version 3 is passed on to VelmarcDecryptFileEx; versions 1 and 2 are decoded into memory here,
// without progress and without a way to stop. The result is 0 when the file cannot be opened, is
// not encrypted, has another password or uses a cipher that is not registered.
int DecryptGraphicFile(const QString& fileName, const QString& password,
                       const TCryptFileProgressEvent& progress, QObject* sender) {
    constexpr auto routine = "DecryptGraphicFile";
    if (IsGraphicFile(fileName))
        TProgramStatInfo::DecryptImageUsed();
    else
        TProgramStatInfo::DecryptFileUsed();

    QByteArray plain;
    {
        const std::unique_ptr<QFile> file = OpenFileWithRetry(fileName, OpenPauseMs);
        if (!file)
            return CryptResultUndefined;
        QByteArray preamble;
        if (!ReadPreamble(*file, preamble))
            return CryptResultReadError;
        if (!IsEncryptedBlob(preamble))
            return CryptResultUndefined;
        if (CryptPreambleVersion(preamble) == 3) {
            // The other routine opens the file itself and then replaces it, so this handle must
            // not stay open meanwhile.
            file->close();
            return VelmarcDecryptFileEx(fileName, password, progress, sender);
        }
        QBuffer dest(&plain);
        dest.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        try {
            // Decoding goes to memory first, so a failure halfway leaves the file as it was;
            // ReplaceWithBytes is reached only with the complete plain data.
            if (!DecryptStreamByHeader(*file, preamble, password, dest))
                return CryptResultUndefined;
        } catch (const EDECException& e) {
            // A cipher nobody registered: this file cannot be opened here.
            LogFailure(routine, fileName, e);
            return CryptResultUndefined;
        } catch (const std::exception& e) {
            LogFailure(routine, fileName, e);
            return CryptResultReadError;
        }
    }
    return ReplaceWithBytes(routine, fileName, plain);
}

// Replaces the content of an encrypted file and keeps it under the same password: the password
// must fit the present content, otherwise the result is 5. The new content is encrypted in memory,
// so neither F.tmp nor a dump holds it in plain form.
int ResaveEncryptedFile(const QString& fileName, const QString& password, QIODevice& newPlain) {
    constexpr auto routine = "ResaveEncryptedFile";
    {
        const std::unique_ptr<QFile> file = OpenFileWithRetry(fileName, OpenPauseMs);
        if (!file)
            return CryptResultUndefined;
        if (!IsEncryptedStream(*file))
            return CryptResultNotEncrypted;
        if (!IsValidPasswordForStream(*file, password))
            return CryptResultWrongPassword;
    }
    QByteArray coded;
    try {
        if (!newPlain.isSequential() && !newPlain.seek(0))
            return CryptResultReadError;
        QBuffer dest(&coded);
        dest.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        // The result needs no test: false means stopped through the callback, and none is given
        // here.
        EncryptStreamV3(newPlain, dest, password);
    } catch (const std::exception& e) {
        LogFailure(routine, fileName, e);
        return CryptResultReadError;
    }
    const int result = ReplaceWithBytes(routine, fileName, coded);
    // The file keeps its old content; the new one would be lost without the dump.
    if (result == CryptResultWriteError) {
        // The dump gets the encrypted bytes and opens with the same password. The result stays 10
        // whether or not a dump could be kept.
        QBuffer dump(&coded);
        dump.open(QIODevice::ReadOnly);
        DumpCryptStream(dump, fileName);
    }
    return result;
}

bool DecryptFileToStream(const QString& fileName, const QString& password, QIODevice& stream) {
    const std::unique_ptr<QFile> file = OpenFileWithRetry(fileName, OpenPauseMs);
    if (!file)
        return false;
    try {
        QByteArray preamble;
        if (!ReadPreamble(*file, preamble) || !IsEncryptedBlob(preamble))
            return false;
        if (!DecryptStreamByHeader(*file, preamble, password, stream))
            return false;
    } catch (const std::exception& e) {
        LogFailure("DecryptFileToStream", fileName, e);
        return false;
    }
    // Leaves the stream at its start, ready for reading. A stream that cannot seek gives false
    // here although the data was written, so callers need a seekable one.
    return stream.seek(0);
}

bool DecryptFileToMemory(const QString& fileName, const QString& password, QBuffer& stream) {
    return DecryptFileToStream(fileName, password, stream);
}

// Reads the preamble at the source's current position and does not rewind, so the caller must
// place the source at the start of the encrypted data. The dest is rewound on success and must be
// seekable.
bool DecryptStreamToStream(QIODevice& source, QIODevice& dest, const QString& password) {
    try {
        QByteArray preamble;
        if (!ReadPreamble(source, preamble) || !IsEncryptedBlob(preamble))
            return false;
        if (!DecryptStreamByHeader(source, preamble, password, dest))
            return false;
    } catch (const std::exception& e) {
        EventLog(QStringLiteral(":DecryptStreamToStream() ") + ExceptionMessage(e));
        return false;
    }
    return dest.seek(0);
}

std::unique_ptr<TGraphic> LoadDecryptedGraphicEx(const QString& fileName, const QString& password, int page,
                                                 bool fullRAW, int& pageCount) {
    pageCount = 0;
    QByteArray plain;
    QBuffer memory(&plain);
    // Opened for both directions because the buffer is first the target of the decryption and then
    // the source the picture is loaded from.
    memory.open(QIODevice::ReadWrite);
    if (!DecryptFileToStream(fileName, password, memory))
        return nullptr;
    try {
        const QString extension = GetExt(fileName);
        // The class is chosen by the file name's extension, not by the decrypted content. An
        // encrypted picture must therefore keep its extension; without one, no class is looked up.
        const TGraphicClass graphicClass =
            extension.isEmpty() ? TGraphicClass()
                                : TFileAssociations::Instance().GetGraphicClass(u'.' + extension);
        std::unique_ptr<TGraphic> graphic = graphicClass.Create();
        if (!graphic)
            return nullptr;
        ApplyStereoMode(*graphic);
        // Has to be set before loading, as it tells the object whether the preview or the full
        // picture is wanted.
        if (auto* raw = dynamic_cast<TRAWImage*>(graphic.get()))
            raw->SetIsPreview(!fullRAW);
        if (auto* tiff = dynamic_cast<TTiffImage*>(graphic.get())) {
            // Page -1 asks for the number of pages only, and LoadFromStreamEx is not called. The
            // returned object then serves to carry the count, not to be shown.
            if (page == -1)
                tiff->GetPagesCount(memory);
            else
                tiff->LoadFromStreamEx(memory, page);
            pageCount = tiff->PageCount();
        } else {
            if (!graphic->LoadFromStream(memory)) {
                LogFailure("LoadDecryptedGraphicEx", fileName, QStringLiteral("not a picture of its kind"));
                return nullptr;
            }
            pageCount = 1;
        }
        return graphic;
    } catch (const std::exception& e) {
        LogFailure("LoadDecryptedGraphicEx", fileName, e);
        pageCount = 0;
        return nullptr;
    }
}

std::unique_ptr<TGraphic> LoadDecryptedGraphic(const QString& fileName, const QString& password, int page,
                                               bool fullRAW) {
    int pageCount = 0;
    return LoadDecryptedGraphicEx(fileName, password, page, fullRAW, pageCount);
}

// Tries F.dump beside the file first and a new file in the temporary folder second. Exclusive
// creation means that an earlier dump is not overwritten: when F.dump exists, the data goes to the
// temporary folder. The log is the only place that tells where the data was kept.
void DumpCryptStream(QIODevice& stream, const QString& fileName) {
    try {
        int error = 0;
        const QString besideName = fileName + DumpSuffix;
        if (const std::unique_ptr<TCreatedFile> beside = CreateExclusiveFile(besideName, error)) {
            if (CopyToDump(stream, *beside)) {
                // Closed before the error is read, so that an error raised by closing is seen too.
                // Success is logged only after that.
                beside->close();
                if (beside->Error() == 0) {
                    EventLog(QStringLiteral(":DumpCryptStream() kept in ") + besideName);
                    return;
                }
            }
            beside->close();
            // This deletes only what was created a moment ago, since an existing F.dump would have
            // made the creation fail. An incomplete dump must not stay under a name that promises
            // the whole data.
            PlatformDeleteFile(besideName);
        }
        QString tempName;
        if (const std::unique_ptr<TCreatedFile> temp = CreateUniqueFileWithSuffix(
                GetTempDirectory(), TempDumpPrefix, TempDumpSuffix, tempName, error)) {
            const bool copied = CopyToDump(stream, *temp);
            temp->close();
            if (copied && temp->Error() == 0)
                EventLog(QStringLiteral(":DumpCryptStream() kept in ") + tempName);
            else
                EventLog(QStringLiteral(":DumpCryptStream() could not keep the data of ") + fileName);
        }
    } catch (...) {
        // The second attempt's errors are not the caller's concern; the caller already reports 10.
    }
}
