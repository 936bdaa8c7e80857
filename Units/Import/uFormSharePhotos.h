/*
 * Joins two contracts in one window: callers start a share through IShareForm with Execute, and
 * the worker threads work through IShareTarget. A thread is tied to the window by ThreadOwner,
 * draws its items with GetNextItem and reports on each by index, up to UploadFinished. The window
 * itself holds the provider and the uploading flag, while the counts and results it hands out come
 * from FAlbumList and FItemList. Both lists start as null and the inline accessors go straight
 * through them, so those accessors may be used only once the lists exist.
 */
#pragma once
// The window that uploads a selection of pictures and videos to the album service: the signed-in user,
// the user's albums with a card for a new album (uShareAlbumList), and one card per item with its
// preview, progress and result (uShareItemList). A top-level window of its own; network work runs in
// thread tasks and share threads, every change of controls on the GUI thread.

#include "uPhotoShareInterfaces.h"
#include "uShareAlbumList.h"
#include "uShareImagesThread.h"
#include "uShareItemList.h"
#include "uThreadForm.h"
#include "uWindowInterfaces.h"

#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSplitter;
class TMediaItemCollection;
namespace Zarvik {
class TLoadingSign;
class TWebLink;
class TSaveWindowPos;
} // namespace Zarvik

// TThreadForm has to stay the first base: Q_OBJECT needs the QObject-derived class in that place,
// with the plain interfaces after it.
class TFormSharePhotos : public TThreadForm, public IShareForm, public IShareTarget {
    Q_OBJECT
public:
    TFormSharePhotos();
    // Has to be defined where TSaveWindowPos is a complete type, because FSaveWindowPos deletes
    // one. With just the forward declaration above, a destructor defaulted here would not compile.
    ~TFormSharePhotos() override;
    QString GetFormID() const override { return PhotoShareScope; }
    // The qualified name matters: a plain Show() would dispatch back to this override and recurse
    // without end. RestoreFromMinimized below is written the same way for the same reason.
    void Show() override { TDBForm::Show(); }
    void RestoreFromMinimized() override { TDBForm::RestoreFromMinimized(); }

    void Execute(TDBForm* owner, const TMediaItemCollection& items) override;

    // IShareTarget.
    IThreadStateOwner* ThreadOwner() override { return this; }
    TShareAlbumChoice GetAlbumChoice() override;
    // The caller owns the returned item. The index passed back through the reference is the number
    // that StartItem, ItemProgress, EndItem and SetItemPicture take.
    std::unique_ptr<TMediaItem> GetNextItem(bool preview, int& index) override;
    void StartItem(int index) override;
    void ItemProgress(int index, qint64 done, qint64 total) override;
    void EndItem(int index, const QString& error) override;
    void SetItemPicture(int index, const QImage& picture) override;
    void HideNewAlbumAndReload() override;
    void ProgressMarquee() override;
    void ProgressNormal() override;
    void ProgressHidden() override;
    void UploadFinished() override;
    void ShowWarning(const QString& text) override;

    // For tests and the window's own commands.
    int ItemCount() const { return FItemList->Count(); }
    int NewAlbumAccess() const { return FAlbumList->Access(); }
    int AlbumCount() const { return FAlbumList->Count(); }
    TShareAlbumList& Albums() const { return *FAlbumList; }
    TShareItemList& Items() const { return *FItemList; }
    QLabel* ProviderInfo() const { return FLbProviderInfo; }
    QPushButton* ShareButton() const { return FBtnShare; }
    QPushButton* CancelButton() const { return FBtnCancel; }
    QSplitter* Splitter() const { return FSplAlbums; }
    QWidget* AlbumSide() const { return FPnAlbums; }
    bool IsUploading() const { return FUploading; }
    QString ItemResult(int index) const { return FItemList->Result(index); }
    bool AlbumHasPicture(int index) const { return FAlbumList->HasPicture(index); }
    void SelectAlbum(int index) { FAlbumList->Select(index); } // -1: the new album
    void SetNewAlbumName(const QString& name) { FAlbumList->SetNewAlbumName(name); }
    void Share();
    void LoadAlbumList();

protected:
    void FormCreate() override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool TakeItems(const TMediaItemCollection& items);
    void LoadProviderInfo();
    void RebuildItemCards();
    void StartPreviews();

    TShareAlbumList* FAlbumList = nullptr;
    TShareItemList* FItemList = nullptr;
    TPhotoShareProviderPtr FProvider;
    QString FHomeUrl;
    bool FUploading = false;
    bool FUserKnown = false;

    QLabel* FImProviderImage = nullptr;
    QLabel* FLbProviderInfo = nullptr;
    QLabel* FImAvatar = nullptr;
    Zarvik::TWebLink* FWlUserName = nullptr;
    Zarvik::TWebLink* FWlChangeUser = nullptr;
    Zarvik::TLoadingSign* FLsAuthorisation = nullptr;
    QSplitter* FSplAlbums = nullptr;
    QWidget* FPnAlbums = nullptr;
    QLabel* FLbAlbumList = nullptr;
    QScrollArea* FSbAlbums = nullptr;
    QWidget* FAlbumsContent = nullptr;
    Zarvik::TLoadingSign* FLsLoadingAlbums = nullptr;
    QWidget* FPnContentArea = nullptr;
    QLabel* FLbItems = nullptr;
    QScrollArea* FSbItemsToUpload = nullptr;
    QWidget* FItemsContent = nullptr;
    QProgressBar* FPbMain = nullptr;
    QPushButton* FBtnSettings = nullptr;
    QPushButton* FBtnCancel = nullptr;
    QPushButton* FBtnShare = nullptr;
    QMenu* FPmAlbums = nullptr;
    QMenu* FPmAlbumAccess = nullptr;
    QMenu* FPmAlbumOptions = nullptr;
    std::unique_ptr<Zarvik::TSaveWindowPos> FSaveWindowPos;

    // Empty until assigned, and calling an empty std::function throws std::bad_function_call. Test
    // it first on paths that can run early, such as a resize event during set-up.
    std::function<void()> FResize;
};
