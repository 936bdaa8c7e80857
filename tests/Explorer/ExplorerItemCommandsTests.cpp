/*
 * Runs the explorer's list and task commands on items delivered by hand, with fake windows in
 * place of the viewer, editor, print, property and password windows. The fakes and the callbacks
 * set by the fixture append lines to the shared Calls list, and comparing that list whole checks
 * the order of calls and the absence of others. A test usually calls Deliver, then Select, then a
 * command, and reads Calls, the message boxes in FBoxes or the model. The list and task commands
 * look windows up in the fixture's own registry, but toolbar handlers are decided when they are
 * installed, so a test that registers another window must call InstallHandlers again. Services
 * replaced for the whole program are put back in TearDown or by the test itself.
 */
#include "../Forms/FormsTestSupport.h"
#include "ExplorerUnit.h"
#include "FileDialogSupport.h"
#include "PlacesTestSupport.h"
#include "UnitBitmapImageList.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "uCDIndexFile.h"
#include "uCommandSeams.h"
#include "uCryptImageForm.h"
#include "uDBListView.h"
#include "uDBRegistry.h"
#include "uDiscMapping.h"
#include "uExplorerListSort.h"
#include "uExplorerListView.h"
#include "uExplorerSelectionInfo.h"
#include "uExplorerTaskCommands.h"
#include "uExplorerToolBars.h"
#include "uExplorerZoom.h"
#include "uListViewDrawing.h"
#include "uLogger.h"
#include "uNeighbourServices.h"
#include "uPhotoShelf.h"
#include "uPrintWindows.h"
#include "uPropertyWindows.h"
#include "uStoredFileNames.h"
#include "uWindowInterfaces.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// At file scope because the registry makes the fakes itself and they hold no pointer to the test.
// SetUp empties it; a test whose preparation also writes here clears it again before the step it
// checks.
QStringList Calls;

QImage Picture(int size) {
    QImage picture(size, size, QImage::Format_ARGB32);
    picture.fill(Qt::darkGreen);
    return picture;
}

// A window standing in for another one.
class TPlainForm : public TDBForm {
public:
    // Static, so that windows made inside the registry can be reached. An entry turns null when
    // its window is destroyed earlier, which lets TearDown skip it.
    static inline QList<QPointer<TDBForm>> Made; // the registry's windows are the test's to free
    TPlainForm() { Made.append(this); }
    QString GetFormID() const override { return QStringLiteral("PlainForm"); }
};

// Lists .jpg as the one known extension, so the encryption test does not depend on the program's
// own associations.
class TJpegAssociations : public IFileAssociations {
public:
    QString GetExtensionList() override { return QStringLiteral("|.jpg|"); }
};

// An explorer whose navigation writes down where it was sent.
class TNavigatingExplorer : public TExplorerForm {
public:
    TNavigatingExplorer() : TExplorerForm(false) {}
    // Records the request and loads nothing, so the current path and the rows stay as the test set
    // them. The path type is written as its number; a folder comes out as 0.
    void SetNewPathW(const TExplorerPath& path, bool) override {
        Calls << QStringLiteral("Navigate %1 %2").arg(path.Path).arg(path.PType);
    }
    void SetStringPath(const QString& path, bool) override { Calls << QStringLiteral("Open ") + path; }
};

class TFakeViewer : public TPlainForm, public IViewerForm {
public:
    // Static, so a test can choose the answer before the registry has made the viewer. False
    // stands for a folder in which there was nothing to show.
    static inline bool InDirectory = false;
    // Writes the names in collection order and then the current one, as in "Viewer a.jpg,b.jpg
    // current b.jpg". It reads the item at CurrentIndex, so the collection must not be empty.
    bool ShowImages(QObject*, const TMediaItemCollection& items) override {
        QStringList names;
        for (int i = 0; i < items.Count(); ++i)
            names << QFileInfo(items.Items(i).FileName).fileName();
        Calls << QStringLiteral("Viewer %1 current %2")
                     .arg(names.join(u','))
                     .arg(QFileInfo(items.Items(items.CurrentIndex()).FileName).fileName());
        return true;
    }
    bool ShowImageInDirectory(const QString& path, bool) override {
        Calls << QStringLiteral("Viewer folder ") + path;
        return InDirectory;
    }
    void Show() override { Calls << QStringLiteral("Viewer shown"); }
    void RestoreFromMinimized() override {}
};

class TFakeEditor : public TPlainForm, public IImageEditor {
public:
    // Outlives the test that changes it, so that test has to set it back to true.
    static inline bool Opens = true;
    bool OpenFileName(const QString& fileName, bool) override {
        Calls << QStringLiteral("Editor open ") + QFileInfo(fileName).fileName();
        return Opens;
    }
    void SetCloseOnFailure(bool) override {}
    bool ExecuteActionsFile(const QString&) override { return false; }
    void SaveImageToFile(const QString&, bool) override {}
    bool WaitForActions() override { return false; }
    void StartCrop() override { Calls << QStringLiteral("Editor crop"); }
    bool EditFile(const QString&, QImage&) override { return false; }
    bool EditImage(QImage&) override { return false; }
    void Close() override {}
    void Show() override { Calls << QStringLiteral("Editor shown"); }
};

class TFakeShareLinkForm : public TPlainForm, public IShareLinkForm {
public:
    void Execute(const TMediaItemCollection& items) override {
        QStringList names;
        for (int i = 0; i < items.Count(); ++i)
            names << QFileInfo(items.Items(i).FileName).fileName();
        // Sorted because the order in which a selection is gathered is not what the test is about.
        names.sort();
        Calls << QStringLiteral("Share link ") + names.join(u',');
    }
};

class TFakePropertyWindows : public IPropertyWindows {
public:
    void ShowForID(QWidget*, qint32 id) override { Calls << QStringLiteral("Properties ID %1").arg(id); }
    void ShowForIDs(QWidget*, const QList<qint32>&) override {}
    void ShowForFile(QWidget*, const QString& fileName) override {
        Calls << QStringLiteral("Properties file ") + QFileInfo(fileName).fileName();
    }
    // The flag is written as a number: "picture 1" means that a non-null image came along with the
    // items.
    void ShowForItems(QWidget*, const TMediaItemCollection& items, const QImage& picture) override {
        Calls
            << QStringLiteral("Properties of %1 items, picture %2").arg(items.Count()).arg(!picture.isNull());
    }
};

