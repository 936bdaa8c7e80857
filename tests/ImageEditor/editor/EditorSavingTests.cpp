// The editor's saving: the format by forced name or dialog filter, the overwrite question, the
// collection record of an overwritten file, the EXIF of a JPEG, encrypted sources and failed writes.

#include "../../Database/RecordTestSupport.h"
#include "EditorTestSupport.h"
#include "JpegToolSupport.h"
#include "uCryptFileFormat.h"
#include "uCryptFiles.h"
#include "uDBManager.h"
#include "uEditorSaving.h"
#include "uExifData.h"
#include "uSessionPasswords.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The %s is plain text to QString, whose arg would not fill it, so the test replaces it with the
// path by hand.
const QString WriteFailedText =
    QStringLiteral("Can not write to file \"%s\". The file may be in use by another application...");

// Looks at the leading signature only, which tells the formats apart but does not show that the
// picture decodes.
bool IsJpeg(const QByteArray& bytes) {
    return bytes.startsWith(QByteArray("\xFF\xD8\xFF", 3));
}
bool IsPng(const QByteArray& bytes) {
    return bytes.startsWith(QByteArray("\x89PNG", 4));
}

class EditorSaving : public TEditorTest {
protected:
    // The fixture keeps track of the editor and deletes it in TearDown, so a test need not. A
    // failed open is recorded, yet the editor is still returned and the test goes on.
    TImageEditor* OpenedEditor(const QString& file) {
        TImageEditor* editor = NewEditor();
        EXPECT_TRUE(editor->OpenFileName(file, false));
        return editor;
    }
};

struct TForcedCase {
    const char* Name;
    const char* Given;
    // The file expected on disk, which differs from Given when the extension is not one the editor
    // writes.
    const char* Written;
    bool Png;
};

// Uses WithParamInterface because the fixture already derives from testing::Test. TestWithParam
// would bring in a second Test base.
class EditorForcedSave : public EditorSaving, public testing::WithParamInterface<TForcedCase> {};

