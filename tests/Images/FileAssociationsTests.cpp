/*
 * Checks the table that ties file extensions to picture classes, groups, descriptions and dialog
 * filters, and the routines that make the program the desktop's handler for those extensions. The
 * table is a single shared object, so a row added or a state set by one test is visible to the
 * others, and the tests are written to pass in any order. The desktop tests redirect the XDG
 * folders and the registry files to a temporary folder, seed it with a rival application, install
 * or remove associations, and then ask for the state the desktop now reports.
 */
#include "uFileAssociations.h"

#include "uDesktopAssociations.h"
#include "uExceptions.h"
#include "uJPEGImage.h"
#include "uMediaAssociations.h"
#include "uRegistryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TFileAssociations& Table() {
    return TFileAssociations::Instance();
}

// Index is the row's position in the table. State must be 0 in each listed row, which relies on
// the desktop tests setting it back when they finish.
TEST(FileAssociations, TableRowsInOrder) {
    const struct {
        int Index;
        const char* Extension;
        int Group;
        const char* ClassName;
        bool CanSave;
        const char* Description;
    } cases[] = {
        {0, ".jfif", 0, "TJPEGImage", false, "JPEG Images"},
        {1, ".jpg", 0, "TJPEGImage", true, "JPEG Images"},
        {5, ".tiff", 1, "TTiffImage", true, "TIFF images"},
        {9, ".gif", 3, "TGIFImage", true, "Animated images"},
        {10, ".png", 4, "TPNGImage", true, "Portable network graphic images"},
        {11, ".bmp", 5, "TBitmap", true, "Standard Windows bitmap images"},
        {14, ".3fr", 6, "TRAWImage", false, "Camera RAW Images"},
        {55, ".sti", 6, "TRAWImage", false, "Camera RAW Images"},
        {63, ".fax", 10, "TTiffImage", false, "GFI fax images"},
        {64, ".tga", 11, "TTargaGraphic", true, "Truevision images"},
        {79, ".jps", 17, "TAnimatedJPEG", false, "JPEG 3D Images"},
        {90, ".iff", 20, "TFreeImageImage", false, "Amiga IFF Graphic"},
        {91, ".jng", 21, "TFreeImageImage", false, "JPEG Network Graphic"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Extension);
        const TFileAssociation* row = Table().GetAssociations(test.Index);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->Extension, test.Extension);
        EXPECT_EQ(row->Group, test.Group);
        EXPECT_EQ(row->GraphicClass.Name(), test.ClassName);
        EXPECT_EQ(row->CanSave, test.CanSave);
        EXPECT_EQ(row->Description, test.Description);
        EXPECT_EQ(row->State, 0);
    }
    // The six rows marked as savable above are thus the only ones among the first 92. The loop
    // stops there because the row that another test may add is savable too and would make it
    // seven.
    int canSave = 0;
    for (int i = 0; i < 92; ++i)
        canSave += Table().GetAssociations(i)->CanSave ? 1 : 0;
    EXPECT_EQ(canSave, 6);
    EXPECT_EQ(Table().GetAssociations(-1), nullptr);
    // The table has 92 rows; the one test that adds a row puts it after them.
    const TFileAssociation* after = Table().GetAssociations(92);
    EXPECT_TRUE(after == nullptr || after->Extension == ".zzadd");
}