class TFakePrintWindows : public IPrintWindows {
public:
    // Keeps the order it is given, so the print test has to accept either order of the two names.
    void GetPrintForm(const QStringList& fileNames) override {
        QStringList names;
        for (const QString& file : fileNames)
            names << QFileInfo(file).fileName();
        Calls << QStringLiteral("Print ") + names.join(u',');
    }
    void GetPrintFormForBitmap(QImage&) override {}
};

class TFakePasswordForm : public TPlainForm, public IRequestPasswordForm {
public:
    // The line in Calls is how a test can tell that no password was asked for.
    QString ForImage(const QString&) override {
        Calls << QStringLiteral("Password asked");
        return {};
    }
    QString ForImageEx(const QString&, bool&) override { return {}; }
    QString ForBlob(const QByteArray&, const QString&) override { return {}; }
    QString ForFileWithHash(const QString&, quint32) override { return {}; }
    QString ForManyFiles(const QStringList&, quint32, bool&) override { return {}; }
};

class TFakeEncryptForm : public TPlainForm, public IEncryptForm {
public:
    TEncryptImageOptions QueryPassword(const QString&) override {
        Calls << QStringLiteral("Encrypt asked");
        return {};
    }
    void EncryptObjects(QObject*, const QString&, const TMediaItemCollection&) override {}
    void DecryptObjects(QObject*, const TMediaItemCollection&) override {}
};

// Writes down the collection events it hears.
class TEventListener : public QObject {
public:
    // Writes 36 when the cfShelf bit is among the changed fields and -1 when it is not, so "Event
    // 0 36" is a shelf change reported with ID 0.
    void Changed(QObject*, int id, const TChangedFields& fields, const TEventValues&) {
        Calls << QStringLiteral("Event %1 %2").arg(id).arg(fields.Bits().test(size_t(cfShelf)) ? 36 : -1);
    }
};

class ExplorerItemCommands : public TPlacesTest {
protected:
    void SetUp() override {
        TPlacesTest::SetUp();
        Calls.clear();
        FSavedLoader = SetPrivateFoldersLoader({});
        // The window is built before the registry below is assigned, so its toolbar handlers were
        // already chosen without the fakes.
        FWindow = MakeForm<TNavigatingExplorer>();
        FWindow->resize(1032, 782);
        FRegistry.RegisterFormInterface<IViewerForm, TFakeViewer>();
        List().Registry = &FRegistry;
        Tasks().Registry = &FRegistry;
        // Takes the place of the real queue: a file that is to be added to the collection leaves
        // its name, rating and priority in Calls.
        List().QueueFileForAdding = [](const TMediaItem& item, int priority) {
            Calls << QStringLiteral("Queued %1 rating %2 priority %3")
                         .arg(QFileInfo(item.FileName).fileName())
                         .arg(item.Rating)
                         .arg(priority);
        };
        List().PopupRatingMenu = [](QPoint) { Calls << QStringLiteral("Rating menu"); };
        // Both services are read before anything replaces them, so that TearDown can put the same
        // objects back.
        FSavedWindows = PropertyWindows();
        FSavedAssociations = FileAssociations();
        SetPropertyWindows(std::make_shared<TFakePropertyWindows>());
    }
    void TearDown() override {
        SetPropertyWindows(FSavedWindows);
        SetFileAssociations(FSavedAssociations);
        // Must go before the fixture's members do. The window's commands point at FRegistry, which
        // is declared after FWindow and would therefore be destroyed first.
        FWindow.reset();
        // The registry's windows are left to the test, so those still alive are destroyed here,
        // after the explorer that may have used them.
        for (const QPointer<TDBForm>& form : TPlainForm::Made)
            if (form)
                DestroyForm(form);
        TPlainForm::Made.clear();
        SetPrivateFoldersLoader(FSavedLoader);
        // The shelf is shared by the whole program; what is left on it would be counted by the
        // next test.
        PhotoShelf().Clear();
        TPlacesTest::TearDown();
    }

    TExplorerListView& List() { return FWindow->ListView(); }
    TExplorerTaskCommands& Tasks() { return FWindow->TaskCommands(); }
    TExplorerItemModel& Model() { return FWindow->ItemList().Model(); }
    TDBListView& View() { return *FWindow->Frame().ElvMain; }

    // Kind takes an EXPLORER_ITEM_ value. The other fields have defaults, so a test names only
    // what its sorting or filtering depends on.
    struct TEntry {
        QString Name;
        int Kind;
        int Rating = 0;
        int Views = 0;
        QString Comment;
    };
    // Delivers the items as the thread does, at the window's folder, each with its thumbnail or (as a
    // folder's listing first gives them) its icon; their GUIDs.
    QList<TGUID> Deliver(const QList<TEntry>& entries, bool iconsFirst = false) {
        // Owns the infos until the function returns, while refs holds bare pointers to the same
        // objects for the calls below.
        std::vector<std::unique_ptr<TExplorerFileInfo>> owned;
        TExplorerItemRefs refs;
        for (const TEntry& entry : entries) {
            TExplorerFileInfoFields fields;
            // Only a path is built and nothing is written to disk; a test whose command reads the
            // file has to create it first. A name may contain a subfolder, as "p/x.jpg" does, and
            // the caption then contains it too.
            fields.FileName = FFolder.filePath(entry.Name);
            fields.FileType = entry.Kind;
            fields.ItemGUID = GetGUID();
            fields.Rating = entry.Rating;
            fields.Comment = entry.Comment;
            fields.Include = true;
            owned.push_back(NewExplorerFileInfo(fields));
            owned.back()->Name = entry.Name;
            owned.back()->ViewCount = entry.Views;
            refs.push_back(owned.back().get());
        }
        FWindow->BeginListUpdate();
        // The infos go in first, because the calls in the loop name an item by its GUID alone. The
        // picture is given before AddItem, and the whole run stays between BeginListUpdate and
        // EndListUpdate.
        FWindow->AddInfoAboutFile(refs);
        QList<TGUID> guids;
        for (const TExplorerFileInfo* info : refs) {
            if (iconsFirst)
                FWindow->AddIcon(Picture(16), info->ItemGUID);
            else
                FWindow->AddBitmap(Picture(120), info->ItemGUID);
            FWindow->AddItem(info->ItemGUID, true, -1);
            guids << info->ItemGUID;
        }
        FWindow->EndListUpdate();
        return guids;
    }
    QStringList Captions() {
        QStringList captions;
        for (int row = 0; row < Model().Count(); ++row)
            captions << Model().Item(row).Caption;
        return captions;
    }
    // The filter hides rows in the view and leaves them in the model, so Captions() still lists
    // what this one leaves out.
    QStringList VisibleCaptions() {
        QStringList captions;
        for (int row = 0; row < Model().Count(); ++row)
            if (!View().isRowHidden(row))
                captions << Model().Item(row).Caption;
        return captions;
    }
    // Gives -1 for a caption that is not listed. Sorting moves the rows, so look the row up again
    // after each change of order.
    int RowOf(const QString& caption) { return int(Captions().indexOf(caption)); }
    // Clearing also drops the current index. The first row given then becomes current, with
    // NoUpdate so that the selection just made is kept; an empty list leaves nothing selected and
    // nothing current.
    void Select(const QList<int>& rows) {
        QItemSelectionModel& selection = *View().selectionModel();
        selection.clear();
        for (int row : rows)
            selection.select(Model().index(row), QItemSelectionModel::Select);
        if (!rows.isEmpty())
            selection.setCurrentIndex(Model().index(rows.first()), QItemSelectionModel::NoUpdate);
    }

