#pragma once
// The properties window of one collection record (mode item), one file outside the collection (mode
// file) or several items (mode several, through its several-items part): the picture, the General,
// EXIF and Histogram pages, change tracking with bold captions, Save and the reactions to collection
// changes. Every load ends with a new state GUID; background results carrying an older one are
// dropped. GUI thread only.

#include "uBitmapUtils.h"
#include "uCollectionEvents.h"
#include "uDBForm.h"
#include "uFormInterfaceBase.h"
#include "uMediaItem.h"
#include "uPropertiesPagesHost.h"
#include "uPropertiesSeveralItems.h"
#include "uPropertyChanges.h"

#include <QImage>
#include <QList>
#include <QString>

#include <memory>

class IDBContext;
class TPropertiesGroupsPage;
class TPropertiesLinksPage;

// Object names of the window's controls, shared with the tests.
namespace PropertiesFormNames {
inline const QString ImMain = QStringLiteral("ImMain");
inline const QString ImageLoadingFile = QStringLiteral("ImageLoadingFile");
inline const QString LabelComment = QStringLiteral("LabelComment");
inline const QString CommentMemo = QStringLiteral("CommentMemo");
inline const QString PcMain = QStringLiteral("PcMain");
inline const QString LabelName = QStringLiteral("LabelName");
inline const QString LabelPath = QStringLiteral("LabelPath");
inline const QString SizeLabel = QStringLiteral("SizeLabel");
inline const QString WidthMemo = QStringLiteral("widthmemo");
inline const QString HeightMemo = QStringLiteral("heightmemo");
inline const QString IDLabel = QStringLiteral("IDLabel");
inline const QString RatingEdit = QStringLiteral("RatingEdit");
inline const QString RatingLabel = QStringLiteral("RatingLabel1");
inline const QString DateEdit = QStringLiteral("DateEdit");
inline const QString DateCheck = QStringLiteral("DateEditCheck");
inline const QString DateLabel = QStringLiteral("DateLabel1");
inline const QString TimeEdit = QStringLiteral("TimeEdit");
inline const QString TimeCheck = QStringLiteral("TimeEditCheck");
inline const QString TimeLabel = QStringLiteral("TimeLabel");
inline const QString LbColors = QStringLiteral("LbColors");
inline const QString ColorSquare = QStringLiteral("ColorSquare");
inline const QString LbViewCount = QStringLiteral("LbViewCount");
inline const QString KeyWordsMemo = QStringLiteral("KeyWordsMemo");
inline const QString LabelKeywords = QStringLiteral("LabelKeywords");
inline const QString CbInclude = QStringLiteral("CbInclude");
inline const QString LbLinks = QStringLiteral("LbLinks");
inline const QString BtnFind = QStringLiteral("BtnFind");
inline const QString BtSave = QStringLiteral("BtSave");
inline const QString BtDone = QStringLiteral("BtDone");
inline const QString GistogrammImage = QStringLiteral("GistogrammImage");
inline const QString DgGistogramm = QStringLiteral("DgGistogramm");
inline const QString RgGistogrammChannel = QStringLiteral("RgGistogrammChannel");
inline const QString LbEffectiveRange = QStringLiteral("LbEffectiveRange");
inline const QString PmItem = QStringLiteral("PmItem");
inline const QString VleEXIF = QStringLiteral("VleEXIF");
} // namespace PropertiesFormNames

// The pages of PcMain by index.
enum TPropertiesPage { ppGeneral = 0, ppGroups = 1, ppEXIF = 2, ppGistogramm = 3, ppAdditional = 4 };

