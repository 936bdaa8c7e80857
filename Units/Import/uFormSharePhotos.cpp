/*
 * Lets the user pick an album and uploads a set of items into it, with a card and preview for each
 * item. Execute filters the items, builds the cards and then loads the account; once the user is
 * known, the album list follows and sharing becomes possible. Network calls run in tasks that come
 * back through ThreadSynchronizeProc, while TShareImagesThread makes previews and uploads, with
 * the window's item and progress methods as its counterpart. FUserKnown and FUploading decide what
 * the user may do at any moment. Closing stops the threads and deletes the window.
 */
#include "uFormSharePhotos.h"

#include "Zarvik.Controls.LoadingSign.h"
#include "Zarvik.Controls.SaveWindowPos.h"
#include "Zarvik.Controls.WebLink.h"
#include "uCryptFileFormat.h"
#include "uInternetProxy.h"
#include "uInternetUtils.h"
#include "uLogger.h"
#include "uMediaAssociations.h"
#include "uMediaItem.h"
#include "uMessageBoxService.h"
#include "uProgramStatistics.h"
#include "uProgressBarStyleHookMarquee.h"
#include "uSettings.h"
#include "uShareRules.h"
#include "uShareSettings.h"
#include "uSiteLinks.h"
#include "uTextFormats.h"
#include "uThreadTask.h"
#include "uTimeTraces.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QThread>
#include <QWheelEvent>

namespace {

const QString AlbumsSplitterPosKey = QStringLiteral("AlbumsSplitterPos");
const QString AlbumAccessKey = QStringLiteral("AlbumAccess");

void Trace(const char* text) {
    TW::Current().Mark(QString::fromLatin1(text));
}

} // namespace

TFormSharePhotos::TFormSharePhotos() {
    // A window of its own on the task bar.
    setWindowFlag(Qt::Window);
}

TFormSharePhotos::~TFormSharePhotos() = default;