    std::function<void()> FSavedLoader;
    TFormPtr<TNavigatingExplorer> FWindow;
    TFormInterfaces FRegistry;
    std::shared_ptr<IPropertyWindows> FSavedWindows;
    std::shared_ptr<IFileAssociations> FSavedAssociations;
};

TEST_F(ExplorerItemCommands, SortingReordersTheRowsAndTheLoadReappliesAllButRating) {
    // Views are 3, 9, 0 and 1 and ratings 5, 1, 0 and 3 in this order, so that sorting by views,
    // rating, number and delivery each give a different sequence.
    Deliver({{"img10.jpg", EXPLORER_ITEM_IMAGE, 5, 3},
             {"img2.jpg", EXPLORER_ITEM_IMAGE, 1, 9},
             {"b", EXPLORER_ITEM_FOLDER},
             {"a.png", EXPLORER_ITEM_IMAGE, 3, 1}});
    Select({RowOf("img2.jpg")});
    List().FileName1Click(ExplorerSortViews);
    // Most views first: 9, 3, 1. Only the first three rows are compared.
    EXPECT_EQ(Captions().mid(0, 3), QStringList({"img2.jpg", "img10.jpg", "a.png"}));
    // The selection follows its item.
    EXPECT_EQ(View().selectionModel()->selectedRows().value(0).row(), 0);
    List().FileName1Click(ExplorerSortNumber);
    // Folders come first, and digits count as numbers, so img2 precedes img10 although '1' sorts
    // before '2' as text.
    EXPECT_EQ(Captions(), QStringList({"b", "a.png", "img2.jpg", "img10.jpg"}));
    // "No sorting" gives back the order the items were delivered in.
    List().FileName1Click(ExplorerSortNone);
    EXPECT_EQ(Captions(), QStringList({"img10.jpg", "img2.jpg", "b", "a.png"}));
    List().FileName1Click(ExplorerSortRating);
    // Ratings rise after the folder: 1, 3, 5.
    EXPECT_EQ(Captions(), QStringList({"b", "img2.jpg", "a.png", "img10.jpg"}));
    // After a load Rating is not applied again, Views is.
    List().FileName1Click(ExplorerSortNumber);
    List().FileName1Click(ExplorerSortRating);
    FWindow->ReSort();
    EXPECT_EQ(Captions(), QStringList({"b", "img2.jpg", "a.png", "img10.jpg"}));
    List().FileName1Click(ExplorerSortViews);
    List().FileName1Click(ExplorerSortNumber);
    FWindow->ReSort();
    EXPECT_EQ(Captions(), QStringList({"b", "a.png", "img2.jpg", "img10.jpg"}));
}

TEST_F(ExplorerItemCommands, TheFilterHidesItemsWarnsWhenNothingMatchesAndFiltersNewItems) {
    // Each item answers to one rule: the first matches "abc" only when case is ignored, the second
    // has "sunset" in its comment and not in its name, and the third has no extension.
    Deliver({{"xABCy.jpg", EXPLORER_ITEM_IMAGE},
             {"beach.jpg", EXPLORER_ITEM_IMAGE, 0, 0, "sunset"},
             {"notes", EXPLORER_ITEM_FILE}});
    TExplorerFrame& frame = FWindow->Frame();
    List().ShowFilter(true);
    frame.WedFilter->setText(QStringLiteral("abc"));
    EXPECT_EQ(VisibleCaptions(), QStringList({"xABCy.jpg"}));
    frame.CbFilterMatchCase->click();
    // With case respected "abc" no longer matches "xABCy.jpg", so nothing is left and the warning
    // has to appear.
    EXPECT_TRUE(VisibleCaptions().isEmpty());
    EXPECT_FALSE(frame.LbFilterInfo->isHidden());
    EXPECT_EQ(frame.LbFilterInfo->text(), QStringLiteral("Sorry, but phrase not found!"));
    frame.CbFilterMatchCase->click();
    frame.WedFilter->setText(QStringLiteral("sunset"));
    // Found through the comment. The warning goes away again, and the panel for resetting the
    // filter is there.
    EXPECT_EQ(VisibleCaptions(), QStringList({"beach.jpg"}));
    EXPECT_TRUE(frame.LbFilterInfo->isHidden());
    EXPECT_FALSE(frame.PnResetFilter->isHidden());
    frame.WedFilter->setText(QStringLiteral("*."));
    // The pattern "*." lets through names without an extension.
    EXPECT_EQ(VisibleCaptions(), QStringList({"notes"}));
    // A new item is filtered as it arrives.
    Deliver({{"later.jpg", EXPLORER_ITEM_IMAGE}, {"readme", EXPLORER_ITEM_FILE}});
    // "notes" and "readme" out of the five items now listed.
    EXPECT_EQ(VisibleCaptions().size(), 2);
    EXPECT_FALSE(VisibleCaptions().contains("later.jpg"));
    // Closing shows everything again; the text stays for the next time.
    List().HideFilter(true);
    EXPECT_EQ(VisibleCaptions().size(), 5);
    EXPECT_EQ(frame.WedFilter->text(), QStringLiteral("*."));
    // Opening the filter again applies the text it kept, so the same two items remain.
    List().ToggleFilter();
    EXPECT_EQ(VisibleCaptions().size(), 2);
}