class TPropertiesForm : public TDBForm,
                        public ICurrentImageSource,
                        private IPropertiesSeveralItemsHost,
                        private IPropertiesPagesHost {
    Q_OBJECT
public:
    static constexpr int PictureSize = 104;
    static constexpr int HistogramHeight = 130;

    TPropertiesForm();
    ~TPropertiesForm() override;
    QString GetFormID() const override { return QStringLiteral("PropertiesForm"); }

    // Loads (blocking on the collection) and shows the record; an ID without one says so and closes.
    void ExecuteID(qint32 id);
    // Loads and shows a picture file outside the collection; its preview comes from a thread.
    void ExecuteFile(const QString& fileName);
    // Several items through the several-items part (one item: ExecuteID or ExecuteFile).
    void ExecuteIDs(const QList<qint32>& ids);
    void ExecuteItems(const TMediaItemCollection& items, const QImage& picture);
    // Places a square per colour of the Colors text; true when one was placed.
    bool ShowColors(const QString& colors);
    // The editing controls' Enabled state; false always in a read-only portable collection.
    void SetEditEnabled(bool value);
    QString GetCurrentImageFileName() override;

    TPropertyMode Mode() const { return FMode; }
    // The first item's ID and path; 0 and "" without items.
    qint32 ItemID() const;
    QString ItemFileName() const;
    const TMediaItemCollection& Items() const { return FItems; }
    const TGUID& StateGUID() const { return FStateGUID; }
    bool NotFound() const { return FNotFound; }
    bool Busy() const { return FBusy; }
    const QString& Password() const { return FPassword; }
    const THistogramData& Histogram() const { return FHistogram; }
    bool HistogramDelivered() const { return FHistogramDelivered; }
    bool RemoveKeywordsForGroups() const;
    bool ShowAllGroups() const;
    // The Groups page and the links of the Additional page.
    TPropertiesGroupsPage* GroupsPage() const { return FGroupsPage; }
    TPropertiesLinksPage* LinksPage() const { return FLinksPage; }
    const QString& CurrentGroups() const { return FCurrentGroups; }
    const TLinksInfo& Links() const { return FEditedLinks; }
    // The change tests over what the window shows now.
    TPropertyChanges Changes() const;

    // The loaders' synchronised steps, run only for the current state GUID.
    void ShowSize(int width, int height);
    void ShowPassword(const QString& password);
    void SetPreview(const QImage& preview, bool encrypted);
    void ShowPreviewFailed();
    void SetHistogram(const THistogramData& data);
    // Draws the Histogram page; a sender that is a histogram thread delivers the data.
    void DrawHistogram(QObject* sender);
    void SetHistogramChannel(int channel);

    // The collection's events.
    void ChangedDBDataByID(QObject* sender, int id, const TChangedFields& params, const TEventValues& value);
    void ChangedDBDataGroups(QObject* sender, int id, const TChangedFields& params,
                             const TEventValues& value);

    // Commands, public for the tests.
    // False when the edits were refused or failed and are still only in the window.
    bool BtSaveClick();
    // The selected files the collection did not take, back to being outside it (ID 0).
    QStringList TakeBackRefusedFiles();
    void BtnFindClick();
    void CommentMemoChange();
    // A change of the item while edits are pending: the fields not edited show it.
    void ShowStoredBesideEdits(const TChangedFields& params, const TEventValues& value);
    void PcMainChange();
    void PmItemPopup();
    void ShellClick();
    void ShowClick();
    void CopyClick();
    void SearchForItClick();
    void ImMainDblClick();
    // Starts the drag of the shown files; false when none exists.
    bool StartDrag();
    // The files the drag would carry.
    QStringList DragFiles() const;

protected:
    void FormCreate() override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TControls;
    void CreateControls();
    void LoadLanguage();
    void ResetBold();
    void ResetHistogram();
    void SetPagesVisible(bool exifAndHistogram);
    void SubscribeForAll();
    void UnsubscribeByID();
    bool LoadRecordPreview(TDataSet& row, TMediaItem& item);
    void FillGeneral(const TMediaItem& item);
    void StartPreviewLoader(const QString& fileName);
    void StartHistogramLoader();
    // A load that stopped before the window was ever shown leaves no hidden window behind.
    void DropIfNeverShown();
    // Closes without asking about edits: the program's own closes, never the user's.
    void CloseUnasked();
    // Save enabled, and the close button's caption to match.
    void SetSaveOffered(bool offered);
    bool UnsavedChanges() const;
    // True to go on closing: nothing unsaved, discarded, or saved.
    bool AskToSaveChanges();
    // The window's item went away under it: tells why (and that edits were not saved), then closes.
    // With `onlyWithChanges` a window without edits closes silently.
    void LeaveTelling(const QString& reason, bool onlyWithChanges);
    QString ShownName() const;
    void SetItem(std::unique_ptr<TMediaItem> item);
    // IPropertiesSeveralItemsHost.
    TDBForm& HostForm() override { return *this; }
    std::shared_ptr<IDBContext> HostContext() override { return FContext; }
    bool HostBusy() const override { return FBusy; }
    bool HostUnsavedChanges() const override { return UnsavedChanges(); }
    bool HostSeveral() const override { return FMode == TPropertyMode::Several; }
    TMediaItemCollection& HostItems() override { return FItems; }
    void ExecuteSingle(const TMediaItem& item) override;
    void BeginSeveralLoad() override;
    void SetSharedValues(const QString& groups, const TLinksInfo& links) override;
    void SetSeveralPicture(const QImage& picture) override;
    void EndSeveralLoad() override;
    void SetTracking(bool on) override { FTracking = on; }
    void TrackChanges() override { CommentMemoChange(); }
    // IPropertiesPagesHost.
    TDBForm& PagesForm() override { return *this; }
    std::shared_ptr<IDBContext> PagesContext() override { return FContext; }
    bool PagesBusy() const override { return FBusy; }
    TPropertyMode PagesMode() const override { return FMode; }
    const TMediaItemCollection& PagesItems() const override { return FItems; }
    QString CurrentGroupsText() const override { return FCurrentGroups; }
    void SetCurrentGroupsText(const QString& groups) override { FCurrentGroups = groups; }
    QString LoadedGroupsText() const override { return FLoadedGroups; }
    QPlainTextEdit* PagesKeyWordsMemo() override;
    TLinksInfo& EditedLinks() override { return FEditedLinks; }
    void PagesTrackChanges() override { CommentMemoChange(); }
    // The pages show the groups and links of a new load.
    void ShowPagesOfLoad();
    TPropertyLoadedValues LoadedValues() const;
    TPropertyEditedValues EditedValues() const;
    void SetControlsEnabledForSave(bool enabled);
    // The named controls of the Groups and Additional pages.
    void SetPageControlsEnabled(const QStringList& names, bool enabled);
    void FillExifPage();
    void ShowExifMenu(const QPoint& position);

    std::unique_ptr<TControls> F;
    std::shared_ptr<IDBContext> FContext;
    TPropertiesSeveralItems* FSeveralItems = nullptr; // a child of the window
    TPropertiesGroupsPage* FGroupsPage = nullptr;     // children of their pages
    TPropertiesLinksPage* FLinksPage = nullptr;
    TPropertyMode FMode = TPropertyMode::File;
    TMediaItemCollection FItems;
    QString FLoadedGroups;
    QString FCurrentGroups;
    TLinksInfo FLoadedLinks;
    TLinksInfo FEditedLinks;
    bool FBusy = false;
    bool FTracking = false;
    bool FNotFound = false;
    bool FEverShown = false;
    bool FClosing = false;
    bool FCloseUnasked = false;
    bool FLeaving = false; // told to close, the message pending
    TDateTime FFileDate = 0;
    TDateTime FFileTime = 0;
    bool FFileHasDate = false;
    // The shown file's picture could not be read: the collection cannot take it.
    bool FUnreadable = false;
    TDateTime FEditedTime = 0; // the time picker's value to the millisecond
    TGUID FStateGUID;
    QString FPassword;
    THistogramData FHistogram;
    bool FHistogramDelivered = false;
    qint32 FSubscribedID = 0; // 0: subscribed for all items
    bool FSubscribedAll = false;
    bool FRemoveKeywordsForGroups = true;
    bool FShowAllGroups = false;
    QImage FPicture;
};