TEST_P(EditorForcedSave, WritesByTheExtensionWithoutAsking) {
    const TForcedCase& c = GetParam();
    const QString source = WritePicture(QStringLiteral("source.png"), Pattern(30, 20));
    TImageEditor* editor = OpenedEditor(source);
    // Taken already: a forced name overwrites without asking.
    ASSERT_TRUE(JpegToolSupport::WriteFile(Path(QString::fromLatin1(c.Written)), "old"));
    editor->SaveImageToFile(Path(QString::fromLatin1(c.Given)), false);
    EXPECT_TRUE(editor->IsSaved());
    // The file held the text "old" before, which has neither signature, so a match shows that the
    // save replaced it.
    const QByteArray bytes = JpegToolSupport::ReadFile(Path(QString::fromLatin1(c.Written)));
    EXPECT_EQ(c.Png ? IsPng(bytes) : IsJpeg(bytes), true);
    EXPECT_TRUE(Boxes->Asked.empty());
    EXPECT_TRUE(Dialogs->Requests.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, EditorForcedSave,
                         testing::Values(TForcedCase{"Png", "out.png", "out.png", true},
                                         TForcedCase{"OtherBecomesJpg", "out.abc", "out.jpg", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(EditorSaving, AJpeFromTheDialogGetsJpgAppended) {
    const QString source = WritePicture(QStringLiteral("source.png"), Pattern(30, 20));
    TImageEditor* editor = OpenedEditor(source);
    Dialogs->Files = {Path(QStringLiteral("out.jpe"))};
    editor->SaveAsClick();
    ASSERT_EQ(Dialogs->Requests.size(), 1u);
    EXPECT_EQ(Dialogs->Requests[0].Kind, TFileDialogKind::fdkSave);
    // The dialog must open on the picture's own folder and name. Folder and name are joined again,
    // so the check does not depend on how a trailing separator is stored.
    EXPECT_EQ(QDir(Dialogs->Requests[0].Directory).filePath(Dialogs->Requests[0].FileName), source);
    EXPECT_TRUE(IsJpeg(JpegToolSupport::ReadFile(Path(QStringLiteral("out.jpe.jpg")))));
    // The name as typed must not be left behind next to the one that was really written.
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("out.jpe"))));
}

// Two rounds with one editor and one target. Cancel must leave the old bytes and the unsaved
// state, and OK must then replace the file, which shows that a refused save does not block a later
// one.
TEST_F(EditorSaving, AnExistingFileIsReplacedOnlyWhenConfirmed) {
    const QString source = WritePicture(QStringLiteral("source.png"), Pattern(30, 20));
    TImageEditor* editor = OpenedEditor(source);
    const QString target = Path(QStringLiteral("taken.jpg"));
    ASSERT_TRUE(JpegToolSupport::WriteFile(target, "old"));
    Dialogs->Files = {target};
    Boxes->Answers = {ID_CANCEL};
    editor->SaveAsClick();
    ASSERT_EQ(Boxes->Asked.size(), 1u);
    EXPECT_EQ(Boxes->Asked[0].Content,
              QStringLiteral("File \"%1\" already exists! Do you want to replace it?").arg(target));
    EXPECT_EQ(JpegToolSupport::ReadFile(target), QByteArray("old"));
    EXPECT_FALSE(editor->IsSaved());
    Dialogs->Files = {target};
    Boxes->Answers = {ID_OK};
    editor->SaveAsClick();
    EXPECT_TRUE(IsJpeg(JpegToolSupport::ReadFile(target)));
    EXPECT_TRUE(editor->IsSaved());
}

// The record starts with a width and height of 1, which the picture never had. The 20 and 15 read
// at the end, half of 40x30, can therefore only come from the save.
TEST_F(EditorSaving, OverwritingACollectionItemRefreshesItsRecord) {
    const QString file = WritePicture(QStringLiteral("item.png"), Pattern(40, 30));
    const qint32 id = InsertImage(FFile, ToStoredFileName(file), FolderPathCRC(file, true),
                                  {{QStringLiteral("Width"), 1}, {QStringLiteral("Height"), 1}});
    std::shared_ptr<IDBContext> context;
    // Points the manager at the same collection file the record was inserted into, before the
    // picture is opened and saved.
    DBManagerInstance().SetDataBase(FFile, context);
    ASSERT_NE(context, nullptr);
    TImageEditor* editor = OpenedEditor(file);
    editor->ExecuteActions({Action(RotateToolID, QStringLiteral("Halve=true;"))});
    editor->SaveImageToFile(file, false);
    EXPECT_TRUE(editor->IsSaved());
    const auto read = [&](const char* column) {
        return ReadValue(FFile, QStringLiteral("SELECT [%1] FROM ImageTable WHERE ID = %2")
                                    .arg(QString::fromLatin1(column))
                                    .arg(id))
            .toInt();
    };
    EXPECT_EQ(read("Width"), 20);
    EXPECT_EQ(read("Height"), 15);
}

TEST_F(EditorSaving, AJpegKeepsItsExifUprightAtTheNewSize) {
    QByteArray jpeg;
    {
        // Lives in its own scope so that the buffer is closed before the JPEG bytes are used.
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(Pattern(64, 48).save(&buffer, "JPEG"));
    }
    const QString file = Path(QStringLiteral("photo.jpg"));
    // Orientation 6 asks for a quarter turn on display, so the stored 64x48 pixels stand for an
    // upright 48x64 picture.
    ASSERT_TRUE(JpegToolSupport::WriteFile(
        file, JpegToolSupport::InsertSegments(jpeg, JpegToolSupport::ExifSegment(6))));
    TImageEditor* editor = OpenedEditor(file);
    // Confirms that the EXIF was read from the source. Without it the checks on the saved file
    // would say nothing about keeping it.
    ASSERT_NE(editor->GetExifData(), nullptr);
    editor->ExecuteActions({Action(RotateToolID, QStringLiteral("Halve=true;"))});
    const QString target = Path(QStringLiteral("edited.jpg"));
    editor->SaveImageToFile(target, false);
    TExifData exif;
    ASSERT_TRUE(exif.LoadFromFile(target));
    // The turn is already in the pixels, so the tag has to say 1. Had it stayed at 6, a viewer
    // would turn the picture a second time.
    EXPECT_EQ(exif.Orientation(), 1);
    // Opened turned as its EXIF said (48 x 64), then halved: upright in the pixels.
    EXPECT_EQ(QImage(target).size(), QSize(24, 32));
}

TEST_F(EditorSaving, AnEncryptedSourceStaysEncryptedAndIsNeverWrittenPlain) {
    const QString password = QStringLiteral("secret");
    const QString file = WritePicture(QStringLiteral("private.png"), Pattern(40, 30));
    ASSERT_EQ(CryptGraphicFileV3(file, password, 0), CryptResultOk);
    ASSERT_TRUE(IsEncryptedFile(file));
    // Must come before the editor opens the file, which is already encrypted by then.
    SessionPasswords().AddForSession(password);
    TImageEditor* editor = OpenedEditor(file);
    // The text holds none of the test tool's keywords, so the step inverts the picture at once.
    // The saved pixels thus differ from the source, and an untouched old file would fail the last
    // check.
    editor->ExecuteActions({Action(RotateToolID, QStringLiteral("Mode=1;"))});
    const QImage edited = editor->CurrentImage();

    // Every file the save makes or closes in the folder is looked at once it is closed.
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // The watch starts after the plain source was written and encrypted, so those writes are not
    // reported. The kernel queues what happens during the save, which lets the test read the
    // events afterwards.
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(Path(QString())).constData(),
                                IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE),
              0);
    editor->SaveImageToFile(file, false);
    std::set<QString> touched;
    char events[16384];
    // The descriptor is non-blocking: once the queue is drained, read returns -1 instead of
    // waiting, and the loop ends.
    for (ssize_t length; (length = read(watch, events, sizeof(events))) > 0;)
        for (char* at = events; at < events + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // The length is 0 for an event about the watched folder itself, which carries no name.
            if (event->len > 0)
                touched.insert(QFile::decodeName(event->name));
            // Records vary in size: a fixed header, then len bytes of name including its padding.
            // Stepping by the header alone would land inside a name.
            at += sizeof(inotify_event) + event->len;
        }
    close(watch);
    EXPECT_TRUE(editor->IsSaved());
    EXPECT_TRUE(touched.count(QStringLiteral("private.png")));
    for (const QString& name : touched) {
        const QString path = Path(name);
        // The collection's own files are not pictures and are left out. A temporary name that was
        // renamed away no longer exists and cannot be opened.
        if (name.startsWith(QStringLiteral("Photos.lumoria")) || !QFileInfo::exists(path))
            continue;
        EXPECT_TRUE(IsEncryptedFile(path)) << name.toStdString();
    }
    // Only the picture is left in the folder besides the collection: the temporary file was renamed.
    for (const QString& name : QDir(Path(QString())).entryList(QDir::Files))
        EXPECT_TRUE(name == QStringLiteral("private.png") ||
                    name.startsWith(QStringLiteral("Photos.lumoria")))
            << name.toStdString();
    QBuffer plain;
    plain.open(QIODevice::ReadWrite);
    ASSERT_TRUE(DecryptFileToMemory(file, password, plain));
    QImage back;
    ASSERT_TRUE(back.loadFromData(plain.data()));
    // PNG is lossless, so the pixels can be compared exactly. The conversion is needed because the
    // loader may choose another pixel format than the editor's.
    EXPECT_EQ(back.convertToFormat(QImage::Format_BGR888), edited);
}