TEST_F(ExplorerItemCommands, ZoomStepsAndTheDelayedReload) {
    FWindow->SetItemSize(545);
    List().ZoomIn();
    // One step is 10: 545 becomes 555. The timer is started, and the view's icon size follows at
    // once.
    EXPECT_EQ(FWindow->ItemSize(), 555);
    EXPECT_TRUE(List().BigImagesTimer()->isActive());
    EXPECT_EQ(View().iconSize(), QSize(555, 555));
    FWindow->SetItemSize(95);
    List().ZoomOut();
    EXPECT_EQ(FWindow->ItemSize(), 85);
    List().ZoomOut();
    // From 85 a further step out changes the view to Tile.
    EXPECT_EQ(FWindow->ListViewType(), ExplorerViewTile);
    Calls.clear();
    FWindow->SetListViewTypeValue(ExplorerViewIcons);
    FWindow->SetItemSize(200);
    List().ZoomOut();
    // In the Icons view the same step only shrinks the items, from 200 to 190, and the mode stays.
    EXPECT_EQ(FWindow->ItemSize(), 190);
    EXPECT_EQ(FWindow->ListViewType(), ExplorerViewIcons);
    // The timer in another mode reloads nothing.
    const TGUID state = FWindow->GetStateID();
    List().BigImagesTimerTimer();
    EXPECT_EQ(FWindow->GetStateID(), state);
}

TEST_F(ExplorerItemCommands, PlacesOpenInTheirDefaultOrSavedViews) {
    // Nothing has been saved for this place yet, so it opens in its default view.
    FWindow->SetCurrentExplorerPath({QString(), EXPLORER_ITEM_MYCOMPUTER});
    List().LoadViewSettings();
    EXPECT_EQ(FWindow->ListViewType(), ExplorerViewTile);
    FWindow->SetCurrentExplorerPath({FFolder.path() + u'/', EXPLORER_ITEM_FOLDER});
    FWindow->SetItemSize(300);
    List().LoadViewSettings();
    EXPECT_EQ(FWindow->ListViewType(), ExplorerViewThumbnails);
    // A place of no settings of its own keeps the size the user last chose.
    EXPECT_EQ(FWindow->ItemSize(), 300);
    // A mode chosen is saved for the place, with the size.
    FWindow->SetItemSize(260);
    Calls.clear();
    List().SetListViewType(ExplorerViewList);
    // Choosing a mode sends the window to the place it already shows, once, so that the list is
    // loaded again in the new mode.
    EXPECT_EQ(Calls, QStringList({QStringLiteral("Navigate %1/ 0").arg(FFolder.path())}));
    // Going to another place and back proves that List and 260 come from the saved settings of the
    // folder and are not just left over in the window.
    FWindow->SetCurrentExplorerPath({QString(), EXPLORER_ITEM_MYCOMPUTER});
    List().LoadViewSettings();
    EXPECT_EQ(FWindow->ListViewType(), ExplorerViewTile);
    FWindow->SetCurrentExplorerPath({FFolder.path() + u'/', EXPLORER_ITEM_FOLDER});
    List().LoadViewSettings();
    EXPECT_EQ(FWindow->ListViewType(), ExplorerViewList);
    EXPECT_EQ(FWindow->ItemSize(), 260);
    TBDRegistry registry(RootCurrentUser, true);
    // The window was given the folder with a trailing slash, while the key is built here without
    // one; both must lead to the same settings.
    ASSERT_TRUE(registry.OpenKey(ExplorerViewSettingsKey(FFile, FFolder.path()), false));
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("View"), -1), ExplorerViewList);
}

TEST_F(ExplorerItemCommands, OpeningFoldersImagesLinksAndFiles) {
    QDir(FFolder.path()).mkdir(QStringLiteral("sub"));
    // The link is delivered below as an ordinary file, so only resolving it can show that it leads
    // to a folder.
    QFile::link(FFolder.filePath(QStringLiteral("sub")), FFolder.filePath(QStringLiteral("to-sub")));
    Deliver({{"sub", EXPLORER_ITEM_FOLDER},
             {"a.jpg", EXPLORER_ITEM_IMAGE},
             {"b.jpg", EXPLORER_ITEM_IMAGE},
             {"to-sub", EXPLORER_ITEM_FILE},
             {"run.sh", EXPLORER_ITEM_FILE}});
    Select({RowOf("sub")});
    List().EasyListview1DblClick(false, {}, Qt::NoModifier);
    Select({RowOf("b.jpg")});
    List().EasyListview1DblClick(false, {}, Qt::NoModifier);
    Select({RowOf("to-sub")});
    List().EasyListview1DblClick(false, {}, Qt::NoModifier);
    // The viewer gets all the listed images with the clicked one as current, without the folder,
    // the link or the script. The link opens its target and not its own path.
    EXPECT_EQ(Calls, QStringList({QStringLiteral("Navigate %1/ 0").arg(FFolder.filePath("sub")),
                                  "Viewer a.jpg,b.jpg current b.jpg", "Viewer shown",
                                  QStringLiteral("Open ") + FFolder.filePath("sub")}));
    // The item menu's "Open" first offers an image to the program's media launcher.
    Calls.clear();
    SetPlayMediaFileHandler([](const QString& file) {
        Calls << QStringLiteral("Play ") + QFileInfo(file).fileName();
        // True means the launcher took the file, so no viewer line may follow for a.jpg.
        return true;
    });
    // The handler serves the whole program. The guard removes it even when the assertion below
    // ends the test early.
    const auto noPlayer = qScopeGuard([] { SetPlayMediaFileHandler({}); });
    Select({RowOf("a.jpg")});
    ASSERT_TRUE(FWindow->ToolBars().HasHandler(QStringLiteral("Open1")));
    FWindow->ToolBars().Entry(QStringLiteral("Open1"))->trigger();
    // A file other than a picture goes to the launcher first too.
    Select({RowOf("run.sh")});
    List().EasyListview1DblClick(false, {}, Qt::NoModifier);
    EXPECT_EQ(Calls, QStringList({"Play a.jpg", "Play run.sh"}));
}