TEST(FileAssociations, GraphicFilesAndVideos) {
    // The table is put in the global slot for these calls and the former one is put back below.
    // The loop uses EXPECT, not ASSERT, so a failed check does not skip that step.
    const auto previous = FileAssociations();
    SetFileAssociations(TFileAssociations::SharedInstance());
    const struct {
        const char* Name;
        bool Graphic;
        bool Video;
    } cases[] = {
        {"a.JPG", true, false},   {"a", false, false},         {"a.mp4", false, true},
        {"a.MP4", false, true},   {"/x/b.Mpeg4", false, true}, {"/x/c.iff", true, false},
        {"a.jpg.", false, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        EXPECT_EQ(IsGraphicFile(test.Name), test.Graphic);
        EXPECT_EQ(TFileAssociations::IsVideoExtension(test.Name), test.Video);
    }
    SetFileAssociations(previous);
    // A bar stands before and after each extension, so a search for one between bars cannot hit
    // part of a longer one.
    const QString list = Table().GetExtensionList();
    EXPECT_TRUE(list.startsWith("|.jfif|.jpg|.jpe|"));
    EXPECT_TRUE(list.contains("|.iff|.jng|"));
    EXPECT_TRUE(list.endsWith(u'|'));
}

TEST(FileAssociations, ClassLookups) {
    // Comes before the lookups so that the JPEG class is registered when its factory is asked for.
    RegisterBasicPictureFormats();
    const TGraphicClass jpeg = Table().GetGraphicClass(".JPEG");
    EXPECT_EQ(jpeg.Name(), "TJPEGImage");
    ASSERT_TRUE(jpeg.CanCreate());
    EXPECT_NE(dynamic_cast<TJPEGImage*>(jpeg.Create().get()), nullptr);
    EXPECT_EQ(Table().GetGraphicClass(".png").Name(), "TPNGImage");
    EXPECT_TRUE(Table().GetGraphicClass(".nope").IsEmpty());
    EXPECT_TRUE(Table().GetGraphicClass("").IsEmpty());

    // This lookup is case-sensitive, unlike GetGraphicClass above and IsConvertableExt below, so
    // callers have to pass the extension in lower case.
    EXPECT_EQ(Table().GetAssociationByExt(".JPEG"), nullptr);
    ASSERT_NE(Table().GetAssociationByExt(".jpeg"), nullptr);
    EXPECT_EQ(Table().GetAssociationByExt(".jpeg")->GetDescription(), "JPEG Images");

    // The answer belongs to the single extension, not to its class or group: .jpg can be saved,
    // .jpeg cannot.
    EXPECT_TRUE(Table().IsConvertableExt(".JPG"));
    EXPECT_FALSE(Table().IsConvertableExt(".jpeg"));
    EXPECT_FALSE(Table().IsConvertableExt(".nope"));

    EXPECT_FALSE(Table().IsRAWImageFile("a.jpg"));
    // Without a dot the whole text is a file name that has no extension.
    EXPECT_FALSE(Table().IsRAWImageFile("cr2"));
    // The expected value depends on whether a RAW class is registered in this build, so both
    // outcomes can pass.
    EXPECT_EQ(Table().IsRAWImageFile("/x/a.CR2"),
              !TPictureFormats::Instance().ClassByName("TRAWImage").IsEmpty());

    // Known to the registry only: the registry's extension.
    TPictureFormats::Instance().RegisterFileFormat(
        "zzreg", "Test", TGraphicClass("TRegistryOnlyGraphic", [] { return std::unique_ptr<TGraphic>(); }));
    // A row that can be saved is preferred: TJPEGImage gives .jpg from row 1 although .jfif stands
    // in row 0. TRAWImage has no savable row and gives its first one, .3fr in row 14. An unknown
    // or empty class name gives an empty extension.
    const struct {
        const char* ClassName;
        const char* Extension;
    } cases[] = {
        {"TJPEGImage", ".jpg"},      {"TRAWImage", ".3fr"},
        {"TFreeImageImage", ".jp2"}, {"TTiffImage", ".tiff"},
        {"TAnimatedJPEG", ".jps"},   {"TRegistryOnlyGraphic", ".zzreg"},
        {"TUnknownGraphic", ""},     {"", ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.ClassName);
        // The class is matched by name, so a null factory is enough here.
        EXPECT_EQ(Table().GetGraphicClassExt(TGraphicClass(test.ClassName, nullptr)), test.Extension);
    }
}

TEST(FileAssociations, Filters) {
    // Here each extension gets its own line, in the order asked for rather than the table's order,
    // and no line for all formats is added.
    EXPECT_EQ(Table().GetFilter(".jpg|.gif|.bmp|.png|.tiff", false, {}, false),
              "JPEG Images (*.jpg)|*.jpg|Animated images (*.gif)|*.gif|Standard Windows bitmap images "
              "(*.bmp)|*.bmp|"
              "Portable network graphic images (*.png)|*.png|TIFF images (*.tiff)|*.tiff");
    // With both flags true .jpg brings in its whole group. A single group gets no line for all
    // formats.
    EXPECT_EQ(Table().GetFilter(".jpg", true, {}, true),
              "JPEG Images (*.jfif,*.jpg,*.jpe,*.jpeg,*.thm)|*.jfif;*.jpg;*.jpe;*.jpeg;*.thm");
    // The unknown .nope is dropped without an error, and the two groups that remain are preceded
    // by a line that joins them.
    EXPECT_EQ(Table().GetFilter(".bmp|.nope|.png", true, {}, true),
              "All supported formats (*.bmp,*.rle,*.dib,*.png)|*.bmp;*.rle;*.dib;*.png|"
              "Standard Windows bitmap images (*.bmp,*.rle,*.dib)|*.bmp;*.rle;*.dib|"
              "Portable network graphic images (*.png)|*.png");
    EXPECT_EQ(Table().GetFilter("", false, {}, true), "");

    const QString full = Table().GetFullFilter();
    ASSERT_TRUE(full.endsWith(u'|'));
    // The closing bar is cut off first, or the split would yield an extra empty part.
    const QStringList parts = full.chopped(1).split(u'|');
    // The parts alternate between label and pattern. Groups 0 to 21 make 22 pairs and the line for
    // all formats one more, so 46 parts are expected.
    ASSERT_EQ(parts.size(), 2 * 23) << "the all line and 22 group lines";
    EXPECT_TRUE(parts[0].startsWith("All supported formats (*.jfif,*.jpg,"));
    EXPECT_TRUE(parts[1].startsWith("*.jfif;*.jpg;"));
    EXPECT_EQ(parts[2], "JPEG Images (*.jfif,*.jpg,*.jpe,*.jpeg,*.thm)");
    // One line stands for a whole group, under one label. Row 90, .iff, is therefore listed with
    // the HDR images and its own description does not appear.
    EXPECT_TRUE(parts.contains("HDR Images (*.exr,*.hdr,*.iff)"));
    EXPECT_TRUE(parts.contains("*.exr;*.hdr;*.iff"));
    EXPECT_FALSE(full.contains("Amiga IFF Graphic"));
    EXPECT_EQ(Table().GetFullFilter(), full);

    // New extensions get a line under the label passed in. An extension the table knows brings in
    // its whole group under the table's label instead, so "Ignored" is not used. Both are also
    // appended to the line for all formats, even where that repeats entries such as *.jfif.
    const QString extended =
        Table().GetExtendedFullFilter({{".lumoria,.photodb", "Collections"}, {".jpg", "Ignored"}});
    EXPECT_TRUE(extended.startsWith(parts[0].chopped(1) + ",*.lumoria,*.photodb,*.jfif,"))
        << extended.toStdString();
    EXPECT_TRUE(extended.endsWith("|Collections (*.lumoria,*.photodb)|*.lumoria;*.photodb|JPEG Images "
                                  "(*.jfif,*.jpg,*.jpe,*.jpeg,*.thm)|*.jfif;*.jpg;*.jpe;*.jpeg;*.thm|"));
}

TEST(FileAssociations, AddedRowsJoinTheTable) {
    // The row stays in the shared table for the rest of the process, so a repeated run in the same
    // process must not add it again.
    if (!Table().GetAssociationByExt(".zzadd")) {
        EXPECT_EQ(Table().GetCount(), 92);
        // The row reuses group 21 and its description, so the full filter keeps its 22 groups
        // whichever test runs first.
        Table().AddFileExtension(".zzadd", "JPEG Network Graphic", 21,
                                 TGraphicClass("TAddedGraphic", [] { return std::unique_ptr<TGraphic>(); }),
                                 true);
    }
    EXPECT_EQ(Table().GetCount(), 93);
    EXPECT_TRUE(Table().GetExtensionList().endsWith("|.jng|.zzadd|"));
    EXPECT_EQ(Table().GetGraphicClass(".ZZADD").Name(), "TAddedGraphic");
    EXPECT_TRUE(Table().GetGraphicClass(".ZZADD").CanCreate());
    EXPECT_TRUE(Table().IsConvertableExt(".zzadd"));
    // The full filter has to show the new row even if it was already requested before the row was
    // added.
    EXPECT_TRUE(Table().GetFullFilter().contains("JPEG Network Graphic (*.jng,*.zzadd)|*.jng;*.zzadd|"));
}

TEST(FileAssociations, CheckBoxConversions) {
    const struct {
        int State;
        Qt::CheckState WithDefault;
        Qt::CheckState Without;
    } states[] = {
        {0, Qt::Checked, Qt::Checked},
        {1, Qt::Unchecked, Qt::PartiallyChecked},
        {2, Qt::PartiallyChecked, Qt::PartiallyChecked},
        {3, Qt::Checked, Qt::Checked},
    };
    for (const auto& test : states) {
        SCOPED_TRACE(test.State);
        EXPECT_EQ(TFileAssociations::AssociationStateToCheckboxState(test.State, true), test.WithDefault);
        EXPECT_EQ(TFileAssociations::AssociationStateToCheckboxState(test.State, false), test.Without);
    }
    // The letters lead back to states 1 to 3, so the round trip can lose information: state 0
    // shows as checked, becomes "c" and returns as 3.
    EXPECT_EQ(TFileAssociations::CheckboxStateToCode(Qt::Unchecked), "o");
    EXPECT_EQ(TFileAssociations::CheckboxStateToCode(Qt::Checked), "c");
    EXPECT_EQ(TFileAssociations::CheckboxStateToCode(Qt::PartiallyChecked), "h");
    EXPECT_EQ(TFileAssociations::CodeToAssociationState("o"), 1);
    EXPECT_EQ(TFileAssociations::CodeToAssociationState("h"), 2);
    EXPECT_EQ(TFileAssociations::CodeToAssociationState("c"), 3);

    // Values outside the known range must throw with the exact message. Letters have to match in
    // case and length, so "C" and "oo" are refused like any unknown text.
    const struct {
        const char* Name;
        std::function<void()> Call;
        const char* Message;
    } errors[] = {
        {"state 4", [] { TFileAssociations::AssociationStateToCheckboxState(4, true); },
         "Invalid AssociationState"},
        {"state -1", [] { TFileAssociations::AssociationStateToCheckboxState(-1, false); },
         "Invalid AssociationState"},
        {"check state 7", [] { TFileAssociations::CheckboxStateToCode(7); }, "Invalid CheckBoxState"},
        {"check state -1", [] { TFileAssociations::CheckboxStateToCode(-1); }, "Invalid CheckBoxState"},
        {"letter x", [] { TFileAssociations::CodeToAssociationState("x"); }, "Invalid State"},
        {"upper case", [] { TFileAssociations::CodeToAssociationState("C"); }, "Invalid State"},
        {"empty", [] { TFileAssociations::CodeToAssociationState(""); }, "Invalid State"},
        {"two letters", [] { TFileAssociations::CodeToAssociationState("oo"); }, "Invalid State"},
    };
    for (const auto& test : errors) {
        SCOPED_TRACE(test.Name);
        try {
            test.Call();
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), test.Message);
        }
    }
}

