/*
 * Tests editing of resources, keyed by type, name and language, in a store appended to an ELF
 * program. The fixture copies a real program into a temporary folder, and the tests open a session
 * on it, read or change entries through the handle, then end the session by writing or discarding.
 * The results are checked from outside the session: the original bytes must still lead the file,
 * the entries are read back through TAppendedStore, and the program must still run. Icons use the
 * same entries, with a group listing the numbers of its images.
 */
#include "acWorkRes.h"
#include "uAppendedStore.h"
#include "uPlatformLog.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// A file that cannot be opened reads as empty, so comparing the result with non-empty bytes also
// catches a missing file.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE leaves just this helper, and it needs a void return type. The calling test goes on
// after a failure here, though it is marked as failed.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

void Put16(QByteArray& out, quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void Put32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// A .ico of icons of the given sizes, each image a distinct byte pattern of `width` bytes.
QByteArray MakeIco(const std::vector<int>& widths) {
    QByteArray ico;
    Put16(ico, 0);
    Put16(ico, 1);
    Put16(ico, static_cast<quint16>(widths.size()));
    // Image data starts after the 6-byte header and one 16-byte entry per icon. For widths 16 and
    // 32 the first image lies at 38 and has 56 bytes, the second lies at 94 and has 72, and the
    // file ends at 166.
    quint32 offset = 6 + 16 * static_cast<quint32>(widths.size());
    QByteArray images;
    for (int width : widths) {
        const QByteArray image(width + 40, static_cast<char>(width));
        // Width and height are one byte each in an entry, so widths passed here must stay below
        // 256.
        ico.append(static_cast<char>(width));
        ico.append(static_cast<char>(width));
        ico.append(char(0));
        ico.append(char(0));
        Put16(ico, 1);
        Put16(ico, 32);
        Put32(ico, static_cast<quint32>(image.size()));
        Put32(ico, offset);
        offset += static_cast<quint32>(image.size());
        images.append(image);
    }
    return ico + images;
}

// Reads the image numbers out of a stored icon group. The count is at byte 4, and the entries of
// 14 bytes start at byte 6 with the number in their last two bytes, so the first two numbers are
// at 18 and 32. A missing group gives an empty list.
std::vector<int> GroupIds(TResourceUpdate* handle, const TResourceId& group, quint16 language) {
    const auto data = GetResourceData(handle, ResourceTypeGroupIcon, group, language);
    std::vector<int> ids;
    if (!data)
        return ids;
    const int count = qFromLittleEndian<quint16>(data->Data.constData() + 4);
    for (int i = 0; i < count; ++i)
        ids.push_back(qFromLittleEndian<quint16>(data->Data.constData() + 6 + 14 * i + 12));
    return ids;
}

class WorkRes : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FProgram = FDir.filePath(QStringLiteral("Commands"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(LUMORIA_COMMANDS_PROGRAM), FProgram));
        // These permissions amount to 0750, a mode unlikely to arise by default, so a rewrite that
        // loses the mode shows up in the later check.
        ASSERT_TRUE(QFile::setPermissions(FProgram, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                        QFileDevice::ExeGroup));
        FProgramBytes = ReadAll(FProgram);
    }

    // The store's entries as "type/name/language=data".
    QStringList StoreContents() const {
        const TAppendedStore store = TAppendedStore::Open(FProgram);
        QStringList out;
        for (const TStoreEntry& entry : store.Entries()) {
            QFile file(FProgram);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            file.seek(entry.Offset);
            out << QStringLiteral("%1/%2/%3=%4")
                       .arg(entry.Type, entry.Name)
                       .arg(entry.Language)
                       .arg(QString::fromLatin1(file.read(entry.Size)));
        }
        return out;
    }

    // A crash and a non-zero exit code both count as failure, as does a program that has not
    // finished after 30 seconds.
    bool Runs() const {
        QProcess process;
        process.start(FProgram, {});
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    QTemporaryDir FDir;
    QString FProgram;
    QByteArray FProgramBytes;
};

