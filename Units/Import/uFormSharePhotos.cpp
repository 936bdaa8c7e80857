#include "uFormSharePhotos.h"

#include "Zarvik.Controls.LoadingSign.h"
#include "Zarvik.Controls.SaveWindowPos.h"
#include "Zarvik.Controls.WebLink.h"
#include "uBox.h"
#include "uCryptFileFormat.h"
#include "uDBPopupMenu.h"
#include "uDesktopApplications.h"
#include "uIconUtils.h"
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
#include "uShellContextMenu.h"
#include "uSiteLinks.h"
#include "uSpecialFolders.h"
#include "uTextFormats.h"
#include "uThreadTask.h"
#include "uTimeTraces.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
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

QString ShortDate(const QDate& date) {
    return QLocale().toString(date, QLocale::ShortFormat);
}

QDate DateOf(TDateTime value) {
    const QDate date = QDateTimeFromDateTime(value).date();
    return date.isValid() && date.year() >= 2000 ? date : QDate::currentDate();
}

// The inner width of a scroll box, its vertical bar taken off (the viewport follows only on layout).
int BoxWidth(const QScrollArea* box) {
    return std::max(40, box->width() - 2 * box->frameWidth() - box->verticalScrollBar()->sizeHint().width());
}

void Trace(const char* text) {
    TW::Current().Mark(QString::fromLatin1(text));
}

} // namespace

QString ShareAlbumCacheFolder() {
    const QString base = GetAppDataDirectory();
    return base.isEmpty() ? QString() : QDir(base).filePath(QStringLiteral("Share/Albums"));
}

TFormSharePhotos::TFormSharePhotos() {
    // A window of its own on the task bar.
    setWindowFlag(Qt::Window);
}