// Order matters here: the two list objects need their scroll areas and menus, the layout function
// calls both lists, and FResize is set only when all of these exist. Resize events that come
// earlier are ignored because FResize is still empty.
void TFormSharePhotos::FormCreate() {
    ClearProxyCache();
    resize(650, 450);
    FSaveWindowPos = std::make_unique<Zarvik::TSaveWindowPos>(this);
    FSaveWindowPos->SetKey(GetSettingsRegKey() + QStringLiteral("SharePhotos"));
    FSaveWindowPos->SetPosition();

    FImProviderImage = new QLabel(this);
    FImProviderImage->setObjectName(QStringLiteral("ImProviderImage"));
    FImProviderImage->setGeometry(8, 8, 32, 32);
    FLbProviderInfo = new QLabel(this);
    FLbProviderInfo->setObjectName(QStringLiteral("LbProviderInfo"));
    FLbProviderInfo->setGeometry(48, 8, 400, 17);
    FImAvatar = new QLabel(this);
    FImAvatar->setObjectName(QStringLiteral("ImAvatar"));
    FImAvatar->setGeometry(48, 26, 16, 16);
    FImAvatar->installEventFilter(this);
    FWlUserName = new Zarvik::TWebLink(this);
    FWlUserName->setObjectName(QStringLiteral("WlUserName"));
    FWlUserName->move(70, 27);
    FWlUserName->hide();
    FWlChangeUser = new Zarvik::TWebLink(this);
    FWlChangeUser->setObjectName(QStringLiteral("WlChangeUser"));
    FWlChangeUser->hide();
    FLsAuthorisation = new Zarvik::TLoadingSign(this);
    FLsAuthorisation->setObjectName(QStringLiteral("LsAuthorisation"));
    // Lies exactly over the avatar's rectangle and gives way to it once the picture has arrived.
    FLsAuthorisation->setGeometry(48, 26, 16, 16);
    FLsAuthorisation->SetActive(true);

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("PnContent"));
    FSplAlbums = new QSplitter(Qt::Horizontal, content);
    FSplAlbums->setObjectName(QStringLiteral("SplAlbums"));
    FPnAlbums = new QWidget(FSplAlbums);
    FPnAlbums->setObjectName(QStringLiteral("PnAlbums"));
    FPnAlbums->setMinimumWidth(AlbumsSplitterMin);
    FPnAlbums->setMaximumWidth(AlbumsSplitterMax);
    FLbAlbumList = new QLabel(FPnAlbums);
    FLbAlbumList->setObjectName(QStringLiteral("LbAlbumList"));
    FSbAlbums = new QScrollArea(FPnAlbums);
    FSbAlbums->setObjectName(QStringLiteral("SbAlbums"));
    FSbAlbums->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FAlbumsContent = new QWidget;
    FSbAlbums->setWidget(FAlbumsContent);
    // Makes the area emit customContextMenuRequested, which opens the refresh menu below.
    FSbAlbums->setContextMenuPolicy(Qt::CustomContextMenu);
    FLsLoadingAlbums = new Zarvik::TLoadingSign(FPnAlbums);
    FLsLoadingAlbums->setObjectName(QStringLiteral("LsLoadingAlbums"));
    FLsLoadingAlbums->hide();
    FPnContentArea = new QWidget(FSplAlbums);
    FPnContentArea->setObjectName(QStringLiteral("PnContentArea"));
    FLbItems = new QLabel(FPnContentArea);
    FLbItems->setObjectName(QStringLiteral("LbItems"));
    FSbItemsToUpload = new QScrollArea(FPnContentArea);
    FSbItemsToUpload->setObjectName(QStringLiteral("SbItemsToUpload"));
    FSbItemsToUpload->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FItemsContent = new QWidget;
    FSbItemsToUpload->setWidget(FItemsContent);
    FPbMain = new QProgressBar(FPnContentArea);
    FPbMain->setObjectName(QStringLiteral("PbMain"));
    FPbMain->setTextVisible(false);
    FPbMain->hide();
    FBtnSettings = new QPushButton(FPnContentArea);
    FBtnSettings->setObjectName(QStringLiteral("BtnSettings"));
    FBtnCancel = new QPushButton(FPnContentArea);
    FBtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    FBtnShare = new QPushButton(FPnContentArea);
    FBtnShare->setObjectName(QStringLiteral("BtnShare"));
    // Dragging the splitter cannot fold a side away; the album side also stays within its minimum
    // and maximum width.
    FSplAlbums->setChildrenCollapsible(false);
    // Wheel events arrive at the viewport, not at the scroll area, so the filter has to sit there
    // to see them first.
    FSbAlbums->viewport()->installEventFilter(this);
    FSbItemsToUpload->viewport()->installEventFilter(this);

    FPmAlbums = new QMenu(this);
    FPmAlbums->setObjectName(QStringLiteral("PmAlbums"));
    QAction* refresh = FPmAlbums->addAction(QString());
    refresh->setObjectName(QStringLiteral("MiRefreshAlbums"));
    FPmAlbumAccess = new QMenu(this);
    FPmAlbumAccess->setObjectName(QStringLiteral("PmAlbumAccess"));
    FPmAlbumOptions = new QMenu(this);
    FPmAlbumOptions->setObjectName(QStringLiteral("PmAlbumOptions"));
    QAction* showInBrowser = FPmAlbumOptions->addAction(QString());
    showInBrowser->setObjectName(QStringLiteral("MiShowInBrowser"));

    BeginTranslate();
    setWindowTitle(L(QStringLiteral("Share photos and videos")));
    FWlChangeUser->SetText(L(QStringLiteral("Change user")));
    FLbAlbumList->setText(L(QStringLiteral("Album list:")));
    FLbItems->setText(L(QStringLiteral("Items to upload:")));
    FBtnSettings->setText(L(QStringLiteral("Settings")));
    FBtnCancel->setText(L(QStringLiteral("Cancel")));
    FBtnShare->setText(L(QStringLiteral("Share!")));
    refresh->setText(L(QStringLiteral("Refresh albums")));
    showInBrowser->setText(L(QStringLiteral("Show in browser")));
    // The three arrays run in step: index 1 pairs AccessProtected with its "Limited" text and the
    // name MiProtected. A new access level needs an entry in each, and a higher loop limit.
    const int accesses[] = {AccessPublic, AccessProtected, AccessPrivate};
    const char* accessTexts[] = {"Public on web", "Limited, anyone with the link", "Only you"};
    const char* accessNames[] = {"MiPublic", "MiProtected", "MiPrivate"};
    for (int i = 0; i < 3; ++i) {
        QAction* action = FPmAlbumAccess->addAction(L(QString::fromLatin1(accessTexts[i])));
        action->setObjectName(QString::fromLatin1(accessNames[i]));
        action->setCheckable(true);
        // Copied so that each handler keeps its own value. FAlbumList is still unset at this
        // point, but the handler reads it only when the user picks an entry.
        const int access = accesses[i];
        connect(action, &QAction::triggered, this, [this, access] { FAlbumList->SetAccess(access); });
    }
    EndTranslate();

    FBtnShare->setEnabled(false);
    FWlUserName->setEnabled(false);
    FWlChangeUser->setEnabled(false);
    FAlbumList = new TShareAlbumList(*this, *FSbAlbums, *FPmAlbumOptions, *FPmAlbumAccess);
    FAlbumList->SetAccess(AlbumAccessFromSetting(AppSettings().ReadInteger(ShareSection, AlbumAccessKey, 0)));
    FItemList = new TShareItemList(*this, *FSbItemsToUpload);
    connect(FItemList, &TShareItemList::ItemsChanged, this, [this] {
        RebuildItemCards();
        // Sharing needs items, a known user and no upload under way. LoadProviderInfo applies the
        // same rule when the user becomes known, so change both together.
        FBtnShare->setEnabled(!FItemList->IsEmpty() && FUserKnown && !FUploading);
    });
    connect(FItemList, &TShareItemList::ShowError, this, [this](const QString& text) { ShowWarning(text); });

    // Layout: header 50 px, content below, the buttons at the bottom of the item side.
    content->setGeometry(0, 50, width(), height() - 50);
    FSplAlbums->setGeometry(0, 0, content->width(), content->height());
    // The stored width is clamped on reading, so an out-of-range setting cannot squeeze either
    // side. If the clamp gives 200 of 650 pixels, the item side gets 450; the max keeps that size
    // positive.
    const int side = ClampAlbumsSplitter(
        AppSettings().ReadInteger(ShareSection, AlbumsSplitterPosKey, AlbumsSplitterDefault));
    FSplAlbums->setSizes({side, std::max(1, content->width() - side)});
    // Places everything by hand from the current sizes, and is run again after each resize or
    // splitter move. The content pointer stays valid because that widget is a child of the window.
    const auto layoutSides = [this, content] {
        content->setGeometry(0, 50, width(), height() - 50);
        FSplAlbums->setGeometry(0, 0, content->width(), content->height());
        FLbAlbumList->setGeometry(5, 0, FPnAlbums->width() - 10, 17);
        FSbAlbums->setGeometry(5, 20, FPnAlbums->width() - 5, FPnAlbums->height() - 25);
        FLsLoadingAlbums->setGeometry(FPnAlbums->width() / 2 - 12, 60, 24, 24);
        const int w = FPnContentArea->width();
        const int h = FPnContentArea->height();
        FLbItems->setGeometry(5, 0, w - 10, 17);
        FSbItemsToUpload->setGeometry(5, 20, w - 10, h - 60);
        // The buttons are 75 wide with gaps of 5. At w = 450 the bar spans 5 to 195 and the
        // buttons start at 210, 290 and 370, the last ending 5 short of the edge. The lower limit
        // of 10 keeps the bar's width positive on a narrow side.
        FPbMain->setGeometry(5, h - 33, std::max(10, w - 260), 20);
        FBtnShare->setGeometry(w - 80, h - 35, 75, 25);
        FBtnCancel->setGeometry(w - 160, h - 35, 75, 25);
        FBtnSettings->setGeometry(w - 240, h - 35, 75, 25);
        FItemList->Layout();
        FAlbumList->Layout();
    };
    connect(FSplAlbums, &QSplitter::splitterMoved, this, layoutSides);
    FPnAlbums->installEventFilter(this);
    FPnContentArea->installEventFilter(this);
    FResize = layoutSides;
    layoutSides();

    connect(FBtnShare, &QPushButton::clicked, this, [this] { Share(); });
    connect(FBtnCancel, &QPushButton::clicked, this, [this] { close(); });
    connect(FBtnSettings, &QPushButton::clicked, this, [this] {
        // A true result rebuilds the cards, which also makes the previews anew.
        if (ShowShareSettings())
            RebuildItemCards();
    });
    connect(FWlChangeUser, &Zarvik::TWebLink::OnClick, this, [this] {
        if (!FProvider)
            return;
        const TPhotoShareProviderPtr provider = FProvider;
        // Changing the user may wait on the service, so it runs off the GUI thread. On success
        // LoadProviderInfo starts the whole chain again: name, avatar, then albums.
        TThreadTask::CreateForWindow(this, [this, provider](TThreadTask& thread) {
            const bool changed = provider->ChangeUser();
            TThreadTask::ThreadSynchronizeProc(thread, [&] {
                if (changed)
                    LoadProviderInfo();
            });
        });
    });
    connect(FWlUserName, &Zarvik::TWebLink::OnClick, this, [this] {
        if (IsOpenableServiceAddress(FHomeUrl))
            OpenSiteAddress(FHomeUrl);
    });
    connect(refresh, &QAction::triggered, this, [this] { LoadAlbumList(); });
    connect(FSbAlbums, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { FPmAlbums->popup(FSbAlbums->mapToGlobal(at)); });
    connect(showInBrowser, &QAction::triggered, this, [this] {
        // No album may be selected, so the pointer is tested before its address is read.
        if (const TPhotoServiceAlbumPtr album = FAlbumList->SelectedAlbum()) {
            const QString url = album->GetUrl();
            if (IsOpenableServiceAddress(url))
                OpenSiteAddress(url);
        }
    });
}