// Named types and names sort before numbered ones, and numbers ascend: STYLE, then type 3, then
// RCDATA, which is type 10. Within RCDATA the names A and B come before number 7. Deleting with
// language 0 widens to the whole name if that language is missing, and with name 0 to the whole
// type if that name is missing too.
TEST_F(WorkRes, AddReplaceAndDeleteFollowTheRules) {
    struct TStep {
        TResourceId Type;
        TResourceId Name;
        quint16 Language;
        // No value asks for deletion; a value is stored, replacing an entry with the same type,
        // name and language.
        std::optional<QByteArray> Data;
    };
    const struct {
        const char* Case;
        std::vector<TStep> Steps;
        QStringList Expected;
    } cases[] = {
        {"named types before numbered ones, each in order",
         {{ResourceTypeRCData, QStringLiteral("B"), 0, QByteArray("b")},
          {QStringLiteral("STYLE"), QStringLiteral("S"), 0, QByteArray("s")},
          {ResourceTypeRCData, QStringLiteral("A"), 0, QByteArray("a")},
          {ResourceTypeRCData, 7, 0, QByteArray("seven")},
          {3, 2, 0, QByteArray("icon")}},
         {"STYLE/S/0=s", "#3/#2/0=icon", "RCDATA/A/0=a", "RCDATA/B/0=b", "RCDATA/#7/0=seven"}},
        {"languages in ascending order, replacing keeps one",
         {{ResourceTypeRCData, QStringLiteral("X"), 1049, QByteArray("ru")},
          {ResourceTypeRCData, QStringLiteral("X"), 0, QByteArray("neutral")},
          {ResourceTypeRCData, QStringLiteral("X"), 1049, QByteArray("ru2")}},
         {"RCDATA/X/0=neutral", "RCDATA/X/1049=ru2"}},
        {"deleting one language keeps the others",
         {{ResourceTypeRCData, QStringLiteral("X"), 0, QByteArray("a")},
          {ResourceTypeRCData, QStringLiteral("X"), 9, QByteArray("b")},
          {ResourceTypeRCData, QStringLiteral("X"), 9, std::nullopt}},
         {"RCDATA/X/0=a"}},
        {"an emptied type vanishes",
         {{ResourceTypeRCData, QStringLiteral("X"), 9, QByteArray("a")},
          {QStringLiteral("T"), QStringLiteral("Y"), 0, QByteArray("y")},
          {ResourceTypeRCData, QStringLiteral("X"), 9, std::nullopt}},
         {"T/Y/0=y"}},
        {"a missing language 0 deletes the whole name",
         {{ResourceTypeRCData, QStringLiteral("X"), 5, QByteArray("a")},
          {ResourceTypeRCData, QStringLiteral("X"), 6, QByteArray("b")},
          {ResourceTypeRCData, QStringLiteral("Z"), 0, QByteArray("z")},
          {ResourceTypeRCData, QStringLiteral("X"), 0, std::nullopt}},
         {"RCDATA/Z/0=z"}},
        {"a missing other language deletes nothing",
         {{ResourceTypeRCData, QStringLiteral("X"), 5, QByteArray("a")},
          {ResourceTypeRCData, QStringLiteral("X"), 6, std::nullopt}},
         {"RCDATA/X/5=a"}},
        {"a missing name 0 with language 0 deletes the whole type",
         {{ResourceTypeRCData, QStringLiteral("X"), 5, QByteArray("a")},
          {ResourceTypeRCData, 4, 0, QByteArray("b")},
          {QStringLiteral("T"), QStringLiteral("Y"), 0, QByteArray("y")},
          {ResourceTypeRCData, 0, 0, std::nullopt}},
         {"T/Y/0=y"}},
        {"a missing name otherwise deletes nothing",
         {{ResourceTypeRCData, QStringLiteral("X"), 5, QByteArray("a")},
          {ResourceTypeRCData, QStringLiteral("W"), 0, std::nullopt},
          {ResourceTypeRCData, 0, 3, std::nullopt},
          {99, 0, 0, std::nullopt}},
         {"RCDATA/X/5=a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // The second argument starts the session with an empty store, so a case does not see the
        // entries of the one before it. The third opens the session for writing.
        auto handle = BeginUpdateResourceW(FProgram, true, true);
        ASSERT_TRUE(handle);
        // Deletions that find nothing must succeed as well, so the steps are all expected to
        // return true.
        for (const TStep& step : c.Steps)
            EXPECT_TRUE(UpdateResourceW(handle.get(), step.Type, step.Name, step.Language, step.Data));
        ASSERT_TRUE(EndUpdateResourceW(std::move(handle), false));
        EXPECT_EQ(StoreContents(), c.Expected);
        EXPECT_EQ(ReadAll(FProgram).left(FProgramBytes.size()), FProgramBytes);
    }
}

TEST_F(WorkRes, AnEndKeepsTheProgramItsModeAndItRuns) {
    auto handle = BeginUpdateResourceW(FProgram, false, true);
    ASSERT_TRUE(handle);
    QBuffer stream;
    stream.setData(QByteArray("mobile file store"));
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
    // The stream is moved to byte 5 on purpose. The whole text is expected back, so loading must
    // start at the beginning of the stream and not at its current position.
    stream.seek(5);
    EXPECT_TRUE(
        LoadFileResourceFromStream(handle.get(), ResourceTypeRCData, QStringLiteral("MOBILE_FS"), stream));
    ASSERT_TRUE(EndUpdateResourceW(std::move(handle), false));

    EXPECT_EQ(ReadAll(FProgram).left(FProgramBytes.size()), FProgramBytes);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(FProgram).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0750u);
    EXPECT_EQ(TAppendedStore::Open(FProgram).Read(StoreTypeRCData, QStringLiteral("MOBILE_FS")),
              QByteArray("mobile file store"));
    EXPECT_TRUE(Runs());
    // Neither of these neighbouring files may remain after a successful end.
    EXPECT_FALSE(QFile::exists(FProgram + QStringLiteral(".tmp")));
    EXPECT_FALSE(QFile::exists(FProgram + QStringLiteral(".erased")));

    // A second session keeps what the first stored, reads it from the file and replaces the store.
    handle = BeginUpdateResourceW(FProgram, false, true);
    ASSERT_TRUE(handle);
    // InFile tells where an entry's data comes from: true for an entry the file already held when
    // the session began, false for one added during the session, as checked further down.
    const auto kept = GetResourceData(handle.get(), ResourceTypeRCData, QStringLiteral("MOBILE_FS"), 0);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->InFile);
    EXPECT_EQ(kept->Data, QByteArray("mobile file store"));
    EXPECT_TRUE(UpdateResourceW(handle.get(), QStringLiteral("VCLSTYLE"), QStringLiteral("Mobile_Style"), 0,
                                QByteArray("style")));
    const auto added =
        GetResourceData(handle.get(), QStringLiteral("VCLSTYLE"), QStringLiteral("Mobile_Style"), 0);
    ASSERT_TRUE(added);
    EXPECT_FALSE(added->InFile);
    ASSERT_TRUE(EndUpdateResourceW(std::move(handle), false));
    EXPECT_EQ(StoreContents(),
              QStringList({"VCLSTYLE/Mobile_Style/0=style", "RCDATA/MOBILE_FS/0=mobile file store"}));
    EXPECT_EQ(ReadAll(FProgram).left(FProgramBytes.size()), FProgramBytes);
    EXPECT_TRUE(Runs());

    // Deleting everything gives back the bare program.
    handle = BeginUpdateResourceW(FProgram, true, true);
    ASSERT_TRUE(EndUpdateResourceW(std::move(handle), false));
    EXPECT_EQ(ReadAll(FProgram), FProgramBytes);
}