TFormSharePhotos::~TFormSharePhotos() = default;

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
    FSplAlbums->setChildrenCollapsible(false);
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
    const int accesses[] = {AccessPublic, AccessProtected, AccessPrivate};
    const char* accessTexts[] = {"Public on web", "Limited, anyone with the link", "Only you"};
    const char* accessNames[] = {"MiPublic", "MiProtected", "MiPrivate"};
    for (int i = 0; i < 3; ++i) {
        QAction* action = FPmAlbumAccess->addAction(L(QString::fromLatin1(accessTexts[i])));
        action->setObjectName(QString::fromLatin1(accessNames[i]));
        action->setCheckable(true);
        const int access = accesses[i];
        connect(action, &QAction::triggered, this, [this, access, action] {
            FNewAlbumAccess = access;
            for (QAction* other : FPmAlbumAccess->actions())
                other->setChecked(other == action);
            if (FWlAccess) {
                FWlAccess->SetText(action->text());
                FWlAccess->RefreshBuffer(true);
            }
        });
    }
    EndTranslate();

    FBtnShare->setEnabled(false);
    FWlUserName->setEnabled(false);
    FWlChangeUser->setEnabled(false);
    FNewAlbumAccess = AlbumAccessFromSetting(AppSettings().ReadInteger(ShareSection, AlbumAccessKey, 0));
    for (QAction* action : FPmAlbumAccess->actions())
        action->setChecked(FPmAlbumAccess->actions().indexOf(action) == FNewAlbumAccess - 1);

    // Layout: header 50 px, content below, the buttons at the bottom of the item side.
    content->setGeometry(0, 50, width(), height() - 50);
    FSplAlbums->setGeometry(0, 0, content->width(), content->height());
    const int side = ClampAlbumsSplitter(
        AppSettings().ReadInteger(ShareSection, AlbumsSplitterPosKey, AlbumsSplitterDefault));
    FSplAlbums->setSizes({side, std::max(1, content->width() - side)});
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
        FPbMain->setGeometry(5, h - 33, std::max(10, w - 260), 20);
        FBtnShare->setGeometry(w - 80, h - 35, 75, 25);
        FBtnCancel->setGeometry(w - 160, h - 35, 75, 25);
        FBtnSettings->setGeometry(w - 240, h - 35, 75, 25);
        LayoutItemCards();
        FAlbumsContent->setFixedWidth(BoxWidth(FSbAlbums));
        if (FNewAlbum)
            FNewAlbum->setGeometry(NewAlbumCardRect(BoxWidth(FSbAlbums)));
        for (int i = 0; i < FAlbums.size(); ++i)
            FAlbums[i].Box->setGeometry(AlbumCardRect(i, BoxWidth(FSbAlbums)));
    };
    connect(FSplAlbums, &QSplitter::splitterMoved, this, layoutSides);
    FPnAlbums->installEventFilter(this);
    FPnContentArea->installEventFilter(this);
    FResize = layoutSides;
    layoutSides();

    connect(FBtnShare, &QPushButton::clicked, this, [this] { Share(); });
    connect(FBtnCancel, &QPushButton::clicked, this, [this] { close(); });
    connect(FBtnSettings, &QPushButton::clicked, this, [this] {
        if (ShowShareSettings())
            RebuildItemCards();
    });
    connect(FWlChangeUser, &Zarvik::TWebLink::OnClick, this, [this] {
        if (!FProvider)
            return;
        const TPhotoShareProviderPtr provider = FProvider;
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
        if (FSelectedAlbum >= 0 && FSelectedAlbum < FAlbums.size()) {
            const QString url = FAlbums[FSelectedAlbum].Album->GetUrl();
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
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        for (int i = 0; i < FAlbums.size(); ++i)
            if (FAlbums[i].Box == watched) {
                SelectAlbum(i);
                const QString url = FAlbums[i].Album->GetUrl();
                if (event->type() == QEvent::MouseButtonDblClick && IsOpenableServiceAddress(url))
                    OpenSiteAddress(url);
                return false;
            }
        if (watched == FNewAlbum)
            SelectAlbum(-1);
    }
    if (watched == FImAvatar && event->type() == QEvent::MouseButtonRelease &&
        IsOpenableServiceAddress(FHomeUrl)) {
        OpenSiteAddress(FHomeUrl);
        return true;
    }
    return TThreadForm::eventFilter(watched, event);
}

void TFormSharePhotos::Execute(TDBForm* /*owner*/, const TMediaItemCollection& items) {
    if (!TakeItems(items)) {
        close();
        return;
    }
    BuildNewAlbumCard();
    RebuildItemCards();
    LoadProviderInfo();
    Show();
}

bool TFormSharePhotos::TakeItems(const TMediaItemCollection& items) {
    QList<TShareCandidate> candidates;
    for (int i = 0; i < items.Count(); ++i) {
        const TMediaItem& item = items.Items(i);
        qint64 size = item.FileSize;
        if (size <= 0)
            size = QFileInfo(item.FileName).size();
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
    const TShareTaking taking = TakeShareItems(
        candidates, [this](QString text) { return L(text); },
        [&](const QString& text) { box(text, TD_BUTTON_OK); },
        [&](const QString& text) { return box(text, TD_BUTTON_OK | TD_BUTTON_CANCEL) == ID_OK; });
    if (taking.Cancelled)
        return false;
    for (const int index : taking.Taken) {
        FItems.push_back(items.Items(index).Copy());
        FPreviewDone.push_back(false);
    }
    if (taking.ForcePrivate)
        FNewAlbumAccess = AccessPrivate;
    return !FItems.empty();
}

QDate TFormSharePhotos::ItemsDate() const {
    return FItems.empty() ? QDate::currentDate() : DateOf(FItems.front()->Date);
}

void TFormSharePhotos::BuildNewAlbumCard() {
    FNewAlbum = new TBox(FAlbumsContent);
    FNewAlbum->setObjectName(QStringLiteral("NewAlbumCard"));
    FNewAlbum->setGeometry(NewAlbumCardRect(BoxWidth(FSbAlbums)));
    FWlCreateAlbum = new Zarvik::TWebLink(FNewAlbum);
    FWlCreateAlbum->setObjectName(QStringLiteral("WlCreateAlbum"));
    FWlCreateAlbum->SetText(L(QStringLiteral("Create new album")));
    FWlCreateAlbum->RefreshBuffer(true);
    FWlCreateAlbum->move(5, 5);
    FNewAlbumDate = ItemsDate();
    FWlAlbumName = new Zarvik::TWebLink(FNewAlbum);
    FWlAlbumName->LoadFromResource(QStringLiteral("SERIES_EDIT"));
    FWlAlbumName->SetText(ShortDate(FNewAlbumDate));
    FWlAlbumName->RefreshBuffer(true);
    FWlAlbumName->move(5, 3);
    FEdAlbumName = new QLineEdit(ShortDate(FNewAlbumDate), FNewAlbum);
    FEdAlbumName->setObjectName(QStringLiteral("EdAlbumName"));
    FEdAlbumName->setGeometry(5, 2, 140, 20);
    FWlAlbumDate = new Zarvik::TWebLink(FNewAlbum);
    FWlAlbumDate->LoadFromResource(QStringLiteral("SERIES_DATE"));
    FWlAlbumDate->SetText(ShortDate(FNewAlbumDate));
    FWlAlbumDate->RefreshBuffer(true);
    FWlAlbumDate->move(5, 22);
    FDeAlbumDate = new QDateEdit(FNewAlbumDate, FNewAlbum);
    FDeAlbumDate->setCalendarPopup(true);
    FDeAlbumDate->setGeometry(5, 21, 140, 20);
    FWlAccess = new Zarvik::TWebLink(FNewAlbum);
    FWlAccess->LoadFromResource(QStringLiteral("SERIES_SETTINGS"));
    FWlAccess->SetText(FPmAlbumAccess->actions().value(FNewAlbumAccess - 1)->text());
    FWlAccess->RefreshBuffer(true);
    FWlAccess->move(5, 41);
    for (QWidget* part : {static_cast<QWidget*>(FWlAlbumName), static_cast<QWidget*>(FEdAlbumName),
                          static_cast<QWidget*>(FWlAlbumDate), static_cast<QWidget*>(FDeAlbumDate),
                          static_cast<QWidget*>(FWlAccess)})
        part->hide();
    for (QAction* action : FPmAlbumAccess->actions())
        action->setChecked(FPmAlbumAccess->actions().indexOf(action) == FNewAlbumAccess - 1);

    connect(FWlCreateAlbum, &Zarvik::TWebLink::OnClick, this, [this] {
        SelectAlbum(-1);
        ShowNewAlbumParts();
        FEdAlbumName->show();
        FWlAlbumName->hide();
        FEdAlbumName->selectAll();
        FEdAlbumName->setFocus();
    });
    const auto confirmName = [this] {
        if (FEdAlbumName->text().trimmed().isEmpty())
            FEdAlbumName->setText(ShortDate(FNewAlbumDate));
        FWlAlbumName->SetText(FEdAlbumName->text());
        FWlAlbumName->RefreshBuffer(true);
        FEdAlbumName->hide();
        FWlAlbumName->show();
    };
    connect(FEdAlbumName, &QLineEdit::editingFinished, this, confirmName);
    connect(FWlAlbumName, &Zarvik::TWebLink::OnClick, this, [this] {
        if (FUploading)
            return;
        FWlAlbumName->hide();
        FEdAlbumName->show();
        FEdAlbumName->setFocus();
    });
    connect(FWlAlbumDate, &Zarvik::TWebLink::OnClick, this, [this] {
        if (FUploading)
            return;
        FWlAlbumDate->hide();
        FDeAlbumDate->show();
    });
    connect(FDeAlbumDate, &QDateEdit::editingFinished, this, [this] {
        FNewAlbumDate = FDeAlbumDate->date();
        FWlAlbumDate->SetText(ShortDate(FNewAlbumDate));
        FWlAlbumDate->RefreshBuffer(true);
        FDeAlbumDate->hide();
        FWlAlbumDate->show();
    });
    connect(FWlAccess, &Zarvik::TWebLink::OnClick, this, [this] {
        if (!FUploading)
            FPmAlbumAccess->popup(QCursor::pos());
    });
    FNewAlbum->show();
}

void TFormSharePhotos::ShowNewAlbumParts() {
    FWlCreateAlbum->hide();
    FWlAlbumName->show();
    FWlAlbumDate->show();
    FWlAccess->show();
}

void TFormSharePhotos::SetNewAlbumName(const QString& name) {
    ShowNewAlbumParts();
    FEdAlbumName->setText(name);
    FWlAlbumName->SetText(name);
    FWlAlbumName->RefreshBuffer(true);
}

void TFormSharePhotos::SelectAlbum(int index) {
    if (FUploading)
        return;
    FSelectedAlbum = index;
    if (FNewAlbum)
        FNewAlbum->SetIsSelected(index == -1);
    for (int i = 0; i < FAlbums.size(); ++i)
        FAlbums[i].Box->SetIsSelected(i == index);
}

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
            if (info->GetAvailableSpace() >= 0)
                text += u' ' +
                        LF(QStringLiteral("(Available space: {0})"), {SizeInText(info->GetAvailableSpace())});
            FLbProviderInfo->setText(text);
            FWlUserName->SetText(info->GetUserDisplayName());
            FWlUserName->RefreshBuffer(true);
            FWlUserName->show();
            FWlChangeUser->move(FWlUserName->geometry().right() + 15, 27);
            FWlChangeUser->RefreshBuffer(true);
            FWlChangeUser->show();
            FHomeUrl = info->GetHomeUrl();
            FUserKnown = true;
            FBtnShare->setEnabled(!FItems.empty() && !FUploading);
            FWlUserName->setEnabled(true);
            FWlChangeUser->setEnabled(!FUploading);
            TThreadTask::CreateForWindow(this, [this, info](TThreadTask& avatarThread) {
                QImage avatar;
                if (!info->GetUserAvatar(avatar))
                    return;
                TThreadTask::ThreadSynchronizeProc(avatarThread, [&] {
                    FLsAuthorisation->hide();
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
    for (TAlbumCard& card : FAlbums)
        delete card.Box;
    FAlbums.clear();
    if (FSelectedAlbum >= 0)
        FSelectedAlbum = -2;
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
        const bool ok = provider->GetAlbumList(albums);
        TThreadTask::ThreadSynchronizeProc(thread, [&] {
            if (ok)
                Trace("LoadAlbumList - GetAlbumList - ok");
            Trace("LoadAlbumList - GetAlbumList - done");
            if (ok)
                FillAlbumList(albums);
        });
    });
}

void TFormSharePhotos::FillAlbumList(const TPhotoServiceAlbums& albums) {
    Trace("FillAlbumList - clear old info");
    for (TAlbumCard& card : FAlbums)
        delete card.Box;
    FAlbums.clear();
    FLsLoadingAlbums->hide();
    FLsLoadingAlbums->SetActive(false);
    Trace("FillAlbumList - create album blocks");
    const int width = BoxWidth(FSbAlbums);
    const QString cache = ShareAlbumCacheFolder();
    for (const TPhotoServiceAlbumPtr& album : albums) {
        TAlbumCard card;
        card.Album = album;
        const int index = FAlbums.size();
        card.Box = new TBox(FAlbumsContent);
        card.Box->setGeometry(AlbumCardRect(index, width));
        card.Picture = new QLabel(card.Box);
        card.Picture->setGeometry(4, 4, 32, 32);
        const QString name = AlbumCacheFileName(album->GetAlbumID());
        QImage cached;
        if (!name.isEmpty() && !cache.isEmpty() && album->GetAccess() != AccessPrivate)
            cached.load(QDir(cache).filePath(name), "BMP");
        if (!cached.isNull()) {
            card.Picture->setPixmap(QPixmap::fromImage(cached));
        } else {
            card.Sign = new Zarvik::TLoadingSign(card.Box);
            card.Sign->setGeometry(4, 4, 32, 32);
            card.Sign->SetActive(true);
        }
        auto* title = new QLabel(album->GetName(), card.Box);
        title->setGeometry(41, 3, 400, 17);
        auto* date = new QLabel(ShortDate(QDateTimeFromDateTime(album->GetDate()).date()), card.Box);
        date->setGeometry(41, 22, 400, 17);
        card.Box->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(card.Box, &QWidget::customContextMenuRequested, this,
                [this, box = card.Box](const QPoint& at) {
                    for (int i = 0; i < FAlbums.size(); ++i)
                        if (FAlbums[i].Box == box)
                            SelectAlbum(i);
                    FPmAlbumOptions->popup(box->mapToGlobal(at));
                });
        card.Box->installEventFilter(this);
        card.Box->show();
        FAlbums.append(card);
    }
    FAlbumsContent->setFixedHeight(AlbumCardRect(FAlbums.size(), width).top());
    Trace("FillAlbumList - loading thumbnails");
    LoadThumbnails();
}

void TFormSharePhotos::LoadThumbnails() {
    TPhotoServiceAlbums albums;
    for (const TAlbumCard& card : FAlbums)
        albums.append(card.Album);
    const QString cache = ShareAlbumCacheFolder();
    TThreadTask::CreateForWindow(this, [this, albums, cache](TThreadTask& thread) {
        THTTPRequestContainer container;
        for (const TPhotoServiceAlbumPtr& album : albums) {
            if (thread.IsTerminated())
                return;
            QImage picture;
            if (!album->GetPreview(picture, &container) || picture.isNull())
                continue;
            picture = picture.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            const bool shown = TThreadTask::ThreadSynchronizeProc(thread, [&] {
                for (TAlbumCard& card : FAlbums)
                    if (card.Album == album) {
                        if (card.Sign)
                            card.Sign->hide();
                        card.Picture->setPixmap(QPixmap::fromImage(picture));
                    }
            });
            if (!shown)
                return;
            const QString name = AlbumCacheFileName(album->GetAlbumID());
            if (name.isEmpty() || cache.isEmpty())
                continue;
            const QString file = QDir(cache).filePath(name);
            if (album->GetAccess() == AccessPrivate) {
                QFile::remove(file);
                continue;
            }
            QDir().mkpath(cache);
            QImage bitmap(32, 32, QImage::Format_RGB32);
            bitmap.fill(Qt::white);
            QPainter painter(&bitmap);
            painter.drawImage((32 - picture.width()) / 2, (32 - picture.height()) / 2, picture);
            painter.end();
            bitmap.save(file, "BMP");
        }
    });
}

void TFormSharePhotos::RebuildItemCards() {
    for (TItemCard& card : FCards)
        delete card.Box;
    FCards.clear();
    NewFormSubState();
    for (size_t i = 0; i < FItems.size(); ++i) {
        const TMediaItem& item = *FItems[i];
        TItemCard card;
        card.Box = new TBox(FItemsContent);
        card.Picture = new QLabel(card.Box);
        card.Picture->setGeometry(3, 3, 32, 32);
        card.Sign = new Zarvik::TLoadingSign(card.Box);
        card.Sign->setGeometry(3, 3, 32, 32);
        card.Sign->SetActive(true);
        card.Name = new Zarvik::TWebLink(card.Box);
        card.Name->SetText(QFileInfo(item.FileName).fileName());
        card.Name->RefreshBuffer(true);
        card.Name->move(41, 3);
        card.Date = new Zarvik::TWebLink(card.Box);
        card.Date->SetText(ShortDate(DateOf(item.Date)));
        card.Date->RefreshBuffer(true);
        card.Date->move(41, 22);
        card.Result = new Zarvik::TWebLink(card.Box);
        card.Result->SetText(QStringLiteral("0%"));
        card.Result->RefreshBuffer(true);
        card.Result->hide();
        card.SmallSign = new Zarvik::TLoadingSign(card.Box);
        card.SmallSign->hide();
        const int index = int(i);
        for (Zarvik::TWebLink* link : {card.Name, card.Date})
            connect(link, &Zarvik::TWebLink::OnClick, this, [this, index] { OpenItem(index); });
        connect(card.Result, &Zarvik::TWebLink::OnClick, this, [this, index] {
            if (index < FCards.size() && !FCards[index].Error.isEmpty())
                ShowWarning(FCards[index].Error);
        });
        card.Box->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(card.Box, &QWidget::customContextMenuRequested, this,
                [this, index, box = card.Box](const QPoint& at) {
                    if (FUploading || index >= int(FItems.size()))
                        return;
                    const QPoint point = box->mapToGlobal(at);
                    const QString file = FItems[index]->FileName;
                    if (!IsGraphicFile(file)) {
                        ShowShellContextMenu({file}, point, this);
                        return;
                    }
                    // The collection item menu with one entry of ours.
                    auto* remove = new QAction(L(QStringLiteral("Delete item from list")), this);
                    connect(remove, &QAction::triggered, this, [this, index] {
                        QMetaObject::invokeMethod(
                            this, [this, index] { DeleteItem(index); }, Qt::QueuedConnection);
                    });
                    TMediaItemCollection one;
                    one.Add(FItems[index]->Copy());
                    DBPopupMenu().ExecutePlus(this, point.x(), point.y(), {remove}, one);
                });
        card.Box->show();
        FCards.append(card);
    }
    std::fill(FPreviewDone.begin(), FPreviewDone.end(), false);
    LayoutItemCards();
    StartPreviews();
}

void TFormSharePhotos::LayoutItemCards() {
    if (!FSbItemsToUpload)
        return;
    const int width = BoxWidth(FSbItemsToUpload);
    FItemsContent->setFixedWidth(width);
    for (int i = 0; i < FCards.size(); ++i) {
        TItemCard& card = FCards[i];
        const QRect rect = ItemCardRect(i, width);
        card.Box->setGeometry(rect);
        card.Result->move(rect.width() - card.Result->width() - 5, rect.height() - card.Result->height() - 3);
        card.SmallSign->setGeometry(card.Result->x() - 18, card.Result->y(), 16, 16);
    }
    FItemsContent->setFixedHeight(ItemCardRect(FCards.size(), width).top());
}

void TFormSharePhotos::StartPreviews() {
    if (FItems.empty())
        return;
    const int count = QThread::idealThreadCount() + 1;
    for (int i = 0; i < count; ++i)
        TShareImagesThread::Start(this, true, FProvider);
}

void TFormSharePhotos::DeleteItem(int index) {
    if (FUploading || index < 0 || index >= int(FItems.size()))
        return;
    FItems.erase(FItems.begin() + index);
    FPreviewDone.erase(FPreviewDone.begin() + index);
    delete FCards[index].Box;
    FCards.removeAt(index);
    RebuildItemCards();
    FBtnShare->setEnabled(!FItems.empty() && FUserKnown);
}

void TFormSharePhotos::OpenItem(int index) {
    if (index < 0 || index >= int(FItems.size()))
        return;
    const QString file = FItems[index]->FileName;
    if (IsGraphicFile(file) && FormInterfaces().IsRegistered<IViewerForm>()) {
        TMediaItemCollection items;
        for (const auto& item : FItems)
            items.Add(item->Copy());
        items.SetCurrentIndex(index);
        if (const auto viewer = FormInterfaces().GetSingleForm<IViewerForm>(true))
            viewer->ShowImages(this, items);
        return;
    }
    if (!IsGraphicFile(file))
        OpenWithDefaultApplication({file});
}

void TFormSharePhotos::Share() {
    if (FUploading || FItems.empty() || !FProvider)
        return;
    if (FEdAlbumName->isVisible())
        emit FEdAlbumName->editingFinished();
    if (FDeAlbumDate->isVisible())
        emit FDeAlbumDate->editingFinished();
    FWlCreateAlbum->hide();
    for (QWidget* part : {static_cast<QWidget*>(FWlAlbumName), static_cast<QWidget*>(FWlAlbumDate),
                          static_cast<QWidget*>(FWlAccess), static_cast<QWidget*>(FWlChangeUser),
                          static_cast<QWidget*>(FBtnShare), static_cast<QWidget*>(FBtnSettings)})
        part->setEnabled(false);
    FUploading = true;
    TShareImagesThread::Start(this, false, FProvider);
    TProgramStatInfo::ShareUsed();
}

TShareAlbumChoice TFormSharePhotos::GetAlbumChoice() {
    TShareAlbumChoice choice;
    if (FSelectedAlbum >= 0 && FSelectedAlbum < FAlbums.size())
        choice.Selected = FAlbums[FSelectedAlbum].Album;
    choice.Name = FEdAlbumName ? FEdAlbumName->text() : QString();
    if (choice.Name.trimmed().isEmpty())
        choice.Name = ShortDate(FNewAlbumDate);
    choice.Date = DateTimeFromQDateTime(QDateTime(FNewAlbumDate, QTime(0, 0)));
    choice.Access = FNewAlbumAccess;
    return choice;
}

std::unique_ptr<TMediaItem> TFormSharePhotos::GetNextItem(bool preview, int& index) {
    if (preview) {
        for (size_t i = 0; i < FPreviewDone.size(); ++i)
            if (!FPreviewDone[i]) {
                FPreviewDone[i] = true;
                index = int(i);
                return FItems[i]->Copy();
            }
        return nullptr;
    }
    ++index;
    if (index < 0 || index >= int(FItems.size()))
        return nullptr;
    FPbMain->setMaximum(int(FItems.size()));
    FPbMain->setValue(index + 1);
    return FItems[index]->Copy();
}

void TFormSharePhotos::StartItem(int index) {
    if (index < 0 || index >= FCards.size())
        return;
    TItemCard& card = FCards[index];
    card.Result->SetText(QStringLiteral("0%"));
    card.Result->RefreshBuffer(true);
    card.Result->show();
    card.SmallSign->show();
    card.SmallSign->SetActive(true);
    LayoutItemCards();
}

void TFormSharePhotos::ItemProgress(int index, qint64 done, qint64 total) {
    if (index < 0 || index >= FCards.size() || total == 0)
        return;
    FCards[index].Result->SetText(WholePercentText(done, total));
    FCards[index].Result->RefreshBuffer(true);
    LayoutItemCards();
}

void TFormSharePhotos::EndItem(int index, const QString& error) {
    if (index < 0 || index >= FCards.size())
        return;
    TItemCard& card = FCards[index];
    card.Error = error;
    card.SmallSign->hide();
    card.SmallSign->SetActive(false);
    card.Result->LoadFromResource(error.isEmpty() ? QStringLiteral("SERIES_OK")
                                                  : QStringLiteral("SERIES_CANCEL"));
    card.Result->SetText(error.isEmpty() ? QString() : L(QStringLiteral("Error")));
    card.Result->RefreshBuffer(true);
    card.Result->show();
    LayoutItemCards();
}

void TFormSharePhotos::SetItemPicture(int index, const QImage& picture) {
    if (index < 0 || index >= FCards.size())
        return;
    FCards[index].Sign->hide();
    FCards[index].Sign->SetActive(false);
    FCards[index].Picture->setPixmap(QPixmap::fromImage(picture));
}

void TFormSharePhotos::HideNewAlbumAndReload() {
    if (FNewAlbum)
        FNewAlbum->hide();
    LoadAlbumList();
}

void TFormSharePhotos::ProgressMarquee() {
    FPbMain->setRange(0, 0);
    TProgressBarStyleHookMarquee::Attach(FPbMain);
    FPbMain->show();
}

void TFormSharePhotos::ProgressNormal() {
    FPbMain->setRange(0, std::max<int>(1, int(FItems.size())));
}

void TFormSharePhotos::ProgressHidden() {
    FPbMain->hide();
}

void TFormSharePhotos::UploadFinished() {
    FBtnCancel->setText(L(QStringLiteral("Done")));
    FBtnSettings->setEnabled(true);
    FUploading = false;
}

void TFormSharePhotos::ShowWarning(const QString& text) {
    TMessageBoxRequest request;
    request.Owner = this;
    request.Content = text;
    request.Title = L(QStringLiteral("Warning"));
    request.Icon = TD_ICON_ERROR;
    AskMessageBox(request);
}

QString TFormSharePhotos::ItemResult(int index) const {
    if (index < 0 || index >= FCards.size())
        return QString();
    const TItemCard& card = FCards[index];
    if (!card.Result->isVisibleTo(card.Box))
        return QString();
    if (card.Result->Text().endsWith(u'%'))
        return card.Result->Text();
    return card.Error.isEmpty() ? QStringLiteral("ok") : QStringLiteral("failed");
}

bool TFormSharePhotos::AlbumHasPicture(int index) const {
    if (index < 0 || index >= FAlbums.size())
        return false;
    return !FAlbums[index].Picture->pixmap().isNull();
}

void TFormSharePhotos::closeEvent(QCloseEvent* event) {
    if (FUploading) {
        TMessageBoxRequest request;
        request.Owner = this;
        request.Content = L(QStringLiteral("Do you really want to cancel current action?"));
        request.Title = L(QStringLiteral("Warning"));
        request.Icon = TD_ICON_WARNING;
        request.Buttons = TD_BUTTON_YES | TD_BUTTON_NO;
        if (AskMessageBox(request) != ID_YES) {
            event->ignore();
            return;
        }
    }
    if (FPnAlbums)
        AppSettings().WriteInteger(ShareSection, AlbumsSplitterPosKey, FPnAlbums->width());
    if (FSaveWindowPos)
        FSaveWindowPos->SavePosition();
    TerminateAllThreads();
    event->accept();
    deleteLater();
}