void TFormSharePhotos::resizeEvent(QResizeEvent* event) {
    TThreadForm::resizeEvent(event);
    if (FResize)
        FResize();
}

bool TFormSharePhotos::eventFilter(QObject* watched, QEvent* event) {
    // The sides get their widths from the splitter only once it lays them out.
    if (event->type() == QEvent::Resize && (watched == FPnAlbums || watched == FPnContentArea) && FResize)
        FResize();
    // Returning true keeps the scroll area from scrolling a second time by its own step. A turn up
    // lowers the value: from 30 it would go to -20, which the scroll bar limits to its minimum.
    if (event->type() == QEvent::Wheel) {
        // The box under the cursor scrolls, 50 pixels a step.
        const auto* wheel = static_cast<QWheelEvent*>(event);
        for (QScrollArea* box : {FSbAlbums, FSbItemsToUpload}) {
            if (!box || !box->rect().contains(box->mapFromGlobal(wheel->globalPosition().toPoint())))
                continue;
            QScrollBar* bar = box->verticalScrollBar();
            bar->setValue(bar->value() + (wheel->angleDelta().y() > 0 ? -50 : 50));
            return true;
        }
    }
    if (watched == FImAvatar && event->type() == QEvent::MouseButtonRelease &&
        IsOpenableServiceAddress(FHomeUrl)) {
        OpenSiteAddress(FHomeUrl);
        return true;
    }
    return TThreadForm::eventFilter(watched, event);
}