// Uses no fixture, so it registers the picture formats itself.
TEST(EditorEncoding, APasswordGivesEncryptedBytes) {
    RegisterBasicPictureFormats();
    TEditorEncodeOptions options;
    options.Format = TEditorSaveFormat::Png;
    const QByteArray plain = EncodeEditorPicture(Pattern(8, 8), options, QStringLiteral("/x.png"));
    EXPECT_TRUE(IsPng(plain));
    options.Password = QStringLiteral("pw");
    const QByteArray sealed = EncodeEditorPicture(Pattern(8, 8), options, QStringLiteral("/x.png"));
    EXPECT_TRUE(IsEncryptedBlob(sealed));
    // IHDR is the name of the first chunk in a PNG and is readable in a plain one. Finding it
    // would mean that picture data went through unencrypted.
    EXPECT_FALSE(sealed.contains(QByteArray("IHDR")));
}

// Holds the process's largest file size low while it lives, so writing runs out of room.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes) {
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with an error that the editor can report, so it has to be set before the
        // limit is lowered.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &FSaved);
        rlimit limit = FSaved;
        // Only the soft limit changes. The hard limit keeps its value, so the destructor can raise
        // the soft one again without special rights.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &FSaved); }

private:
    rlimit FSaved{};
};

TEST_F(EditorSaving, AFailedWriteShowsTheMessageAndKeepsTheOldFile) {
    const QString source = WritePicture(QStringLiteral("source.png"), Pattern(200, 150));
    TImageEditor* editor = OpenedEditor(source);
    const QString target = Path(QStringLiteral("kept.png"));
    ASSERT_TRUE(JpegToolSupport::WriteFile(target, "old picture"));
    {
        // The noisy 200x150 picture needs far more than 512 bytes, so the write breaks off midway.
        // The limit holds for the whole process, hence the narrow scope: it is lifted before the
        // checks run.
        const TFileSizeLimit limit(512);
        editor->SaveImageToFile(target, false);
    }
    EXPECT_FALSE(editor->IsSaved());
    ASSERT_EQ(Boxes->Asked.size(), 1u);
    // Works on a copy, since replace changes the string it is called on.
    EXPECT_EQ(Boxes->Asked[0].Content, QString(WriteFailedText).replace(QStringLiteral("%s"), target));
    EXPECT_EQ(Boxes->Asked[0].Title, QStringLiteral("Error"));
    EXPECT_EQ(Boxes->Asked[0].Icon, TD_ICON_ERROR);
    EXPECT_EQ(JpegToolSupport::ReadFile(target), QByteArray("old picture"));
    // A failed save must clean up after itself: neither a .tmp file nor a name built on kept.png
    // may remain.
    for (const QString& name : QDir(Path(QString())).entryList(QDir::Files))
        EXPECT_FALSE(name.endsWith(QStringLiteral(".tmp")) || name.contains(QStringLiteral("kept.png.")))
            << name.toStdString();
}

} // namespace
