/*
 * Encrypts, decrypts, resaves and loads real files in a temporary folder and checks after each
 * step the result code, the content, the file mode and what is left beside the file. Pictures and
 * videos run through the same cases by way of FileCases, since they take different routes. Trouble
 * is injected through a hook in the file replacement, which returns an error for a chosen step, or
 * kills a forked child in the middle of its work. The rule behind most tests is that a name holds
 * either its old content or the complete new one.
 */
#include "DECCipherBlowfish.h"
#include "EncryptionTestSupport.h"
#include "SettingsTestSupport.h"
#include "uBitmap.h"
#include "uCRC32.h"
#include "uCryptFiles.h"
#include "uEncryptionOptions.h"
#include "uFileAssociations.h"
#include "uJPEGImage.h"
#include "uLockFiles.h"
#include "uMediaAssociations.h"
#include "uNeighbourServices.h"
#include "uRegistryStore.h"
#include "uReplaceFile.h"
#include "uSettings.h"
#include "uStrongCrypt.h"
#include "uTiffImage.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString Password = QStringLiteral("secret");
// Differs from the right password in the case of one letter.
const QString WrongPassword = QStringLiteral("Secret");
constexpr qint64 Chunk = 32768;
// Four chunks, the last one short; even, so the wipe's last event lands on the size itself.
constexpr qint64 FileSize = 3 * Chunk + 2000;

template <typename T> QByteArray LE(T value) {
    QByteArray bytes(sizeof(T), Qt::Uninitialized);
    qToLittleEndian<T>(value, bytes.data());
    return bytes;
}

template <typename T> void Put(QByteArray& bytes, qsizetype offset, T value) {
    qToLittleEndian<T>(value, bytes.data() + offset);
}

// An unreadable file and an empty one both give an empty array, so comparisons use expected
// content that is not empty.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The mode is set after closing because the one given at creation is subject to the umask, and an
// existing file would keep its old mode. A file left at 0444 cannot be opened here again by an
// ordinary user, so tests that reuse a name make it writable first.
void WriteFile(const QString& path, const QByteArray& bytes, mode_t mode = 0644) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