TEST_F(WorkRes, DiscardLeavesTheFileByteIdentical) {
    auto handle = BeginUpdateResourceW(FProgram, false, true);
    ASSERT_TRUE(handle);
    EXPECT_TRUE(UpdateResourceW(handle.get(), ResourceTypeRCData, QStringLiteral("X"), 0, QByteArray("x")));
    // Ending with discard is a success, not an error, even though changes were pending.
    EXPECT_TRUE(EndUpdateResourceW(std::move(handle), true));
    EXPECT_EQ(ReadAll(FProgram), FProgramBytes);
    // A handle dropped without an end discards too.
    handle = BeginUpdateResourceW(FProgram, true, true);
    // The session was begun with an empty store, so a destructor that wrote its state would be a
    // change of intent; the file must stay as it was.
    handle.reset();
    EXPECT_EQ(ReadAll(FProgram), FProgramBytes);
}

// While a writer is open, both a second writer and a reader are refused, and the refusal carries
// an error text. Ending releases the file even when the edits are discarded. Readers do not
// exclude each other: the first one is kept in a variable so that it is still open when the second
// begins.
TEST_F(WorkRes, AWriterExcludesOthersUntilItsEnd) {
    auto writer = BeginUpdateResourceW(FProgram, false, true);
    ASSERT_TRUE(writer);
    QString error;
    EXPECT_FALSE(BeginUpdateResourceW(FProgram, false, true, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(BeginUpdateResourceW(FProgram, false, false));
    EXPECT_TRUE(EndUpdateResourceW(std::move(writer), true));
    auto reader = BeginUpdateResourceW(FProgram, false, false);
    EXPECT_TRUE(reader);
    EXPECT_TRUE(BeginUpdateResourceW(FProgram, false, false));
}

TEST_F(WorkRes, NonProgramsGiveNoHandle) {
    const QString text = FDir.filePath(QStringLiteral("text"));
    WriteAll(text, QByteArray("MZ not an ELF program"));
    const QString empty = FDir.filePath(QStringLiteral("empty"));
    WriteAll(empty, QByteArray());
    // Covers a file with other content, an empty file, a missing path and a folder. They must fail
    // even for reading, and with an error text.
    for (const QString& path : {text, empty, FDir.filePath(QStringLiteral("missing")), FDir.path()}) {
        SCOPED_TRACE(qPrintable(path));
        QString error;
        EXPECT_FALSE(BeginUpdateResourceW(path, false, false, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    // A null handle, as a failed begin returns, is reported as false by these calls and does not
    // crash.
    EXPECT_FALSE(EndUpdateResourceW(nullptr, false));
    EXPECT_FALSE(UpdateResourceW(nullptr, 1, 1, 0, QByteArray("x")));
}

TEST_F(WorkRes, ADamagedStoreReadsEmptyAndIsLogged) {
    // The store is built for the position right after the program, where it is then written, so
    // that the changed version is the one thing wrong with it.
    QByteArray store =
        BuildAppendedStore(FProgramBytes.size(), {{StoreTypeRCData, QStringLiteral("X"), 0, "x"}});
    qToLittleEndian<quint32>(5, store.data() + store.size() - 24); // the version
    WriteAll(FProgram, FProgramBytes + store);
    // The lambda captures nothing and can reach the list because it is static. Clearing it matters
    // when the test runs more than once in a process.
    static QStringList logged;
    logged.clear();
    SetPlatformLogHook([](const QString& text) { logged << text; });
    auto handle = BeginUpdateResourceW(FProgram, false, true);
    // The hook is removed right after the begin, so the damage has to be logged while the session
    // opens, not at the first read.
    SetPlatformLogHook(nullptr);
    ASSERT_TRUE(handle);
    EXPECT_FALSE(GetResourceData(handle.get(), ResourceTypeRCData, QStringLiteral("X"), 0));
    EXPECT_FALSE(GetIconGroupName(handle.get(), 0));
    EXPECT_FALSE(logged.isEmpty());
}

// A # followed by decimal digits up to 65535 is a number; other text stays a name, so #65536 and
// #1a are kept as written. RCDATA means 10 just for a type, since a resource may itself be named
// RCDATA. The way back follows the same distinction.
TEST_F(WorkRes, StoreTextsOfKeys) {
    const struct {
        const char* Text;
        bool IsType;
        TResourceId Id;
    } cases[] = {
        {"RCDATA", true, 10},
        {"#10", true, 10},
        {"#14", true, 14},
        {"#0", false, 0},
        {"#65535", false, 65535},
        {"#65536", false, QStringLiteral("#65536")},
        {"#1a", false, QStringLiteral("#1a")},
        {"#", false, QStringLiteral("#")},
        {"RCDATA", false, QStringLiteral("RCDATA")},
        {"#-1", false, QStringLiteral("#-1")},
        {"MOBILE_FS", false, QStringLiteral("MOBILE_FS")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_TRUE(ResourceIdFromStoreText(QString::fromLatin1(c.Text), c.IsType) == c.Id);
    }
    EXPECT_EQ(ResourceIdToStoreText(10, true), QStringLiteral("RCDATA"));
    EXPECT_EQ(ResourceIdToStoreText(10, false), QStringLiteral("#10"));
    EXPECT_EQ(ResourceIdToStoreText(QStringLiteral("Name"), true), QStringLiteral("Name"));
}

TEST_F(WorkRes, AnIconGoesInAndComesOutTheSame) {
    const QString icoFile = FDir.filePath(QStringLiteral("two.ico"));
    const QByteArray ico = MakeIco({16, 32});
    WriteAll(icoFile, ico);
    auto handle = BeginUpdateResourceW(FProgram, false, true);
    ASSERT_TRUE(handle);
    ASSERT_TRUE(LoadIconGroupFromFile(handle.get(), QStringLiteral("MAINICON"), 0, icoFile));
    // Image numbers start at 50 in a store that holds no icons yet.
    EXPECT_EQ(GroupIds(handle.get(), QStringLiteral("MAINICON"), 0), std::vector<int>({50, 51}));
    ASSERT_TRUE(EndUpdateResourceW(std::move(handle), false));

    handle = BeginUpdateResourceW(FProgram, false, false);
    ASSERT_TRUE(handle);
    const auto group = GetIconGroupName(handle.get(), 0);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->Name, QStringLiteral("MAINICON"));
    EXPECT_EQ(GetIconGroupLanguage(handle.get(), *group), 0);
    const QString out = FDir.filePath(QStringLiteral("out.ico"));
    ASSERT_TRUE(SaveIconGroupToFile(handle.get(), *group, 0, out));
    EXPECT_EQ(ReadAll(out), ico);
    // Saving a group that does not exist must fail without touching the output file, which still
    // holds the earlier icon.
    EXPECT_FALSE(SaveIconGroupToFile(handle.get(), QStringLiteral("NONE"), 0, out));
    EXPECT_EQ(ReadAll(out), ico);

    // A group loaded again reuses its IDs and numbers further icons after them.
    WriteAll(icoFile, MakeIco({16, 24, 48}));
    // Number 52 is occupied by an icon outside the group. Reloading three images reuses 50 and 51,
    // then has to skip 52 and take 53. The session was begun for reading but still accepts edits;
    // they are visible through its handle and discarded at its end.
    EXPECT_TRUE(UpdateResourceW(handle.get(), ResourceTypeIcon, 52, 0, QByteArray("taken")));
    ASSERT_TRUE(LoadIconGroupFromFile(handle.get(), QStringLiteral("MAINICON"), 0, icoFile));
    EXPECT_EQ(GroupIds(handle.get(), QStringLiteral("MAINICON"), 0), std::vector<int>({50, 51, 53}));
    // Deleting a group removes the images it lists, here 50, 51 and 53, and must leave icon 52,
    // which it does not own.
    DeleteIconGroup(handle.get(), QStringLiteral("MAINICON"), 0);
    EXPECT_FALSE(GetIconGroupName(handle.get(), 0));
    EXPECT_FALSE(GetResourceData(handle.get(), ResourceTypeIcon, 50, 0));
    EXPECT_FALSE(GetResourceData(handle.get(), ResourceTypeIcon, 53, 0));
    EXPECT_TRUE(GetResourceData(handle.get(), ResourceTypeIcon, 52, 0));
    EXPECT_TRUE(EndUpdateResourceW(std::move(handle), true));
}

// The first group is replaced under its own name, 1, but moves from language 1033 to language 0,
// and the old language entry must be gone. Group 2 must still give back exactly its original icon.
TEST_F(WorkRes, ReplaceExeIconReplacesTheFirstGroup) {
    auto handle = BeginUpdateResourceW(FProgram, false, true);
    ASSERT_TRUE(LoadIconGroupFromData(handle.get(), 1, 1033, MakeIco({16})));
    ASSERT_TRUE(LoadIconGroupFromData(handle.get(), 2, 0, MakeIco({20})));
    ASSERT_TRUE(EndUpdateResourceW(std::move(handle), false));

    const QString icoFile = FDir.filePath(QStringLiteral("new.ico"));
    const QByteArray ico = MakeIco({32, 64});
    WriteAll(icoFile, ico);
    ASSERT_TRUE(ReplaceExeIcon(FProgram, icoFile));

    handle = BeginUpdateResourceW(FProgram, false, false);
    EXPECT_EQ(GetIconGroupLanguage(handle.get(), 1), 0);
    EXPECT_FALSE(GetResourceData(handle.get(), ResourceTypeGroupIcon, 1, 1033));
    EXPECT_EQ(IconGroupToIcoData(handle.get(), 1, 0), ico);
    EXPECT_EQ(IconGroupToIcoData(handle.get(), 2, 0), MakeIco({20}));
    handle.reset();
    // What start-up shows as a portable copy's window icon.
    EXPECT_EQ(ReadExeIcon(FProgram), ico);
    EXPECT_TRUE(Runs());

    // A program without icons gets group 1; a broken icon file changes nothing.
    handle = BeginUpdateResourceW(FProgram, true, true);
    ASSERT_TRUE(EndUpdateResourceW(std::move(handle), false));
    EXPECT_FALSE(ReadExeIcon(FProgram));
    ASSERT_TRUE(ReplaceExeIcon(FProgram, icoFile));
    const QByteArray withIcon = ReadAll(FProgram);
    // Twenty bytes end inside the first directory entry, which runs from byte 6 to 22, so the file
    // is refused before the program is changed.
    WriteAll(icoFile, ico.left(20));
    EXPECT_FALSE(ReplaceExeIcon(FProgram, icoFile));
    EXPECT_EQ(ReadAll(FProgram), withIcon);
    EXPECT_FALSE(ReplaceExeIcon(FDir.filePath(QStringLiteral("missing")), icoFile));
}

TEST_F(WorkRes, UnsoundIconFilesAreRefused) {
    const QByteArray good = MakeIco({16, 32});
    // Overwrites a little-endian field of two or four bytes in a copy of the sound file, so a case
    // differs from it in one field.
    const auto patched = [&](qsizetype at, quint32 value, int width) {
        QByteArray bytes = good;
        if (width == 2)
            qToLittleEndian<quint16>(static_cast<quint16>(value), bytes.data() + at);
        else
            qToLittleEndian<quint32>(value, bytes.data() + at);
        return bytes;
    };
    // The sound file has 166 bytes, with the first entry's size at byte 14 and its offset at 18;
    // the second entry's offset is at 34. Forty entries would need 646 bytes. The two largest
    // values test the arithmetic: in 32 bits, 38 + 0xFFFFFFFF wraps to 37, and 0xFFFFFFF0 + 72
    // wraps to 56, both of which would look as if they lay inside the file.
    const struct {
        const char* Case;
        QByteArray Ico;
    } cases[] = {
        {"empty", QByteArray()},
        {"header only", good.left(6)},
        {"reserved set", patched(0, 1, 2)},
        {"a cursor file", patched(2, 2, 2)},
        {"no icons", patched(4, 0, 2)},
        {"more icons than entries", patched(4, 40, 2)},
        {"zero size", patched(6 + 8, 0, 4)},
        {"size past the end", patched(6 + 8, 100000, 4)},
        {"size wrapping around", patched(6 + 8, 0xFFFFFFFF, 4)},
        {"offset inside the directory", patched(6 + 12, 3, 4)},
        {"offset past the end", patched(6 + 16 + 12, 0xFFFFFFF0, 4)},
        {"image cut short", good.left(good.size() - 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        EXPECT_FALSE(ParseIcoFile(c.Ico));
    }
    // The unpatched file must parse, otherwise the refusals above would prove nothing.
    EXPECT_TRUE(ParseIcoFile(good));
}

} // namespace