// TakeItems must run first: the new album card takes its date from the accepted items and its
// access level from the list, which TakeItems may have forced to private.
void TFormSharePhotos::Execute(TDBForm* /*owner*/, const TMediaItemCollection& items) {
    if (!TakeItems(items)) {
        close();
        return;
    }
    FAlbumList->BuildNewAlbumCard(FItemList->ItemsDate(), FAlbumList->Access());
    RebuildItemCards();
    LoadProviderInfo();
    Show();
}

bool TFormSharePhotos::TakeItems(const TMediaItemCollection& items) {
    QList<TShareCandidate> candidates;
    for (int i = 0; i < items.Count(); ++i) {
        const TMediaItem& item = items.Items(i);
        qint64 size = item.FileSize;
        // An item without a recorded size gets it from the file on disk, so that TakeShareItems
        // judges a real size.
        if (size <= 0)
            size = QFileInfo(item.FileName).size();
        // One candidate is added per item, in order, so an index in Taken is also an index into
        // items. The encryption check is made for graphic files only.
        candidates.append(
            {item.FileName, size, IsGraphicFile(item.FileName) && IsEncryptedFile(item.FileName)});
    }
    const auto box = [this](const QString& text, int buttons) {
        TMessageBoxRequest request;
        request.Owner = this;
        request.Content = text;
        request.Title = L(QStringLiteral("Warning"));
        request.Icon = TD_ICON_WARNING;
        request.Buttons = buttons;
        return AskMessageBox(request);
    };
    // The first callback translates, the second just informs, and the third asks; only OK lets the
    // taking go on.
    const TShareTaking taking = TakeShareItems(
        candidates, [this](QString text) { return L(text); },
        [&](const QString& text) { box(text, TD_BUTTON_OK); },
        [&](const QString& text) { return box(text, TD_BUTTON_OK | TD_BUTTON_CANCEL) == ID_OK; });
    // Leaves before anything is added, so a cancelled choice changes neither the item list nor the
    // access level.
    if (taking.Cancelled)
        return false;
    for (const int index : taking.Taken)
        FItemList->Add(items.Items(index).Copy());
    if (taking.ForcePrivate)
        FAlbumList->SetAccess(AccessPrivate);
    // False also when every item was refused; Execute then closes the window instead of showing an
    // empty one.
    return !FItemList->IsEmpty();
}

