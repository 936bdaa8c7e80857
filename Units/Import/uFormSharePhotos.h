#pragma once
// The window that uploads a selection of pictures and videos to the album service: the signed-in user,
// the user's albums with a card for a new album, and one card per item with its preview, progress and
// result. A top-level window of its own; network work runs in thread tasks and share threads, every
// change of controls on the GUI thread.

#include "uPhotoShareInterfaces.h"
#include "uShareImagesThread.h"
#include "uThreadForm.h"
#include "uWindowInterfaces.h"

#include <QDate>
#include <QList>

#include <functional>
#include <memory>
#include <vector>

class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSplitter;
class TBox;
class TMediaItemCollection;
namespace Zarvik {
class TLoadingSign;
class TWebLink;
class TSaveWindowPos;
} // namespace Zarvik

// The thumbnail cache: "Share/Albums" in the per-user data folder.
QString ShareAlbumCacheFolder();

class TFormSharePhotos : public TThreadForm, public IShareForm, public IShareTarget {
    Q_OBJECT
public:
    TFormSharePhotos();
    ~TFormSharePhotos() override;
    QString GetFormID() const override { return PhotoShareScope; }
    void Show() override { TDBForm::Show(); }
    void RestoreFromMinimized() override { TDBForm::RestoreFromMinimized(); }

    void Execute(TDBForm* owner, const TMediaItemCollection& items) override;

    // IShareTarget.
    IThreadStateOwner* ThreadOwner() override { return this; }
    TShareAlbumChoice GetAlbumChoice() override;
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
    int ItemCount() const { return int(FItems.size()); }
    int NewAlbumAccess() const { return FNewAlbumAccess; }
    int AlbumCount() const { return int(FAlbums.size()); }
    QLabel* ProviderInfo() const { return FLbProviderInfo; }
    QPushButton* ShareButton() const { return FBtnShare; }
    QPushButton* CancelButton() const { return FBtnCancel; }
    QSplitter* Splitter() const { return FSplAlbums; }
    QWidget* AlbumSide() const { return FPnAlbums; }
    bool IsUploading() const { return FUploading; }
    QString ItemResult(int index) const;
    bool AlbumHasPicture(int index) const;
    void SelectAlbum(int index); // -1: the new album
    void SetNewAlbumName(const QString& name);
    void Share();
    void LoadAlbumList();

protected:
    void FormCreate() override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TAlbumCard {
        TPhotoServiceAlbumPtr Album;
        TBox* Box = nullptr;
        QLabel* Picture = nullptr;
        Zarvik::TLoadingSign* Sign = nullptr;
    };
    struct TItemCard {
        TBox* Box = nullptr;
        QLabel* Picture = nullptr;
        Zarvik::TLoadingSign* Sign = nullptr;
        Zarvik::TWebLink* Name = nullptr;
        Zarvik::TWebLink* Date = nullptr;
        Zarvik::TWebLink* Result = nullptr;
        Zarvik::TLoadingSign* SmallSign = nullptr;
        QString Error;
    };

    bool TakeItems(const TMediaItemCollection& items);
    void LoadProviderInfo();
    void FillAlbumList(const TPhotoServiceAlbums& albums);
    void LoadThumbnails();
    void BuildNewAlbumCard();
    void ShowNewAlbumParts();
    void RebuildItemCards();
    void StartPreviews();
    void LayoutItemCards();
    void DeleteItem(int index);
    void OpenItem(int index);
    QDate ItemsDate() const;

    std::vector<std::unique_ptr<TMediaItem>> FItems;
    std::vector<bool> FPreviewDone;
    QList<TAlbumCard> FAlbums;
    QList<TItemCard> FCards;
    TPhotoShareProviderPtr FProvider;
    QString FHomeUrl;
    int FNewAlbumAccess = AccessPublic;
    int FSelectedAlbum = -2; // -2 none, -1 the new album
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

    TBox* FNewAlbum = nullptr;
    Zarvik::TWebLink* FWlCreateAlbum = nullptr;
    Zarvik::TWebLink* FWlAlbumName = nullptr;
    QLineEdit* FEdAlbumName = nullptr;
    Zarvik::TWebLink* FWlAlbumDate = nullptr;
    QDateEdit* FDeAlbumDate = nullptr;
    Zarvik::TWebLink* FWlAccess = nullptr;
    QDate FNewAlbumDate;
    std::function<void()> FResize;
};