// The association routines in temporary XDG folders and settings, with another application as the
// default for JPEG and able to open PNG.
class FileAssociationsDesktopTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        // Saved before anything is changed, in the order of Variables, so that TearDown can match
        // the entries by index.
        for (const char* name : Variables)
            FSaved.push_back(qgetenv(name));
        qputenv("XDG_DATA_HOME", Path("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", Path("config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", Path("sysconfig").toUtf8());
        // Before the test main's data folders, which hold the MIME database and no application: what the
        // machine has installed (an image viewer registered for GIF) must not count.
        qputenv("XDG_DATA_DIRS", Path("sysdata").toUtf8() + ':' + qgetenv("XDG_DATA_DIRS"));
        // A desktop name would bring in association lists specific to that desktop, which could
        // change the defaults found.
        qunsetenv("XDG_CURRENT_DESKTOP");
        TRegistryStore::SetRootFiles(Path("user.reg"), Path("machine.reg"));
        // The viewer claims JPEG and PNG but not GIF, which gives the tests types with and without
        // a rival application.
        Write("sysdata/applications/viewer.desktop",
              "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer "
              "%f\nMimeType=image/jpeg;image/png;\n");
        Write("sysdata/applications/mimeapps.list", "[Default Applications]\nimage/jpeg=viewer.desktop;\n");
    }

    void TearDown() override {
        TRegistryStore::SetRootFiles(QString(), QString());
        // The loop runs over what was saved: if SetUp stops at its first check, nothing was
        // changed and nothing is restored. A null entry stands for a variable that was not set,
        // which must be removed again rather than set to an empty value.
        for (size_t i = 0; i < FSaved.size(); ++i) {
            if (FSaved[i].isNull())
                qunsetenv(Variables[i]);
            else
                qputenv(Variables[i], FSaved[i]);
        }
        // The rows outlive the test, and states left in them would be installed by the next test
        // and would fail the check of the table rows.
        for (int i = 0; i < Table().GetCount(); ++i)
            Table().GetAssociations(i)->State = 0;
    }

    QString Path(const QString& relative) const { return FDir.filePath(relative); }

    void Write(const QString& relative, const QByteArray& bytes) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(Path(relative)).absolutePath()));
        QFile file(Path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // The association list in the temporary user data folder. A missing file gives an empty array,
    // so a check that some text is absent also passes when there is no list.
    QByteArray DataList() const {
        QFile file(Path("data/applications/mimeapps.list"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The state the desktop reports at this moment. The State field of a table row is a separate
    // value, the one wanted at the next installation, and the two can differ.
    static int State(const char* extension) {
        return TFileAssociations::GetCurrentAssociationState(extension);
    }

    const QString Program = QStringLiteral("/opt/lumoria/bin/lumoria");

private:
    static constexpr const char* Variables[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS",
                                                "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP"};
    QTemporaryDir FDir;
    std::vector<QByteArray> FSaved;
};

TEST_F(FileAssociationsDesktopTest, InstallListSetsWantedStatesAndRowsNotNamedLoseOurs) {
    // State 1 means another application handles the type, here the viewer; state 0 means that none
    // does.
    EXPECT_EQ(State(".jpg"), 1);
    EXPECT_EQ(State(".gif"), 0);

    // "garbage" has no letter and .nope has no row, and both are passed over. The others are
    // turned into wanted states: c gives 3 and h gives 2.
    Table().InstallGraphicFileAssociationsFromParams(Program, "garbage;.jpg:c;.png:h;.gif:c;.nope:c");
    EXPECT_EQ(Table().GetAssociationByExt(".png")->State, 2);
    EXPECT_EQ(State(".jpg"), 3);
    // .jpeg was not named but shares the MIME type image/jpeg with .jpg, so the desktop reports
    // the same state for it.
    EXPECT_EQ(State(".jpeg"), 3);
    EXPECT_EQ(State(".png"), 2);
    EXPECT_EQ(State(".gif"), 3);
    // The former default is remembered under the MIME type, which allows the viewer to be put back
    // when the association is removed.
    EXPECT_EQ(TRegistryStore::UserRoot()->ReadString("Software\\Lumoria\\FileAssociations\\image/jpeg",
                                                     LumoriaPreviousAssociationValue),
              "viewer.desktop");

    // A bad letter changes nothing, even after good items.
    try {
        // The first item is valid and would set .gif to 1. The checks after the exception expect 3
        // in both the row and the desktop, so the whole list has to be read before any of it is
        // applied.
        Table().InstallGraphicFileAssociationsFromParams(Program, ".gif:o;.jpg:x");
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid State");
    }
    EXPECT_EQ(Table().GetAssociationByExt(".gif")->State, 3);
    EXPECT_EQ(State(".gif"), 3);

    // "jpg" without its dot names no row: every row wants 0, so all of ours goes.
    Table().InstallGraphicFileAssociationsFromParams(Program, "jpg:c");
    EXPECT_EQ(Table().GetAssociationByExt(".jpg")->State, 0);
    // JPEG and PNG fall back to 1 because the viewer still handles them, while GIF returns to 0.
    EXPECT_EQ(State(".jpg"), 1);
    EXPECT_EQ(State(".png"), 1);
    EXPECT_EQ(State(".gif"), 0);
    EXPECT_FALSE(DataList().contains("lumoria")) << DataList().constData();
    // Finding the viewer's entry also proves that the list exists, which the check above cannot
    // show by itself.
    EXPECT_TRUE(DataList().contains("image/jpeg=viewer.desktop;"));
}

TEST_F(FileAssociationsDesktopTest, InstallWithProgressAndRemoveOne) {
    // Sets the wanted state in the row directly, without a parameter list; the installation below
    // picks it up from there.
    Table().GetAssociationByExt(".3fr")->State = 3;
    int calls = 0;
    // Progress is reported once for each row, counting up from 0, including rows that want no
    // association. The count is compared with GetCount rather than 92 because another test may
    // have added a row.
    EXPECT_TRUE(Table().InstallGraphicFileAssociations(Program, [&](int index, int count, bool&) {
        EXPECT_EQ(index, calls);
        EXPECT_EQ(count, Table().GetCount());
        ++calls;
    }));
    EXPECT_EQ(calls, Table().GetCount());
    EXPECT_EQ(State(".3fr"), 3);
    // The extension gets a MIME package file of its own, which the removal has to delete again.
    EXPECT_TRUE(QFileInfo::exists(Path("data/mime/packages/lumoria-3fr.xml")));

    TFileAssociations::RemoveFileAssociation(".3fr", true);
    EXPECT_EQ(State(".3fr"), 0);
    EXPECT_FALSE(QFileInfo::exists(Path("data/mime/packages/lumoria-3fr.xml")));
    // .3fr was the one association installed here, so once it is removed the program's desktop
    // entry must not remain either.
    EXPECT_FALSE(QFileInfo::exists(Path("data/applications/lumoria.desktop")));
}

} // namespace