// Runs in steps: name and logo at once, the user's data from a task, then the avatar and the album
// list separately. It is used both on opening and after a change of user. Without a provider or
// user data the window closes.
void TFormSharePhotos::LoadProviderInfo() {
    FProvider = PhotoShareManager().FirstProvider();
    if (!FProvider) {
        close();
        return;
    }
    QImage logo;
    if (FProvider->GetProviderImage(logo))
        FImProviderImage->setPixmap(QPixmap::fromImage(logo));
    FLbProviderInfo->setText(FProvider->GetProviderName());
    const TPhotoShareProviderPtr provider = FProvider;
    TThreadTask::CreateForWindow(this, [this, provider](TThreadTask& thread) {
        TPhotoServiceUserInfoPtr info;
        const bool ok = provider->GetUserInfo(info);
        TThreadTask::ThreadSynchronizeProc(thread, [&] {
            if (!ok || !info) {
                close();
                return;
            }
            QString text = info->GetUserDisplayName();
            // A negative number leaves the bracketed part out; a space of 0 is still shown.
            if (info->GetAvailableSpace() >= 0)
                text += u' ' +
                        LF(QStringLiteral("(Available space: {0})"), {SizeInText(info->GetAvailableSpace())});
            FLbProviderInfo->setText(text);
            FWlUserName->SetText(info->GetUserDisplayName());
            FWlUserName->RefreshBuffer(true);
            FWlUserName->show();
            // The name's right edge depends on its text, so the move comes after the text is set
            // and redrawn. An edge at 170 puts the link at 185.
            FWlChangeUser->move(FWlUserName->geometry().right() + 15, 27);
            FWlChangeUser->RefreshBuffer(true);
            FWlChangeUser->show();
            FHomeUrl = info->GetHomeUrl();
            // Set before the Share button is enabled, because the ItemsChanged handler tests this
            // flag whenever the items change later.
            FUserKnown = true;
            FBtnShare->setEnabled(!FItemList->IsEmpty() && !FUploading);
            FWlUserName->setEnabled(true);
            FWlChangeUser->setEnabled(!FUploading);
            // A task of its own, so a slow avatar does not hold up the album list. It copies info,
            // since the local variable of the outer task is gone by the time it may run.
            TThreadTask::CreateForWindow(this, [this, info](TThreadTask& avatarThread) {
                QImage avatar;
                if (!info->GetUserAvatar(avatar))
                    return;
                TThreadTask::ThreadSynchronizeProc(avatarThread, [&] {
                    FLsAuthorisation->hide();
                    // The pixmap is made here because QPixmap belongs to the GUI thread; the
                    // worker handles just a QImage. Proportions are kept, so a 64 by 32 picture
                    // becomes 16 by 8.
                    FImAvatar->setPixmap(QPixmap::fromImage(
                        avatar.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
                });
            });
            LoadAlbumList();
        });
    });
}

void TFormSharePhotos::LoadAlbumList() {
    Trace("LoadAlbumList - START");
    // The old albums go before the request starts, so the list is empty while the loading sign
    // runs.
    FAlbumList->Clear();
    Trace("LoadAlbumList - Cleared albums");
    FLsLoadingAlbums->show();
    FLsLoadingAlbums->SetActive(true);
    if (!FProvider)
        return;
    Trace("LoadAlbumList - Start loading list");
    const TPhotoShareProviderPtr provider = FProvider;
    TThreadTask::CreateForWindow(this, [this, provider](TThreadTask& thread) {
        // The shared stopwatch belongs to the GUI thread: the task's steps are marked there.
        TThreadTask::ThreadSynchronizeProc(thread, [] { Trace("LoadAlbumList - GetAlbumList - start"); });
        TPhotoServiceAlbums albums;
        // The call may block, so only the worker waits. Fill runs back on the GUI thread, while
        // this task's local list still exists.
        const bool ok = provider->GetAlbumList(albums);
        TThreadTask::ThreadSynchronizeProc(thread, [&] {
            if (ok)
                Trace("LoadAlbumList - GetAlbumList - ok");
            Trace("LoadAlbumList - GetAlbumList - done");
            if (ok) {
                FLsLoadingAlbums->hide();
                FLsLoadingAlbums->SetActive(false);
                FAlbumList->Fill(albums);
            }
        });
    });
}

void TFormSharePhotos::RebuildItemCards() {
    // Previews of the cards before are no longer wanted.
    NewFormSubState();
    FItemList->Rebuild();
    StartPreviews();
}

void TFormSharePhotos::StartPreviews() {
    if (FItemList->IsEmpty())
        return;
    // With 8 logical cores 9 threads start; if Qt cannot tell the number it reports 1, which gives
    // 2. Each gets its work through GetNextItem, so there may be more threads than items.
    const int count = QThread::idealThreadCount() + 1;
    for (int i = 0; i < count; ++i)
        TShareImagesThread::Start(this, true, FProvider);
}

void TFormSharePhotos::Share() {
    // The button's state alone is not relied on: a second call during an upload, or one without
    // items or a provider, does nothing.
    if (FUploading || FItemList->IsEmpty() || !FProvider)
        return;
    FAlbumList->Lock();
    for (QWidget* part : {static_cast<QWidget*>(FWlChangeUser), static_cast<QWidget*>(FBtnShare),
                          static_cast<QWidget*>(FBtnSettings)})
        part->setEnabled(false);
    // The flag is set before the thread starts, so the upload finds it in place. From here on
    // closeEvent asks before it lets the window go.
    FUploading = true;
    FItemList->SetUploading(true);
    // Unlike the previews, the upload is a single thread, so the items go one after another.
    TShareImagesThread::Start(this, false, FProvider);
    TProgramStatInfo::ShareUsed();
}

// Fills in both the selected album and the details for a new one; the reader of the result picks
// between them. The date is taken at midnight, as the card holds a day without a time.
TShareAlbumChoice TFormSharePhotos::GetAlbumChoice() {
    TShareAlbumChoice choice;
    choice.Selected = FAlbumList->SelectedAlbum();
    choice.Name = FAlbumList->NewAlbumName();
    choice.Date = DateTimeFromQDateTime(QDateTime(FAlbumList->NewAlbumDate(), QTime(0, 0)));
    choice.Access = FAlbumList->Access();
    return choice;
}

// For uploads the caller's index is raised before the item is read, so it must start at -1 to get
// item 0. A null result means the end was passed. It moves the progress bar, so it has to run on
// the GUI thread.
std::unique_ptr<TMediaItem> TFormSharePhotos::GetNextItem(bool preview, int& index) {
    if (preview)
        return FItemList->NextPreview(index);
    ++index;
    std::unique_ptr<TMediaItem> item = FItemList->ItemCopy(index);
    if (item) {
        FPbMain->setMaximum(FItemList->Count());
        // Counts the item being handed out: the first of four shows 1 of 4, and the last fills the
        // bar as its upload begins.
        FPbMain->setValue(index + 1);
    }
    return item;
}

void TFormSharePhotos::StartItem(int index) {
    FItemList->StartItem(index);
}

void TFormSharePhotos::ItemProgress(int index, qint64 done, qint64 total) {
    FItemList->ItemProgress(index, done, total);
}

void TFormSharePhotos::EndItem(int index, const QString& error) {
    FItemList->EndItem(index, error);
}

void TFormSharePhotos::SetItemPicture(int index, const QImage& picture) {
    FItemList->SetPicture(index, picture);
}

void TFormSharePhotos::HideNewAlbumAndReload() {
    FAlbumList->HideNewAlbum();
    LoadAlbumList();
}

void TFormSharePhotos::ProgressMarquee() {
    // Qt draws a bar whose minimum and maximum are both 0 as busy, without a percentage.
    FPbMain->setRange(0, 0);
    TProgressBarStyleHookMarquee::Attach(FPbMain);
    FPbMain->show();
}

void TFormSharePhotos::ProgressNormal() {
    // At least 1, because an empty item list would give the range 0 to 0 and bring back the busy
    // look.
    FPbMain->setRange(0, std::max(1, FItemList->Count()));
}

void TFormSharePhotos::ProgressHidden() {
    FPbMain->hide();
}

void TFormSharePhotos::UploadFinished() {
    FBtnCancel->setText(L(QStringLiteral("Done")));
    FBtnSettings->setEnabled(true);
    // Cleared so that closing by the button, now named "Done", asks no question. The Share button
    // is left alone here; the ItemsChanged handler works out its state anew.
    FUploading = false;
    FItemList->SetUploading(false);
    FAlbumList->Unlock();
}

void TFormSharePhotos::ShowWarning(const QString& text) {
    TMessageBoxRequest request;
    request.Owner = this;
    request.Content = text;
    request.Title = L(QStringLiteral("Warning"));
    request.Icon = TD_ICON_ERROR;
    AskMessageBox(request);
}

// Handles the Cancel button, the title bar and the window's own close calls alike.
void TFormSharePhotos::closeEvent(QCloseEvent* event) {
    if (FUploading) {
        TMessageBoxRequest request;
        request.Owner = this;
        request.Content = L(QStringLiteral("Do you really want to cancel current action?"));
        request.Title = L(QStringLiteral("Warning"));
        request.Icon = TD_ICON_WARNING;
        request.Buttons = TD_BUTTON_YES | TD_BUTTON_NO;
        if (AskMessageBox(request) != ID_YES) {
            // Refusing the event keeps the window open; the upload was not paused for the question
            // and simply goes on.
            event->ignore();
            return;
        }
    }
    // The widget pointers may still be empty if the window closes before FormCreate has run. The
    // width is saved as it is, since reading it back clamps it.
    if (FPnAlbums)
        AppSettings().WriteInteger(ShareSection, AlbumsSplitterPosKey, FPnAlbums->width());
    if (FSaveWindowPos)
        FSaveWindowPos->SavePosition();
    // Threads and tasks hold a pointer to this window, so they are told to end before it goes.
    TerminateAllThreads();
    event->accept();
    // Deletion waits for the event loop, because close() is also called from inside the window's
    // own methods, such as LoadProviderInfo, which must still return through a living object.
    // Callers must not keep the pointer after closing.
    deleteLater();
}