bool Exists(const QString& path) {
    struct stat info;
    // lstat looks at the name itself, so a symbolic link counts as existing even when its target
    // does not.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

mode_t ModeOf(const QString& path) {
    struct stat info;
    // Drops the file type and keeps the permission bits. A missing file gives 0, which no expected
    // mode equals.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Produces the bytes of a version-3 file without going through the file routines under test, so a
// test can start from an encrypted file.
QByteArray Encrypted(const QByteArray& plain, const QString& password = Password) {
    QByteArray source = plain;
    QBuffer in(&source);
    in.open(QIODevice::ReadOnly);
    QByteArray coded;
    QBuffer out(&coded);
    out.open(QIODevice::WriteOnly);
    EXPECT_TRUE(EncryptStreamV3(in, out, password));
    return coded;
}

QByteArray DecryptedFile(const QString& path, const QString& password = Password) {
    QByteArray plain;
    QBuffer stream(&plain);
    stream.open(QIODevice::ReadWrite);
    // A failure returns a text that no test expects, so it cannot pass for an empty file.
    return DecryptFileToMemory(path, password, stream) ? plain : QByteArray("not decrypted");
}

// A version-2 file laid out by hand: one run of Blowfish ciphertext after a 584-byte header.
QByteArray V2File(const QByteArray& plain, const QString& password) {
    const QByteArray salt = Hex("0102030405060708090A0B0C0D0E0F10");
    QByteArray header(584, '\x5A');
    header.replace(1, 16, salt);
    // The size of the plain text, which is also that of the ciphertext. The zero written at 568
    // says that the data follows the header directly.
    Put<qint64>(header, 24, plain.size());
    Put<quint32>(header, 32, StringCRC(password));
    Put<quint32>(header, 36, TCipher_Blowfish::Class()->Identity());
    Put<quint32>(header, 568, 0);
    QByteArray source = plain;
    QBuffer in(&source);
    in.open(QIODevice::ReadOnly);
    QByteArray coded;
    QBuffer out(&coded);
    out.open(QIODevice::WriteOnly);
    EncryptStreamWithPassword(in, out, password, salt, plain.size(), TCipher_Blowfish::Class());
    return Hex("5A2E4C554D5243525402FF") + header + coded;
}

// A version-1 file of sub-version 1 with its data check: plain xor password xor seed.
QByteArray V1File(const QByteArray& plain, const QByteArray& ansiPassword) {
    const QByteArray seed = Hex("11223344");
    QByteArray data = plain;
    // The password and the seed repeat, every 4 bytes for the seed. The password must have at
    // least one byte, since its length is the divisor.
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(data[i] ^ ansiPassword[i % ansiPassword.size()] ^ seed[i % 4]);
    quint32 passwordCRC = 0;
    CalcAnsiStringCRC32(ansiPassword, passwordCRC);
    quint32 dataCRC = 0;
    CalcBufferCRC32(plain.constData(), plain.size(), dataCRC, CRC32StandardStart);
    QByteArray header(292, '\x5A');
    header[0] = 1;
    header.replace(4, 4, seed);
    Put<qint32>(header, 8, qint32(data.size()));
    Put<quint32>(header, 12, passwordCRC);
    // Turns the data check on, so the reader compares the CRC at 20, taken over the plain text,
    // with what it has unscrambled.
    header[16] = 1;
    Put<quint32>(header, 20, dataCRC);
    Put<quint32>(header, 288, 0);
    return Hex("002E4C554D52435254010E") + header + data;
}

// An uncompressed RGB TIFF whose page k is widths[k] pixels wide.
QByteArray ThreePageTiff(const int (&widths)[3], int height) {
    QByteArray tiff("II*\0", 4);
    // Remembers where the offset of the next directory belongs. It is written as 0 first and
    // filled in once that directory's place is known; a 0 that stays marks the last page.
    qsizetype nextOffsetAt = tiff.size();
    tiff += LE<quint32>(0);
    for (int page = 0; page < 3; ++page) {
        // For each page come the pixels, three sample sizes and then the directory. With width 4
        // and height 3, the pixels take bytes 8 to 43, the sizes 44 to 49, and the directory
        // starts at 50, which is put at offset 4.
        const quint32 pixelsAt = quint32(tiff.size());
        const quint32 pixelBytes = quint32(widths[page] * height * 3);
        for (quint32 i = 0; i < pixelBytes; ++i)
            tiff += char(40 * page + int(i % 3) * 70);
        // TIFF wants directories at even offsets. Width 5 and height 3 give 45 bytes of pixels, so
        // one byte is added there.
        if (tiff.size() % 2)
            tiff += '\0';
        const quint32 bitsAt = quint32(tiff.size());
        tiff += LE<quint16>(8) + LE<quint16>(8) + LE<quint16>(8);
        Put<quint32>(tiff, nextOffsetAt, quint32(tiff.size()));
        // Writes one directory entry of 12 bytes. A single Short may be written as a 32-bit value
        // because the low bytes come first and land where a reader expects them.
        const auto entry = [&](quint16 tag, quint16 type, quint32 count, quint32 value) {
            tiff += LE(tag) + LE(type) + LE(count) + LE(value);
        };
        constexpr quint16 Short = 3, Long = 4;
        // The count must equal the number of entries that follow, and TIFF requires these in
        // rising order of their tags.
        tiff += LE<quint16>(10);
        entry(256, Long, 1, quint32(widths[page]));
        entry(257, Long, 1, quint32(height));
        // Three Shorts need 6 bytes and do not fit into the 4 of the value field, so the entry
        // holds their offset instead.
        entry(258, Short, 3, bitsAt);
        entry(259, Short, 1, 1); // no compression
        entry(262, Short, 1, 2); // RGB
        entry(273, Long, 1, pixelsAt);
        entry(277, Short, 1, 3);
        entry(278, Long, 1, quint32(height));
        entry(279, Long, 1, pixelBytes);
        entry(284, Short, 1, 1);
        nextOffsetAt = tiff.size();
        tiff += LE<quint32>(0);
    }
    return tiff;
}

// Makes the replacement fail at a step for the length of a test.
class TScopedFault {
public:
    // The hook is global, and the destructor clears it instead of putting back an earlier one, so
    // two of these must not be nested.
    explicit TScopedFault(TReplaceFileFaultHook hook) { SetReplaceFileFaultHook(std::move(hook)); }
    ~TScopedFault() { SetReplaceFileFaultHook({}); }
};

TReplaceFileFaultHook FailAt(std::initializer_list<std::pair<TReplaceFileStep, int>> faults) {
    // The list is copied because the array behind an initializer_list ends with the call, while
    // the hook lives on.
    const std::vector<std::pair<TReplaceFileStep, int>> list(faults);
    // Called before a step of the replacement; an errno value makes that step fail, and 0 lets it
    // go ahead.
    return [list](TReplaceFileStep step) {
        for (const auto& [failing, error] : list)
            if (failing == step)
                return error;
        return 0;
    };
}

// One progress report. The comparison lets a whole event be checked at once, name included.
struct TEvent {
    QString Name;
    qint64 Total = 0;
    qint64 Done = 0;
    bool operator==(const TEvent&) const = default;
};

// GoogleTest finds this through the type's namespace and uses it to print an event when a check
// fails.
void PrintTo(const TEvent& event, std::ostream* out) {
    *out << event.Name.toStdString() << " " << event.Done << "/" << event.Total;
}

// The table: a picture goes through memory, a video is encrypted in place.
struct TFileCase {
    const char* Name;
    const char* FileName;
    // Decides which progress figures are expected: the writer's own, or halved ones followed by
    // the overwriting of the old file.
    bool InMemory;
    // The names of the counters in the "Stat" section of the settings that go up with each kind of
    // call.
    const char* EncryptCounter;
    const char* DecryptCounter;
};
const TFileCase FileCases[] = {
    {"picture", "photo.jpg", true, "EI", "DI"},
    {"video", "clip.mp4", false, "EF", "DF"},
};

class TCryptFiles : public testing::Test {
protected:
    // The associations and picture formats are global to the process. The associations are
    // replaced for this suite and put back at its end; TIFF is registered only when it is not
    // there yet, as registrations stay.
    static void SetUpTestSuite() {
        InitCiphers();
        FPreviousAssociations = FileAssociations();
        SetFileAssociations(TFileAssociations::SharedInstance());
        RegisterBasicPictureFormats();
        if (TPictureFormats::Instance().ClassByName(QStringLiteral("TTiffImage")).IsEmpty())
            TPictureFormats::Instance().RegisterFileFormat(
                QStringLiteral("tif"), QStringLiteral("TIFF images"), TTiffImage::GraphicClass());
    }
    static void TearDownTestSuite() { SetFileAssociations(FPreviousAssociations); }

    QString PathOf(const QString& name) const { return FDir.filePath(name); }

    // The three names the file routines may put beside a file: the new content being written, the
    // old content on its way out, and new content saved after a failed write.
    void ExpectNoLeftovers(const QString& path) {
        for (const char* suffix : {".tmp", ".erased", ".dump"})
            EXPECT_FALSE(Exists(path + QLatin1StringView(suffix))) << suffix;
    }

    // The returned callback holds a pointer to the fixture and appends to FEvents without clearing
    // it; it leaves the break flag alone, so the work runs to its end.
    TCryptFileProgressEvent Recorder() {
        return [this](const QString& name, qint64 total, qint64 done, bool&) {
            FEvents.push_back({name, total, done});
        };
    }

    static int Counter(const char* code) {
        // A counter that was not written yet reads as 0. The settings are separate for each test,
        // so counts start afresh.
        return AppSettings().ReadInteger(QStringLiteral("Stat"), QLatin1StringView(code), 0);
    }

    // Static because the suite's set-up and tear-down are, and both need it.
    static inline std::shared_ptr<IFileAssociations> FPreviousAssociations;
    TScopedSettingsFiles FSettings;
    QTemporaryDir FDir;
    std::vector<TEvent> FEvents;
};

TEST_F(TCryptFiles, RoundTripsKeepingTheModeAndLeavingNothingBehind) {
    for (const TFileCase& c : FileCases) {
        SCOPED_TRACE(c.Name);
        const QString path = PathOf(QLatin1StringView(c.FileName));
        const QByteArray original = Pattern(FileSize, 7);
        // A read-only file can still be replaced, since a rename needs write permission for the
        // folder and not for the file. The new file must then take over this mode.
        WriteFile(path, original, 0444);

        FEvents.clear();
        ASSERT_EQ(CryptGraphicFileV3(path, Password, 0, Recorder()), CryptResultOk);
        EXPECT_TRUE(IsEncryptedFile(path));
        EXPECT_EQ(ModeOf(path), 0444u);
        ExpectNoLeftovers(path);
        EXPECT_EQ(Counter(c.EncryptCounter), 1);
        ASSERT_FALSE(FEvents.empty());
        const QString erased = path + QStringLiteral(".erased");
        if (c.InMemory) {
            // The writer's own figures, unchanged.
            EXPECT_EQ(FEvents.front(), (TEvent{path, FileSize, Chunk}));
            EXPECT_EQ(FEvents.back(), (TEvent{path, FileSize, FileSize}));
        } else {
            // Writing is the first half; overwriting the old file, named F.erased, the second.
            EXPECT_EQ(FEvents.front(), (TEvent{path, FileSize, Chunk / 2}));
            EXPECT_EQ(FEvents[3], (TEvent{path, FileSize, FileSize / 2}));
            EXPECT_EQ(FEvents.back(), (TEvent{erased, FileSize, FileSize}));
        }
        // Only the video reports events under the name with ".erased"; for the picture, none must
        // appear.
        EXPECT_EQ(std::count_if(FEvents.begin(), FEvents.end(),
                                [&](const TEvent& e) { return e.Name == erased; }) > 0,
                  !c.InMemory);

        const QByteArray encrypted = ReadFile(path);
        // Encrypting twice is refused and a wrong password is turned down, both before anything is
        // written: the bytes on disk stay the same.
        EXPECT_EQ(CryptGraphicFileV3(path, Password, 0), CryptResultAlreadyEncrypted);
        EXPECT_EQ(DecryptGraphicFile(path, WrongPassword), CryptResultUndefined);
        EXPECT_EQ(ReadFile(path), encrypted);

        ASSERT_EQ(DecryptGraphicFile(path, Password), CryptResultOk);
        EXPECT_EQ(ReadFile(path), original);
        EXPECT_EQ(ModeOf(path), 0444u);
        ExpectNoLeftovers(path);
        // The attempt with the wrong password counts too, so two calls make 2.
        EXPECT_EQ(Counter(c.DecryptCounter), 2);

        // On a file that is not encrypted the two routines differ: this one names the reason,
        // while DecryptGraphicFile reports an undefined result.
        EXPECT_EQ(VelmarcDecryptFileEx(path, Password), CryptResultNotEncrypted);
        EXPECT_EQ(DecryptGraphicFile(path, Password), CryptResultUndefined);
        EXPECT_EQ(ReadFile(path), original);
        ExpectNoLeftovers(path);
    }
}

// A caller that locked the name for a change of its own after ours keeps it locked; without one, the
// name is free again when the routine ends.
TEST_F(TCryptFiles, ANameItsCallerLockedStaysLocked) {
    TLockFiles& locks = TLockFiles::Instance();
    const QString path = PathOf(QStringLiteral("photo.jpg"));
    WriteFile(path, Pattern(FileSize, 5), 0644);
    // The first round shows that the routines release the lock they take themselves. In the
    // second, the caller's lock is there before they start and must outlast both of them.
    for (const bool callerLocked : {false, true}) {
        SCOPED_TRACE(callerLocked);
        if (callerLocked)
            locks.AddLockedFile(path, 60000);
        ASSERT_EQ(CryptGraphicFileV3(path, Password, 0), CryptResultOk);
        EXPECT_EQ(locks.IsFileLocked(path), callerLocked);
        ASSERT_EQ(DecryptGraphicFile(path, Password), CryptResultOk);
        EXPECT_EQ(locks.IsFileLocked(path), callerLocked);
        // The temporary name does not stay locked, whatever the caller did with the name itself.
        EXPECT_FALSE(locks.IsFileLocked(path + QStringLiteral(".tmp")));
        locks.RemoveLockedFile(path);
    }
}

TEST_F(TCryptFiles, OldVersionsDecryptThroughMemory) {
    // 65635 bytes, two chunks of version 3 and 99 bytes more, which these older versions store as
    // one run.
    const QByteArray plain = Pattern(2 * Chunk + 99, 3);
    const struct {
        const char* Name;
        QByteArray File;
    } cases[] = {
        {"version 1", V1File(plain, Password.toLatin1())},
        {"version 2", V2File(plain, Password)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = PathOf(QStringLiteral("old.jpg"));
        WriteFile(path, c.File, 0444);
        // A wrong password leaves the old file as it is; it is not rewritten in a newer version
        // either.
        EXPECT_EQ(DecryptGraphicFile(path, WrongPassword), CryptResultUndefined);
        EXPECT_EQ(ReadFile(path), c.File);
        ASSERT_EQ(DecryptGraphicFile(path, Password, Recorder()), CryptResultOk);
        EXPECT_EQ(ReadFile(path), plain);
        EXPECT_EQ(ModeOf(path), 0444u);
        ExpectNoLeftovers(path);
        // Both rounds use the same name, and the file kept its mode of 0444, so WriteFile could
        // not open it for the second version otherwise.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    }
    // Only the in-place route reports progress.
    EXPECT_TRUE(FEvents.empty());
}

TEST_F(TCryptFiles, AStopAfterTheFirstChunkKeepsTheFile) {
    // Sets the flag at the first report, when one chunk has been coded and the new file has not
    // yet taken the name.
    const auto stopAtOnce = [](const QString&, qint64, qint64, bool& breakFlag) { breakFlag = true; };
    for (const TFileCase& c : FileCases) {
        SCOPED_TRACE(c.Name);
        const QString path = PathOf(QLatin1StringView(c.FileName));
        const QByteArray original = Pattern(FileSize, 11);
        WriteFile(path, original);
        EXPECT_EQ(CryptGraphicFileV3(path, Password, 0, stopAtOnce), CryptResultStopped);
        EXPECT_EQ(ReadFile(path), original);
        ExpectNoLeftovers(path);

        ASSERT_EQ(CryptGraphicFileV3(path, Password, 0), CryptResultOk);
        const QByteArray encrypted = ReadFile(path);
        // Decrypting a version-3 picture reports progress as well, unlike the older versions, or
        // this stop could not take effect.
        EXPECT_EQ(DecryptGraphicFile(path, Password, stopAtOnce), CryptResultStopped);
        EXPECT_EQ(ReadFile(path), encrypted);
        ExpectNoLeftovers(path);
    }
}

TEST_F(TCryptFiles, FailuresOfTheReplacementKeepTheFile) {
    // When hard links are refused with EPERM, the replacement moves the old file away and then the
    // new one in. If the second of these renames fails, the name is empty at that moment and the
    // old file has to be moved back.
    const struct {
        const char* Name;
        TReplaceFileFaultHook Hook;
    } faults[] = {
        {"writing F.tmp", FailAt({{TReplaceFileStep::WriteTemp, ENOSPC}})},
        {"the rename", FailAt({{TReplaceFileStep::RenameIn, EACCES}})},
        {"the first rename without hard links",
         FailAt({{TReplaceFileStep::Link, EPERM}, {TReplaceFileStep::RenameAway, EACCES}})},
        {"the second rename without hard links",
         FailAt({{TReplaceFileStep::Link, EPERM}, {TReplaceFileStep::RenameIn, EACCES}})},
    };
    for (const TFileCase& c : FileCases) {
        const QString path = PathOf(QLatin1StringView(c.FileName));
        const QByteArray original = Pattern(FileSize, 5);
        // Coded once before a fault is set, and written anew in each round so that decryption
        // meets the same fault from a known state.
        const QByteArray encrypted = Encrypted(original);
        for (const auto& fault : faults) {
            SCOPED_TRACE(testing::Message() << c.Name << ", " << fault.Name);
            const TScopedFault injected(fault.Hook);
            WriteFile(path, original);
            // Whichever step fails, the caller sees the same code, the old content is under its
            // name, and no helper file remains.
            EXPECT_EQ(CryptGraphicFileV3(path, Password, 0), CryptResultWriteError);
            EXPECT_EQ(ReadFile(path), original);
            ExpectNoLeftovers(path);
            WriteFile(path, encrypted);
            EXPECT_EQ(DecryptGraphicFile(path, Password), CryptResultWriteError);
            EXPECT_EQ(ReadFile(path), encrypted);
            ExpectNoLeftovers(path);
        }
        // Where there are no hard links, the two renames do the work.
        SCOPED_TRACE(c.Name);
        // Only the link fails here, which is not an error by itself: both directions must succeed
        // and keep the mode.
        const TScopedFault noLinks(FailAt({{TReplaceFileStep::Link, EPERM}}));
        WriteFile(path, original, 0444);
        ASSERT_EQ(CryptGraphicFileV3(path, Password, 0), CryptResultOk);
        ASSERT_EQ(DecryptGraphicFile(path, Password), CryptResultOk);
        EXPECT_EQ(ReadFile(path), original);
        EXPECT_EQ(ModeOf(path), 0444u);
        ExpectNoLeftovers(path);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    }
}

TEST_F(TCryptFiles, LeftoversAreUnlinkedAndOnlyOurRegularFiles) {
    const QString path = PathOf(QStringLiteral("clip.mp4"));
    const QByteArray original = Pattern(FileSize, 9);
    WriteFile(path, original);
    // A crash may leave F.erased as a second name of F: it goes without its content being touched.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(path + ".erased").constData()),
              0);
    // A temporary file from an interrupted run must not block the next one; it is removed and
    // written afresh.
    WriteFile(path + ".tmp", "half written");
    ASSERT_EQ(CryptGraphicFileV3(path, Password, 0), CryptResultOk);
    // F.erased shared its data with the file itself, so overwriting it before removal would have
    // destroyed the content that is compared here.
    EXPECT_EQ(DecryptedFile(path), original);
    ExpectNoLeftovers(path);

    // Anything but a regular file of ours refuses.
    ASSERT_TRUE(QDir().mkdir(path + ".tmp"));
    const QByteArray encrypted = ReadFile(path);
    // A folder under the temporary name is neither removed nor replaced: decryption fails, and the
    // rmdir below still finds it.
    EXPECT_EQ(DecryptGraphicFile(path, Password), CryptResultWriteError);
    EXPECT_EQ(ReadFile(path), encrypted);
    ASSERT_TRUE(QDir().rmdir(path + ".tmp"));
    // The link points to a file that does not exist. Had the routine opened the temporary name
    // through it, that file would have been created, which the last check rules out.
    ASSERT_TRUE(QFile::link(PathOf(QStringLiteral("elsewhere")), path + ".tmp"));
    EXPECT_EQ(DecryptGraphicFile(path, Password), CryptResultWriteError);
    EXPECT_EQ(ReadFile(path), encrypted);
    EXPECT_FALSE(Exists(PathOf(QStringLiteral("elsewhere"))));
}

TEST_F(TCryptFiles, ResavingNeedsTheRightPasswordAndKeepsNewContentWhenWritingFails) {
    const QString path = PathOf(QStringLiteral("photo.jpg"));
    const QByteArray original = Pattern(FileSize, 13);
    QByteArray newContent = Pattern(Chunk + 10, 17);
    QBuffer newPlain(&newContent);
    newPlain.open(QIODevice::ReadOnly);

    WriteFile(path, original, 0444);
    // Resaving is refused for a plain file, so this call cannot turn one into an encrypted file.
    EXPECT_EQ(ResaveEncryptedFile(path, Password, newPlain), CryptResultNotEncrypted);
    EXPECT_EQ(ReadFile(path), original);

    const QByteArray encrypted = Encrypted(original);
    WriteFile(path, encrypted, 0444);
    // The password is compared with the one the file has before anything is replaced; otherwise
    // new content would be stored under a password its owner does not know.
    EXPECT_EQ(ResaveEncryptedFile(path, WrongPassword, newPlain), CryptResultWrongPassword);
    EXPECT_EQ(ReadFile(path), encrypted);

    // The stream stands at 100, yet the whole content is saved, so the routine goes back to the
    // start by itself.
    newPlain.seek(100);
    ASSERT_EQ(ResaveEncryptedFile(path, Password, newPlain), CryptResultOk);
    EXPECT_EQ(DecryptedFile(path), newContent);
    EXPECT_EQ(ModeOf(path), 0444u);
    ExpectNoLeftovers(path);

    const QByteArray resaved = ReadFile(path);
    {
        // When writing fails, the new content exists nowhere else. It is kept encrypted in F.dump,
        // readable by the owner alone, and the old file stays in place.
        const TScopedFault injected(FailAt({{TReplaceFileStep::WriteTemp, ENOSPC}}));
        EXPECT_EQ(ResaveEncryptedFile(path, Password, newPlain), CryptResultWriteError);
    }
    EXPECT_EQ(ReadFile(path), resaved);
    EXPECT_FALSE(Exists(path + ".tmp"));
    EXPECT_EQ(ModeOf(path + ".dump"), 0600u);
    EXPECT_EQ(DecryptedFile(path + ".dump"), newContent);

    // An older dump is never written over: the next one goes to the temporary folder.
    QTemporaryDir tempFolder;
    // The temporary folder is taken from TMPDIR, which points to a folder of this test during the
    // call, so the dump can be found without searching a shared one.
    const QByteArray previousTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tempFolder.path()));
    {
        // The F.dump of the first failure is still there, so the second failure has to find
        // another place.
        const TScopedFault injected(FailAt({{TReplaceFileStep::RenameIn, EACCES}}));
        EXPECT_EQ(ResaveEncryptedFile(path, Password, newPlain), CryptResultWriteError);
    }
    qputenv("TMPDIR", previousTemp);
    EXPECT_EQ(ReadFile(path), resaved);
    const QStringList dumps =
        QDir(tempFolder.path()).entryList({QStringLiteral("~*.crypt_dump")}, QDir::Files);
    ASSERT_EQ(dumps.size(), 1);
    // "~", six characters and ".crypt_dump", which has 11, make a name of 18.
    EXPECT_EQ(dumps.front().size(), 1 + 6 + 11);
    const QString tempDump = tempFolder.filePath(dumps.front());
    EXPECT_EQ(ModeOf(tempDump), 0600u);
    EXPECT_EQ(DecryptedFile(tempDump), newContent);
}

TEST_F(TCryptFiles, AHeldDescriptorReadsTheWipeButASecondNameKeepsThePhoto) {
    const QString path = PathOf(QStringLiteral("clip.mp4"));
    const QByteArray original = Pattern(FileSize, 21);
    WriteFile(path, original);
    // Opened before encryption, this descriptor stays with the old data even after its name is
    // gone, so it shows what became of the bytes on disk.
    QFile held(path);
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    ASSERT_EQ(VelmarcEncryptFileEx(path, Password), CryptResultOk);
    ASSERT_TRUE(held.seek(0));
    const QByteArray seen = held.readAll();
    ASSERT_EQ(seen.size(), original.size());
    // The old data was overwritten in place, so the size is unchanged but no block of 4096 bytes
    // is the same. The last block has 2000 bytes.
    for (qsizetype at = 0; at < seen.size(); at += 4096)
        EXPECT_NE(seen.mid(at, 4096), original.mid(at, 4096)) << "block at " << at;
    EXPECT_EQ(DecryptedFile(path), original);

    // A second name of the photo is another file to the user: it keeps the photo.
    const QString secondName = PathOf(QStringLiteral("clip copy.mp4"));
    ASSERT_EQ(DecryptGraphicFile(path, Password), CryptResultOk);
    // A hard link shares its data with the first name, so overwriting the old content would
    // destroy the second file as well. Here the old name is just removed and the content stays.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(secondName).constData()), 0);
    ASSERT_EQ(VelmarcEncryptFileEx(path, Password), CryptResultOk);
    EXPECT_EQ(ReadFile(secondName), original);
    ExpectNoLeftovers(path);
}

TEST_F(TCryptFiles, AKillAtAnyMomentLeavesTheOriginalOrAWholeEncryptedFile) {
    // 3 MiB: 96 chunks written (events 1-96) in four writes of up to 1 MB, the last one at the commit;
    // then 768 blocks overwritten (events 97-864).
    constexpr qint64 Size = 3 * 1024 * 1024;
    enum class TAt { Write, Event, Link, Rename };
    const struct {
        const char* Name;
        // Write and Event count occurrences up to Count. Link and Rename kill at the first such
        // step without looking at it.
        TAt At;
        int Count;
        // Tells which content the name holds at the moment of the kill. The change comes with the
        // rename: after event 96 it is still the original, and at event 97 the encrypted file is
        // in place.
        bool Encrypted;
    } moments[] = {
        {"first megabyte being written", TAt::Write, 1, false},
        {"second megabyte being written", TAt::Write, 2, false},
        {"last bytes being written", TAt::Write, 4, false},
        {"after the first chunk", TAt::Event, 1, false},
        {"halfway", TAt::Event, 48, false},
        {"before the last chunk", TAt::Event, 95, false},
        {"after the last chunk", TAt::Event, 96, false},
        {"before the hard link", TAt::Link, 1, false},
        {"between link and rename", TAt::Rename, 1, false},
        {"first block overwritten", TAt::Event, 97, true},
        {"halfway through overwriting", TAt::Event, 500, true},
        {"everything overwritten", TAt::Event, 864, true},
    };
    const QString path = PathOf(QStringLiteral("large.mp4"));
    const QByteArray original = Pattern(Size, 31);
    for (const auto& moment : moments) {
        SCOPED_TRACE(moment.Name);
        WriteFile(path, original);
        // The work runs in a child because SIGKILL cannot be caught: no destructor runs and no
        // file is tidied up, just as in a real crash.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int writes = 0;
            int events = 0;
            SetReplaceFileFaultHook([&](TReplaceFileStep step) {
                // The counter goes up only for writes to the temporary file, and only in the cases
                // that ask for them.
                if ((moment.At == TAt::Write && step == TReplaceFileStep::WriteTemp &&
                     ++writes == moment.Count) ||
                    (moment.At == TAt::Link && step == TReplaceFileStep::Link) ||
                    (moment.At == TAt::Rename && step == TReplaceFileStep::RenameIn))
                    ::raise(SIGKILL);
                return 0;
            });
            // Getting past this call means the kill did not happen. The child then leaves with
            // _exit, so it neither removes the temporary folder nor runs on into the parent's
            // tests, and its code shows the result.
            const int result =
                VelmarcEncryptFileEx(path, Password, [&](const QString&, qint64, qint64, bool&) {
                    if (moment.At == TAt::Event && ++events == moment.Count)
                        ::raise(SIGKILL);
                });
            ::_exit(100 + result);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child that ended by itself fails here, so a moment that no longer occurs cannot pass
        // unnoticed.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

        if (moment.Encrypted) {
            ASSERT_TRUE(IsEncryptedFile(path));
            // The old file may still lie there half overwritten as F.erased; this next run on the
            // same name also clears it away.
            EXPECT_EQ(DecryptGraphicFile(path, Password), CryptResultOk);
        } else {
            ASSERT_EQ(ReadFile(path), original);
            // What the kill left behind does not stand in the way of the next run.
            ASSERT_EQ(VelmarcEncryptFileEx(path, Password), CryptResultOk);
            EXPECT_EQ(DecryptGraphicFile(path, Password), CryptResultOk);
        }
        EXPECT_EQ(ReadFile(path), original);
        ExpectNoLeftovers(path);
    }
}

TEST_F(TCryptFiles, MediaExtensionsKeepTheSubstringTest) {
    for (const char* extension : {".mov", ".avi", ".mkv", ".mp4"})
        AppSettings().WriteString(MediaAssociationsSection + u'\\' + QLatin1StringView(extension), QString(),
                                  QString());
    // The options keep what they read earlier, so new entries count only after a refresh.
    EncryptionOptions().Refresh();
    // An extension matches when it is part of the registered text, so ".mp" passes because of
    // ".mp4". Case does not matter, a name without an extension fails, and a dot in the folder
    // name is not taken for one.
    const struct {
        const char* FileName;
        bool Media;
    } cases[] = {
        {"/v/clip.mp4", true},  {"/v/clip.MOV", true}, {"/v/clip.mp", true},
        {"/v/clip.wmv", false}, {"/v/clip", false},    {"/v.mp4/clip", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.FileName);
        EXPECT_EQ(EncryptionOptions().IsMediaExt(QLatin1StringView(c.FileName)), c.Media);
        EXPECT_EQ(IsEncryptableMediaFile(QLatin1StringView(c.FileName)), c.Media);
    }
}

TEST_F(TCryptFiles, LoadsEncryptedPictures) {
    // A different width for each page makes it possible to tell from the picture which page was
    // loaded.
    const int widths[3] = {4, 5, 6};
    const QString tiffPath = PathOf(QStringLiteral("pages.tif"));
    WriteFile(tiffPath, Encrypted(ThreePageTiff(widths, 3)));
    int pageCount = 0;
    // Pages count from 0, so page 2 is the third, 6 pixels wide. A page of -1 gives the first one,
    // and the page count is 3 either way.
    std::unique_ptr<TGraphic> graphic = LoadDecryptedGraphicEx(tiffPath, Password, 2, false, pageCount);
    auto* tiff = dynamic_cast<TTiffImage*>(graphic.get());
    ASSERT_NE(tiff, nullptr);
    EXPECT_EQ(tiff->Page(), 2);
    EXPECT_EQ(tiff->Width(), 6);
    EXPECT_EQ(pageCount, 3);
    graphic = LoadDecryptedGraphicEx(tiffPath, Password, -1, false, pageCount);
    ASSERT_NE(graphic, nullptr);
    EXPECT_EQ(graphic->Width(), 4);
    EXPECT_EQ(pageCount, 3);

    QImage pixels(16, 8, QImage::Format_BGR888);
    pixels.fill(Qt::darkCyan);
    TJPEGImage jpeg;
    ASSERT_TRUE(jpeg.Assign(TBitmap(pixels)));
    const QString jpegPath = PathOf(QStringLiteral("photo.jpg"));
    WriteFile(jpegPath, Encrypted(jpeg.SaveToBytes()));
    graphic = LoadDecryptedGraphic(jpegPath, Password, -1, false);
    ASSERT_NE(dynamic_cast<TJPEGImage*>(graphic.get()), nullptr);
    EXPECT_EQ(graphic->Width(), 16);
    EXPECT_EQ(graphic->Height(), 8);

    // A wrong password gives no picture and sets the page count to 0, although the variable still
    // held 3 from the TIFF.
    EXPECT_EQ(LoadDecryptedGraphicEx(jpegPath, WrongPassword, -1, false, pageCount), nullptr);
    EXPECT_EQ(pageCount, 0);
    WriteFile(jpegPath, jpeg.SaveToBytes());
    // A picture that is not encrypted is not loaded either, even though the file itself is a valid
    // JPEG.
    EXPECT_EQ(LoadDecryptedGraphic(jpegPath, Password, -1, false), nullptr);
}

} // namespace