TEST_F(ExplorerItemCommands, TheRatingMarkOpensTheRatingMenuAndRatesAFileOutsideTheCollection) {
    // The window has to be shown and its events processed before the cells have the positions
    // searched below.
    FWindow->show();
    Deliver({{"a.jpg", EXPLORER_ITEM_IMAGE}, {"b.jpg", EXPLORER_ITEM_IMAGE}});
    Select({1});
    QCoreApplication::processEvents();
    // Search the rating spot of the focused thumbnail.
    const QModelIndex focused = View().currentIndex();
    const QRect cell = View().visualRect(focused);
    QPoint spot(-1, -1);
    // Tries each point of the cell from the top left and stops at the first that belongs to the
    // focused item's rating mark. The outer loop ends once spot.x() is no longer negative, so the
    // test needs no fixed coordinates.
    for (int y = cell.top(); y <= cell.bottom() && spot.x() < 0; ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (RatingAtPos(View(), QPoint(x, y), QSize(120, 120)) == focused) {
                spot = QPoint(x, y);
                break;
            }
    ASSERT_GE(spot.x(), 0);
    List().EasyListview1DblClick(true, spot, Qt::NoModifier);
    EXPECT_EQ(Calls, QStringList({"Rating menu"}));
    // The file has no record in the collection, so there is no positive ID to rate. Choosing 4
    // therefore queues the file for adding with that rating.
    EXPECT_LE(List().RatingMenuTag(), 0);
    List().N05Click(4);
    EXPECT_EQ(Calls.last(), QStringLiteral("Queued %1 rating 4 priority 2").arg(Model().Item(1).Caption));
}

TEST_F(ExplorerItemCommands, AFailedRenameKeepsTheCaptionAndSaysSo) {
    // Without a rename routine nothing can be renamed; a routine reports its own failures.
    Deliver({{"a.jpg", EXPLORER_ITEM_IMAGE}});
    // Editing has to be on for the new caption to be taken up at all; the failed rename must
    // switch it off again.
    Model().EditingEnabled = true;
    List().RenameItem = {};
    EXPECT_FALSE(Model().setData(Model().index(0), QStringLiteral("b.jpg")));
    EXPECT_EQ(Model().Item(0).Caption, QStringLiteral("a.jpg"));
    ASSERT_EQ(FBoxes->Texts(), QStringList({"Error renaming file!"}));
    EXPECT_EQ(FBoxes->Requests.first().Title, QStringLiteral("Error"));
    EXPECT_FALSE(Model().EditingEnabled);
}

TEST_F(ExplorerItemCommands, VisibleItemsAreTheRowsOnScreenFilesBeforeFolders) {
    FWindow->show();
    FWindow->SetListViewTypeValue(ExplorerViewSmallIcons);
    List().ApplyListViewStyle();
    QList<TEntry> entries;
    // Every seventh item is a folder, from f000 to f399: 58 folders scattered among 342 images, so
    // the order of files before folders cannot come from the delivery.
    for (int i = 0; i < 400; ++i)
        entries.append({QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0')),
                        i % 7 == 0 ? EXPLORER_ITEM_FOLDER : EXPLORER_ITEM_IMAGE});
    Deliver(entries);
    QCoreApplication::processEvents();
    QScrollBar* bar = View().verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Scrolled to the middle, so that rows are cut off both above and below and a list merely
    // starting at the first row would fail.
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    const QStringList visible = FWindow->GetVisibleItems();
    ASSERT_FALSE(visible.isEmpty());
    const QRect area = View().viewport()->rect();
    // Counted from the view's own geometry, apart from GetVisibleItems. Equal counts, together
    // with the check of each returned item below, tie the result to the rows on screen.
    int onScreen = 0;
    for (int row = 0; row < Model().Count(); ++row)
        if (View().visualRect(Model().index(row)).intersects(area))
            ++onScreen;
    EXPECT_EQ(visible.size(), onScreen);
    // Guards the test itself: if the layout showed all 400 rows, the comparison above would prove
    // little.
    EXPECT_LT(onScreen, 100);
    // Set at the first folder; any file after that breaks the order.
    bool folders = false;
    for (const QString& guid : visible) {
        const TExplorerFileInfo* info = Model().FindByGUID(StringToGUID(guid));
        ASSERT_NE(info, nullptr);
        EXPECT_TRUE(View().visualRect(Model().index(Model().RowOf(info))).intersects(area));
        if (info->FileType == EXPLORER_ITEM_FOLDER)
            folders = true;
        else
            EXPECT_FALSE(folders) << "a file after a folder";
    }
}

TEST_F(ExplorerItemCommands, PropertiesOfOneImageOutsideTheCollectionAndOfTwo) {
    Deliver({{"a.jpg", EXPLORER_ITEM_IMAGE}, {"b.jpg", EXPLORER_ITEM_IMAGE}});
    Select({0});
    Tasks().TbbPropertiesClick();
    Select({0, 1});
    Tasks().TbbPropertiesClick();
    // A single file outside the collection is opened by its name, while two are handed over as a
    // set along with a picture.
    EXPECT_EQ(Calls, QStringList({"Properties file a.jpg", "Properties of 2 items, picture 1"}));
}

TEST_F(ExplorerItemCommands, ShowWithoutImagesSaysSo) {
    // A group with nothing selected: the set is the listed pictures, here none.
    FWindow->SetCurrentExplorerPath({QStringLiteral("Groups\\Trip"), EXPLORER_ITEM_GROUP});
    // The path alone does not refresh what is known about the selection, so DoSelectItem has to
    // run before the command.
    FWindow->SelectionInfo().DoSelectItem();
    Tasks().TbbPlayClick();
    EXPECT_EQ(FBoxes->Texts(), QStringList({"There are no images to display!"}));
    EXPECT_EQ(FBoxes->Requests.first().Title, QStringLiteral("Information"));
    FWindow->SetCurrentExplorerPath({FFolder.path() + u'/', EXPLORER_ITEM_FOLDER});
    FWindow->SelectionInfo().DoSelectItem();
    // For a folder the viewer is asked to find images itself. Its refusal brings a second message.
    TFakeViewer::InDirectory = false;
    Tasks().TbbPlayClick();
    EXPECT_EQ(FBoxes->Texts().size(), 2);
}

TEST_F(ExplorerItemCommands, MapCDMapsTheDiscOfAnIndexFileAndNamesABadOne) {
    // Writes DBCDMap.map into a subfolder named after the label, which is why the item is
    // delivered as "MappedX1/DBCDMap.map".
    ASSERT_TRUE(WriteCDMapFile(FFolder.path(), QStringLiteral("MappedX1")));
    QFile bad(FFolder.filePath(QStringLiteral("bad.map")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("no index");
    bad.close();
    Deliver({{"MappedX1/DBCDMap.map", EXPLORER_ITEM_FILE}, {"bad.map", EXPLORER_ITEM_FILE}});
    // The command works on the row set here, as for an item menu; nothing is selected.
    Tasks().SetMenuItemRow(RowOf(QStringLiteral("MappedX1/DBCDMap.map")));
    Tasks().MapCD1Click();
    const auto mapping = CDMapper().GetCDMappingByLabel(QStringLiteral("MappedX1"));
    ASSERT_TRUE(mapping);
    // The disc is mapped to the folder that holds the index file, with a trailing slash, and not
    // to the file.
    EXPECT_EQ(mapping->Path, FFolder.filePath(QStringLiteral("MappedX1/")));
    // Mappings belong to the whole program, so this one is removed before other tests can meet it.
    CDMapper().RemoveCDMapping(QStringLiteral("MappedX1"));
    EXPECT_TRUE(FBoxes->Texts().isEmpty());

    Tasks().SetMenuItemRow(RowOf(QStringLiteral("bad.map")));
    Tasks().MapCD1Click();
    EXPECT_EQ(FBoxes->Texts(), QStringList{QStringLiteral("Unable to find file DBCDMap.map by address \"%1\"")
                                               .arg(FFolder.filePath(QStringLiteral("bad.map")))});
    EXPECT_EQ(FBoxes->Requests.first().Title, QStringLiteral("Error"));
}

TEST_F(ExplorerItemCommands, MakingAPortableCollectionAsksAboutSubfoldersOnlyWhenTheyHoldRecords) {
    QStringList exports;
    SetSaveQueryHandler([&exports](const std::shared_ptr<IDBContext>&, const QString& destination,
                                   bool include, const QStringList& folders) {
        // One line for each export: the destination, 1 or 0 for including subfolders, and the
        // folders joined by commas.
        exports << QStringLiteral("%1 %2 %3").arg(destination).arg(include).arg(folders.join(u','));
    });
    const auto uninstall = qScopeGuard([] { SetSaveQueryHandler({}); });
    // The folder to make the viewer in is asked for first; the shown folder is chosen, once a Cancel
    // has made nothing.
    const auto dialogs = std::make_shared<TQueuedDialogs>();
    const auto savedDialogs = SetFileDialogService(dialogs);
    const auto restoreDialogs = qScopeGuard([&] { SetFileDialogService(savedDialogs); });
    const QString folder = FFolder.filePath(QStringLiteral("p"));
    ASSERT_TRUE(QDir().mkpath(folder));
    FWindow->SetCurrentExplorerPath({folder, EXPLORER_ITEM_FOLDER});
    InsertImage(FFile, ToStoredFileName(folder + QStringLiteral("/a.jpg")), 0);
    // A folder whose name only starts like it does not count.
    InsertImage(FFile, ToStoredFileName(folder + QStringLiteral("2/sub/b.jpg")), 0);
    // No answer is queued yet, so the dialog counts as cancelled: it was asked for once and
    // nothing may be exported.
    Tasks().MakePortableFolderClick();
    EXPECT_EQ(dialogs->Requests.size(), 1u);
    EXPECT_TRUE(exports.isEmpty()) << "made without a folder chosen";
    // One answer for each of the three exports that follow.
    dialogs->Files = {folder, folder, folder};
    Tasks().MakePortableFolderClick();
    EXPECT_TRUE(FBoxes->Texts().isEmpty());

    // This record lies inside the folder, in "p/2020", while the one in "p2/sub" only shares the
    // first letter. Only now is there something to ask about.
    InsertImage(FFile, ToStoredFileName(folder + QStringLiteral("/2020/c.jpg")), 0);
    FBoxes->Answers = {ID_OK};
    Tasks().MakePortableFolderClick();
    EXPECT_EQ(FBoxes->Texts(), QStringList{QStringLiteral("Include subfolders?")});

    Deliver({{"p/x.jpg", EXPLORER_ITEM_IMAGE},
             {"p/notes.txt", EXPLORER_ITEM_FILE},
             {"p/2020", EXPLORER_ITEM_FOLDER}});
    Select({0, 1, 2});
    Tasks().MakePortableItemsClick();
    // No question and 0 at first, then 1 after the OK, and last the selected items. Of those the
    // image and the subfolder are passed on, and notes.txt is left out. Each %1 in a line is
    // filled with the same folder.
    EXPECT_EQ(exports,
              (QStringList{QStringLiteral("%1 0 %1").arg(folder), QStringLiteral("%1 1 %1").arg(folder),
                           QStringLiteral("%1 0 %1/x.jpg,%1/2020").arg(folder)}));
}

TEST_F(ExplorerItemCommands, EncryptionCommandsStopOnTheWrongFile) {
    FRegistry.RegisterFormInterface<IRequestPasswordForm, TFakePasswordForm>();
    FRegistry.RegisterFormInterface<IEncryptForm, TFakeEncryptForm>();
    SetFileAssociations(std::make_shared<TJpegAssociations>());
    QFile plain(FFolder.filePath(QStringLiteral("plain.jpg")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    // A real unencrypted picture is written here, because Deliver by itself creates no file for
    // the commands to look into.
    plain.write(PictureBytes(8, 8));
    plain.close();
    Deliver({{"plain.jpg", EXPLORER_ITEM_IMAGE}});
    Select({0});
    // There is no password to take off a plain picture, so the command has to stop before it opens
    // any window.
    Tasks().ResetPassword1Click();
    EXPECT_TRUE(Calls.isEmpty());
    // A plain picture is asked a password for.
    Tasks().CryptFile1Click();
    EXPECT_EQ(Calls, QStringList({"Encrypt asked"}));
}

TEST_F(ExplorerItemCommands, ShelvingTwiceUnshelvesAndClearingRaisesTheShelfEvent) {
    Deliver({{"a.jpg", EXPLORER_ITEM_IMAGE}, {"b.jpg", EXPLORER_ITEM_IMAGE}, {"c", EXPLORER_ITEM_FOLDER}});
    Select({RowOf("a.jpg"), RowOf("b.jpg"), RowOf("c")});
    Tasks().MiShelfClick();
    // The folder is passed over: three rows are selected and two files are shelved.
    EXPECT_EQ(PhotoShelf().Count(), 2);
    // Everything that can be shelved is already there, so the same command takes it off again.
    Tasks().MiShelfClick();
    EXPECT_EQ(PhotoShelf().Count(), 0);
    // Shelved a third time to give the clearing something to remove. The listener joins only after
    // this, so the event it hears comes from the clearing.
    Tasks().MiShelfClick();
    TEventListener listener;
    CollectionEvents().Subscribe(&listener, TDBEventHandler(&listener, &TEventListener::Changed));
    Calls.clear();
    Tasks().TbbClearClick();
    // The listener is a local object and must be taken off before it goes out of scope, with a
    // handler built from the same object and method.
    CollectionEvents().Unsubscribe(&listener, TDBEventHandler(&listener, &TEventListener::Changed));
    EXPECT_EQ(PhotoShelf().Count(), 0);
    EXPECT_EQ(Model().Count(), 0);
    EXPECT_TRUE(Calls.contains(QStringLiteral("Event 0 36")));
}

TEST_F(ExplorerItemCommands, CommandsOfUnregisteredWindowsShowDisabled) {
    TExplorerToolBars& bars = FWindow->ToolBars();
    // The window was made with the program's registry, where none of these is registered.
    EXPECT_FALSE(bars.HasHandler(QStringLiteral("TbbPlay")));
    EXPECT_FALSE(bars.HasHandler(QStringLiteral("TbbConvert")));
    EXPECT_FALSE(bars.Entry(QStringLiteral("AddHiddenInfo1"))->isEnabled());
    // These two need no registered window and are there from the start.
    EXPECT_TRUE(bars.HasHandler(QStringLiteral("Properties1")));
    EXPECT_TRUE(bars.HasHandler(QStringLiteral("TbZoomIn")));
    // The task commands now look into the fixture's registry, where SetUp registered the viewer,
    // so the handler appears on the second installation.
    Tasks().InstallHandlers();
    EXPECT_TRUE(bars.HasHandler(QStringLiteral("TbbPlay")));
}

TEST_F(ExplorerItemCommands, CropOpensTheFirstSelectedItemInANewEditorAndStartsItsCropTool) {
    TExplorerToolBars& bars = FWindow->ToolBars();
    EXPECT_FALSE(bars.HasHandler(QStringLiteral("TbbCrop")));
    // Has to come before InstallHandlers, which gives a button its handler only if the window it
    // needs is registered.
    FRegistry.RegisterFormInterface<IImageEditor, TFakeEditor>();
    Tasks().InstallHandlers();
    EXPECT_TRUE(bars.HasHandler(QStringLiteral("TbbCrop")));
    Deliver({{"a.jpg", EXPLORER_ITEM_IMAGE}, {"b.jpg", EXPLORER_ITEM_IMAGE}});
    Select({RowOf("b.jpg")});
    Tasks().CropClick();
    // The editor is shown before it opens the file, and the crop tool starts only after the file
    // has opened.
    EXPECT_EQ(Calls, QStringList({"Editor shown", "Editor open b.jpg", "Editor crop"}));
    // A file the editor cannot open gets no crop tool.
    Calls.clear();
    TFakeEditor::Opens = false;
    Tasks().CropClick();
    // Put back at once, because the flag is static and would otherwise reach the tests that
    // follow.
    TFakeEditor::Opens = true;
    EXPECT_EQ(Calls, QStringList({"Editor shown", "Editor open b.jpg"}));
}

TEST_F(ExplorerItemCommands, TheShareLinkTakesTheSelectedImagesOnly) {
    TExplorerToolBars& bars = FWindow->ToolBars();
    EXPECT_FALSE(bars.HasHandler(QStringLiteral("MiShareImageAndGetUrl")));
    FRegistry.RegisterFormInterface<IShareLinkForm, TFakeShareLinkForm>();
    Tasks().InstallHandlers();
    EXPECT_TRUE(bars.HasHandler(QStringLiteral("MiShareImageAndGetUrl")));
    // One item of each kind; an image on a device counts as an image like the one on disk.
    Deliver({{"a.jpg", EXPLORER_ITEM_IMAGE},
             {"b.jpg", EXPLORER_ITEM_DEVICE_IMAGE},
             {"c", EXPLORER_ITEM_FOLDER},
             {"d.txt", EXPLORER_ITEM_FILE}});
    Select({RowOf("a.jpg"), RowOf("b.jpg"), RowOf("c"), RowOf("d.txt")});
    Tasks().ShareLinkClick();
    Select({RowOf("c"), RowOf("d.txt")});
    Tasks().ShareLinkClick();
    // One line for two clicks: the second selection holds no image, so the window is not called.
    EXPECT_EQ(Calls, QStringList{QStringLiteral("Share link a.jpg,b.jpg")});
}

TEST_F(ExplorerItemCommands, PrintHandsTheSelectedImagesToThePrintWindow) {
    TExplorerToolBars& bars = FWindow->ToolBars();
    EXPECT_FALSE(bars.HasHandler(QStringLiteral("TbbPrint")));
    // The print window comes from this program-wide service and not from the registry, but the
    // handlers still have to be installed again after it is set.
    const std::shared_ptr<IPrintWindows> saved = SetPrintWindows(std::make_shared<TFakePrintWindows>());
    Tasks().InstallHandlers();
    EXPECT_TRUE(bars.HasHandler(QStringLiteral("TbbPrint")));
    EXPECT_TRUE(bars.HasHandler(QStringLiteral("Print1")));
    Deliver({{"a.jpg", EXPLORER_ITEM_IMAGE},
             {"b.jpg", EXPLORER_ITEM_IMAGE},
             {"c", EXPLORER_ITEM_FOLDER},
             {"d.txt", EXPLORER_ITEM_FILE}});
    Select({RowOf("a.jpg"), RowOf("c"), RowOf("d.txt"), RowOf("b.jpg")});
    Tasks().PrintClick();
    // Without an image nothing opens.
    Select({RowOf("c"), RowOf("d.txt")});
    Tasks().PrintClick();
    // Restored before the assertion below, which would leave the test on failure and keep the fake
    // in place.
    SetPrintWindows(saved);
    // An assertion and not a mere expectation, since front() on an empty list is not allowed.
    ASSERT_EQ(Calls.size(), 1);
    EXPECT_TRUE(Calls.front() == QStringLiteral("Print a.jpg,b.jpg") ||
                Calls.front() == QStringLiteral("Print b.jpg,a.jpg"))
        << Calls.front().toStdString();
}

TEST_F(ExplorerItemCommands, MapCDMapsTheDiscOfAnIndexFileOrNamesTheFileAndPath) {
    QFile bad(FFolder.filePath(QStringLiteral("DBCDMap.map")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The file has the full length of an index but not its content, so a check of the size alone
    // would let it pass.
    bad.write(QByteArray(CDIndexFileSize, 'x'));
    bad.close();
    ASSERT_TRUE(WriteCDMapFile(FFolder.path(), QStringLiteral("Holiday 2011")));
    Deliver({{"DBCDMap.map", EXPLORER_ITEM_FILE}, {"Holiday 2011/DBCDMap.map", EXPLORER_ITEM_FILE}});
    EXPECT_TRUE(FWindow->ToolBars().HasHandler(QStringLiteral("MapCD1")));

    Tasks().SetMenuItemRow(RowOf("DBCDMap.map"));
    Tasks().MapCD1Click();
    ASSERT_EQ(FBoxes->Texts(),
              QStringList({QStringLiteral("Unable to find file DBCDMap.map by address \"%1\"")
                               .arg(FFolder.filePath(QStringLiteral("DBCDMap.map")))}));
    EXPECT_EQ(FBoxes->Requests.first().Title, QStringLiteral("Error"));
    // The failed file must not lead to the valid index lying one folder below.
    EXPECT_FALSE(CDMapper().GetCDMappingByLabel(QStringLiteral("Holiday 2011")).has_value());

    Tasks().SetMenuItemRow(RowOf("Holiday 2011/DBCDMap.map"));
    Tasks().MapCD1Click();
    // Still the one box from before: the valid file brings no message.
    EXPECT_EQ(FBoxes->Texts().size(), 1);
    // Asked for in lower case on purpose, as labels are matched without regard to case.
    const std::optional<TCDClass> disc = CDMapper().GetCDMappingByLabel(QStringLiteral("holiday 2011"));
    ASSERT_TRUE(disc.has_value());
    EXPECT_EQ(disc->Path, FFolder.filePath(QStringLiteral("Holiday 2011")) + u'/');
    CDMapper().RemoveCDMapping(QStringLiteral("Holiday 2011"));
}

TEST_F(ExplorerItemCommands, TypingFindsTheNextCaptionStartingWithTheText) {
    Deliver({{"apple.jpg", EXPLORER_ITEM_IMAGE},
             {"Banana.jpg", EXPLORER_ITEM_IMAGE},
             {"blueberry.jpg", EXPLORER_ITEM_IMAGE},
             {"cherry.jpg", EXPLORER_ITEM_IMAGE}});
    const auto current = [this] { return Model().Item(View().currentIndex().row()).Caption; };
    View().keyboardSearch(QStringLiteral("B"));
    EXPECT_EQ(current(), QStringLiteral("Banana.jpg"));
    // Typed straight after the first key, so the two join into "bl", which "Banana.jpg" no longer
    // matches.
    View().keyboardSearch(QStringLiteral("l"));
    EXPECT_EQ(current(), QStringLiteral("blueberry.jpg"));
    // A hidden row is passed over.
    View().setRowHidden(RowOf("Banana.jpg"), true);
    // Waits longer than Qt's limit for joining keys, with 100 ms to spare, so that the next key
    // begins a new search and is not added to "bl".
    QTest::qWait(QApplication::keyboardInputInterval() + 100);
    View().keyboardSearch(QStringLiteral("b"));
    // The only other caption with that letter is hidden, so the search ends on the row it started
    // from.
    EXPECT_EQ(current(), QStringLiteral("blueberry.jpg"));
    // Nothing starting so leaves the current row.
    QTest::qWait(QApplication::keyboardInputInterval() + 100);
    View().keyboardSearch(QStringLiteral("z"));
    EXPECT_EQ(current(), QStringLiteral("blueberry.jpg"));
}

TEST_F(ExplorerItemCommands, TheFirstPaintWithEveryVisibleThumbnailIsLoggedOnce) {
    QStringList logged;
    // Other messages may reach the sink as well, so only the lines about the first paint are kept.
    const TEventLogSink saved = SetEventLogSink([&logged](const QString& text) {
        if (text.contains(QStringLiteral("first paint")))
            logged << text;
    });
    FWindow->show();
    // The paints counted here need a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FWindow.get()));
    const QList<TGUID> guids = Deliver(
        {{"a.jpg", EXPLORER_ITEM_IMAGE}, {"b.jpg", EXPLORER_ITEM_IMAGE}, {"c", EXPLORER_ITEM_FOLDER}}, true);
    // The list paints again once its batched updates are through.
    const auto paint = [this] {
        // Repainting while updates are still pending would draw the older state, so the wait comes
        // first.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !FWindow->ItemList().RepaintPending(); }));
        View().viewport()->repaint();
        QCoreApplication::processEvents();
    };
    paint();
    EXPECT_FALSE(FWindow->ItemList().VisibleItemsHaveThumbnails());
    // Replaces the icon of a.jpg with a thumbnail. b.jpg still has its icon, so neither the check
    // nor the log may report completion.
    FWindow->ReplaceBitmap(Picture(120), guids[0], true, false);
    paint();
    EXPECT_FALSE(FWindow->ItemList().VisibleItemsHaveThumbnails());
    EXPECT_TRUE(logged.isEmpty());
    // With both images' thumbnails in, the folder (which needs none) holds nothing back.
    FWindow->ReplaceBitmap(Picture(120), guids[1], true, false);
    paint();
    EXPECT_TRUE(FWindow->ItemList().VisibleItemsHaveThumbnails());
    // A further paint with everything in place must not add a second line.
    paint();
    // The sink refers to the local list, so it has to be replaced before the test ends.
    SetEventLogSink(saved);
    // The count of 3 includes the folder, although it needed no thumbnail.
    EXPECT_EQ(logged, QStringList({QStringLiteral("Explorer: first paint with all 3 visible thumbnails")}));
}

TEST_F(ExplorerItemCommands, AnEncryptErrorGoesToTheHelpBar) {
    QString shown;
    // Joins the text and the key with a bar, so that one comparison covers both.
    Tasks().ShowHelpBar = [&shown](const QString& text, const QString& key) { shown = text + u'|' + key; };
    // Only the second argument shows up in the message, as its internal details; the file's path
    // does not.
    FWindow->HandleEncryptError(QStringLiteral("/v.avi"), QStringLiteral("bad frame"));
    EXPECT_EQ(shown,
              QStringLiteral("File processing could be failed. Please try internal video player or current "
                             "programm isn't suported! Internal details: bad frame|velmarc-error"));
}

TEST_F(ExplorerItemCommands, TheSelectionIsOfTheFileSystem) {
    Deliver({{"a.jpg", EXPLORER_ITEM_IMAGE}, {"c", EXPLORER_ITEM_FOLDER}, {"Trip", EXPLORER_ITEM_GROUP}});
    Select({RowOf("a.jpg"), RowOf("c")});
    EXPECT_TRUE(Tasks().SelectionIsFileSystem());
    // One group among the selected items is enough to turn the answer to false, even beside a real
    // file.
    Select({RowOf("a.jpg"), RowOf("Trip")});
    EXPECT_FALSE(Tasks().SelectionIsFileSystem());
}

} // namespace
