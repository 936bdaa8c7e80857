/*
 * Builds the album cards inside a scroll box and keeps one selection index over them, shared by
 * the mouse handling, the menus and the callers. Fill makes the cards, shows what the disk cache
 * holds, then starts a task that downloads each preview, hands it to the GUI thread and rewrites
 * the cache. The new-album card swaps links for edits while something is typed, and the confirm
 * methods swap them back. BuildNewAlbumCard has to run before SetNewAlbumName, which uses that
 * card's parts unchecked; most other methods cope without the card.
 */
#include "uShareAlbumList.h"

#include "Zarvik.Controls.LoadingSign.h"
#include "Zarvik.Controls.WebLink.h"
#include "uBox.h"
#include "uDateTimeSections.h"
#include "uInternetUtils.h"
#include "uShareRules.h"
#include "uSiteLinks.h"
#include "uSpecialFolders.h"
#include "uThreadForm.h"
#include "uThreadTask.h"
#include "uTimeTraces.h"

#include <QCursor>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// The text follows the default locale, so the same date can read differently on another system; an
// invalid date gives an empty text.
QString ShortDate(const QDate& date) {
    return QLocale().toString(date, QLocale::ShortFormat);
}

void Trace(const char* text) {
    TW::Current().Mark(QString::fromLatin1(text));
}

// An empty icon name gives a text-only link, and an empty text an icon-only one, as the confirm
// links use. The object name lets a part be found with findChild.
Zarvik::TWebLink* MakeLink(QWidget* parent, const QString& name, const QString& icon, const QString& text) {
    auto* link = new Zarvik::TWebLink(parent);
    link->setObjectName(name);
    if (!icon.isEmpty())
        link->LoadFromResource(icon);
    link->SetText(text);
    link->RefreshBuffer(true);
    return link;
}

} // namespace

// Empty when there is no data folder. Callers must test for that before adding a file name,
// because QDir with an empty path means the current directory.
QString ShareAlbumCacheFolder() {
    const QString base = GetAppDataDirectory();
    return base.isEmpty() ? QString() : QDir(base).filePath(QStringLiteral("Share/Albums"));
}

// The content widget is read once here, so the scroll box must already have its widget set. The
// window is the QObject parent and therefore deletes this object.
TShareAlbumList::TShareAlbumList(TThreadForm& window, QScrollArea& box, QMenu& albumOptions, QMenu& access)
    : QObject(&window), FWindow(window), FBox(box), FContent(box.widget()), FAlbumOptions(albumOptions),
      FAccessMenu(access) {}

// The bar's width is subtracted even while the bar is hidden, so cards keep their width when it
// appears. A box of 300 with a frame of 1 and a bar of 16 gives 300 - 2 - 16 = 282; a very narrow
// box still gives 40.
int TShareAlbumList::BoxWidth() const {
    // The viewport follows only on layout: the vertical bar is taken off the box's own width.
    return std::max(40, FBox.width() - 2 * FBox.frameWidth() - FBox.verticalScrollBar()->sizeHint().width());
}

// Name and date each consist of a link, an edit and a confirm link laid over the same row, with
// either the link or the other two visible. At first only "Create new album" shows; clicking it
// reveals the rest.
void TShareAlbumList::BuildNewAlbumCard(const QDate& date, int access) {
    FDefaultDate = date;
    FDate = date;
    FNewAlbum = new TBox(FContent);
    FNewAlbum->setObjectName(QStringLiteral("NewAlbumCard"));
    FNewAlbum->setGeometry(NewAlbumCardRect(BoxWidth()));
    FNewAlbum->installEventFilter(this);
    FWlCreateAlbum = MakeLink(FNewAlbum, QStringLiteral("WlCreateAlbum"), QString(),
                              FWindow.L(QStringLiteral("Create new album")));
    FWlCreateAlbum->move(5, 5);
    FWlAlbumName =
        MakeLink(FNewAlbum, QStringLiteral("WlAlbumName"), QStringLiteral("SERIES_EDIT"), ShortDate(date));
    FWlAlbumName->move(5, 3);
    FEdAlbumName = new QLineEdit(ShortDate(date), FNewAlbum);
    FEdAlbumName->setObjectName(QStringLiteral("EdAlbumName"));
    FEdAlbumName->setGeometry(5, 2, 140, 20);
    FWlConfirmName =
        MakeLink(FNewAlbum, QStringLiteral("WlConfirmName"), QStringLiteral("SERIES_OK"), QString());
    FWlConfirmName->move(150, 3);
    FWlAlbumDate =
        MakeLink(FNewAlbum, QStringLiteral("WlAlbumDate"), QStringLiteral("SERIES_DATE"), ShortDate(date));
    FWlAlbumDate->move(5, 22);
    FDeAlbumDate = new QDateEdit(date, FNewAlbum);
    FDeAlbumDate->setObjectName(QStringLiteral("DeAlbumDate"));
    FDeAlbumDate->setCalendarPopup(true);
    SelectSectionOnClick(*FDeAlbumDate);
    FDeAlbumDate->setGeometry(5, 21, 140, 20);
    // The filter catches Enter in the date edit. The name edit needs none, since its
    // editingFinished signal already covers Enter.
    FDeAlbumDate->installEventFilter(this);
    FWlConfirmDate =
        MakeLink(FNewAlbum, QStringLiteral("WlConfirmDate"), QStringLiteral("SERIES_OK"), QString());
    FWlConfirmDate->move(150, 22);
    FWlAccess = MakeLink(FNewAlbum, QStringLiteral("WlAccess"), QStringLiteral("SERIES_SETTINGS"), QString());
    FWlAccess->move(5, 41);
    // Explicitly hidden children stay hidden when the card is shown at the end; without this they
    // would all appear on top of each other.
    for (QWidget* part : {static_cast<QWidget*>(FWlAlbumName), static_cast<QWidget*>(FEdAlbumName),
                          static_cast<QWidget*>(FWlConfirmName), static_cast<QWidget*>(FWlAlbumDate),
                          static_cast<QWidget*>(FDeAlbumDate), static_cast<QWidget*>(FWlConfirmDate),
                          static_cast<QWidget*>(FWlAccess)})
        part->hide();
    // Comes after the access link exists, because SetAccess also writes the chosen entry's text on
    // it.
    SetAccess(access);

    // No lock test is needed here as Lock hides this link. The name is selected last, so typing
    // replaces the suggested date at once.
    connect(FWlCreateAlbum, &Zarvik::TWebLink::OnClick, this, [this] {
        Select(-1);
        FWlCreateAlbum->hide();
        FWlAlbumDate->show();
        FWlAccess->show();
        StartNameEdit();
        FEdAlbumName->selectAll();
    });
    // editingFinished also fires when the edit loses focus, so one edit can confirm twice, for
    // instance by a click on the confirm link. The second call finds the edit hidden and returns.
    connect(FEdAlbumName, &QLineEdit::editingFinished, this, [this] { ConfirmName(); });
    connect(FWlConfirmName, &Zarvik::TWebLink::OnClick, this, [this] { ConfirmName(); });
    connect(FWlAlbumName, &Zarvik::TWebLink::OnClick, this, [this] {
        if (!FLocked)
            StartNameEdit();
    });
    connect(FWlAlbumDate, &Zarvik::TWebLink::OnClick, this, [this] {
        if (FLocked)
            return;
        FWlAlbumDate->hide();
        FDeAlbumDate->show();
        FWlConfirmDate->show();
        FDeAlbumDate->setFocus();
    });
    connect(FWlConfirmDate, &Zarvik::TWebLink::OnClick, this, [this] { ConfirmDate(); });
    connect(FWlAccess, &Zarvik::TWebLink::OnClick, this, [this] {
        if (!FLocked)
            FAccessMenu.popup(QCursor::pos());
    });
    FNewAlbum->show();
}

void TShareAlbumList::StartNameEdit() {
    FWlAlbumName->hide();
    FEdAlbumName->show();
    FWlConfirmName->show();
    FEdAlbumName->setFocus();
}

// A hidden edit means no name is being edited, so this may be called at any time, even before the
// card is built.
void TShareAlbumList::ConfirmName() {
    if (!FEdAlbumName || FEdAlbumName->isHidden())
        return;
    // A blank name falls back to the date the card was built with, so the link always keeps some
    // text to click.
    if (FEdAlbumName->text().trimmed().isEmpty())
        FEdAlbumName->setText(ShortDate(FDefaultDate));
    FWlAlbumName->SetText(FEdAlbumName->text());
    FWlAlbumName->RefreshBuffer(true);
    FEdAlbumName->hide();
    FWlConfirmName->hide();
    FWlAlbumName->show();
}

// Only here does a picked date reach FDate; until it is confirmed, NewAlbumDate still returns the
// previous one.
void TShareAlbumList::ConfirmDate() {
    if (!FDeAlbumDate || FDeAlbumDate->isHidden())
        return;
    FDate = FDeAlbumDate->date();
    FWlAlbumDate->SetText(ShortDate(FDate));
    FWlAlbumDate->RefreshBuffer(true);
    FDeAlbumDate->hide();
    FWlConfirmDate->hide();
    FWlAlbumDate->show();
}

void TShareAlbumList::ConfirmEdits() {
    ConfirmName();
    ConfirmDate();
}

// Brings the card into the state after a click on "Create new album", but without selecting it or
// taking the focus. The edit must be shown before ConfirmName, which ignores a hidden edit.
void TShareAlbumList::SetNewAlbumName(const QString& name) {
    FWlCreateAlbum->hide();
    FWlAlbumDate->show();
    FWlAccess->show();
    FEdAlbumName->setText(name);
    FEdAlbumName->show();
    ConfirmName();
}

// Reads the edit rather than the link, so a name still being typed counts. Trimming only decides
// whether the name is blank; outer spaces are otherwise returned as typed.
QString TShareAlbumList::NewAlbumName() const {
    const QString name = FEdAlbumName ? FEdAlbumName->text() : QString();
    return name.trimmed().isEmpty() ? ShortDate(FDate) : name;
}

// Access values count from 1 and menu entries from 0, so access 2 checks entry 1. A value outside
// the menu is stored but checks nothing and leaves the link's text alone.
void TShareAlbumList::SetAccess(int access) {
    FAccess = access;
    const QList<QAction*> entries = FAccessMenu.actions();
    for (int i = 0; i < entries.size(); ++i)
        entries[i]->setChecked(i == access - 1);
    if (FWlAccess && access >= 1 && access <= entries.size()) {
        FWlAccess->SetText(entries[access - 1]->text());
        FWlAccess->RefreshBuffer(true);
    }
}

// Pending edits are confirmed first, so the upload sees the name and date as typed. The selection
// itself is kept and merely frozen by the flag.
void TShareAlbumList::Lock() {
    ConfirmEdits();
    FLocked = true;
    if (!FNewAlbum)
        return;
    FWlCreateAlbum->hide();
    for (QWidget* part : {static_cast<QWidget*>(FWlAlbumName), static_cast<QWidget*>(FWlAlbumDate),
                          static_cast<QWidget*>(FWlAccess)})
        part->setEnabled(false);
}

void TShareAlbumList::HideNewAlbum() {
    if (FNewAlbum)
        FNewAlbum->hide();
}

// An index that matches no card, such as -2, clears every highlight.
void TShareAlbumList::Select(int index) {
    if (FLocked)
        return;
    FSelected = index;
    if (FNewAlbum)
        FNewAlbum->SetIsSelected(index == -1);
    for (int i = 0; i < FAlbums.size(); ++i)
        FAlbums[i].Box->SetIsSelected(i == index);
}

// Null both for the new album (-1) and for no selection (-2); a caller has to check Selected to
// tell them apart.
TPhotoServiceAlbumPtr TShareAlbumList::SelectedAlbum() const {
    return FSelected >= 0 && FSelected < FAlbums.size() ? FAlbums[FSelected].Album : nullptr;
}

// True once a cached or downloaded picture has been set, false while only the loading sign stands
// in its place.
bool TShareAlbumList::HasPicture(int index) const {
    return index >= 0 && index < FAlbums.size() && !FAlbums[index].Picture->pixmap().isNull();
}

bool TShareAlbumList::IsHovered(int index) const {
    return index >= 0 && index < FAlbums.size() && FAlbums[index].Box->IsHovered();
}

TBox* TShareAlbumList::AlbumCard(int index) const {
    return index >= 0 && index < FAlbums.size() ? FAlbums[index].Box : nullptr;
}

// Deleting a box also deletes its picture, sign and labels, which are its children. An old index
// would point at a different album after a refill, so it becomes -2, while -1 stays valid because
// the new-album card survives.
void TShareAlbumList::Clear() {
    for (TAlbumCard& card : FAlbums)
        delete card.Box;
    FAlbums.clear();
    if (FSelected >= 0)
        FSelected = -2;
}

void TShareAlbumList::Layout() {
    const int width = BoxWidth();
    FContent->setFixedWidth(width);
    if (FNewAlbum)
        FNewAlbum->setGeometry(NewAlbumCardRect(width));
    for (int i = 0; i < FAlbums.size(); ++i)
        FAlbums[i].Box->setGeometry(AlbumCardRect(i, width));
    // The rectangle one past the last card gives the height: with three albums, indexes 0 to 2,
    // the top of card 3 is where the content ends.
    FContent->setFixedHeight(AlbumCardRect(FAlbums.size(), width).top());
}

void TShareAlbumList::Fill(const TPhotoServiceAlbums& albums) {
    Trace("FillAlbumList - clear old info");
    Clear();
    Trace("FillAlbumList - create album blocks");
    const int width = BoxWidth();
    const QString cache = ShareAlbumCacheFolder();
    for (const TPhotoServiceAlbumPtr& album : albums) {
        TAlbumCard card;
        card.Album = album;
        card.Box = new TBox(FContent);
        // The card is not in the list yet, so the list's size is its own index.
        card.Box->setGeometry(AlbumCardRect(FAlbums.size(), width));
        card.Picture = new QLabel(card.Box);
        card.Picture->setGeometry(4, 4, 32, 32);
        const QString name = AlbumCacheFileName(album->GetAlbumID());
        // A private album never shows a picture from disk; like an album without a cache file it
        // gets the loading sign until its preview arrives.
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
        // The box is captured, not an index, and its position is looked up when the menu is
        // requested. The card is selected first so that the menu's actions apply to it.
        connect(card.Box, &QWidget::customContextMenuRequested, this,
                [this, box = card.Box](const QPoint& at) {
                    for (int i = 0; i < FAlbums.size(); ++i)
                        if (FAlbums[i].Box == box)
                            Select(i);
                    FAlbumOptions.popup(box->mapToGlobal(at));
                });
        card.Box->installEventFilter(this);
        card.Box->show();
        FAlbums.append(card);
    }
    FContent->setFixedHeight(AlbumCardRect(FAlbums.size(), width).top());
    Trace("FillAlbumList - loading thumbnails");
    // Must follow the loop, since the task takes its albums from the finished card list.
    LoadThumbnails();
}

// Hover and click events are only observed and passed on by returning false. Enter in the date
// edit is consumed, so it confirms the date and goes no further, for example to a default button.
bool TShareAlbumList::eventFilter(QObject* watched, QEvent* event) {
    auto* card = qobject_cast<TBox*>(watched);
    if (card && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        card->SetIsHovered(event->type() == QEvent::Enter);
        return false;
    }
    // Any mouse button selects. A double click selects as well, then opens the album's page if the
    // address passes the check.
    if (card && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        if (card == FNewAlbum) {
            Select(-1);
            return false;
        }
        for (int i = 0; i < FAlbums.size(); ++i)
            if (FAlbums[i].Box == card) {
                Select(i);
                const QString url = FAlbums[i].Album->GetUrl();
                if (event->type() == QEvent::MouseButtonDblClick && IsOpenableServiceAddress(url))
                    OpenSiteAddress(url);
                return false;
            }
    }
    if (watched == FDeAlbumDate && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ConfirmDate();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// The album list and cache path are copied on the GUI thread, so the task never reads the card
// list by itself; it reaches the cards only inside the synchronized call.
void TShareAlbumList::LoadThumbnails() {
    TPhotoServiceAlbums albums;
    for (const TAlbumCard& card : FAlbums)
        albums.append(card.Album);
    const QString cache = ShareAlbumCacheFolder();
    TThreadTask::CreateForWindow(&FWindow, [this, albums, cache](TThreadTask& thread) {
        THTTPRequestContainer container;
        for (const TPhotoServiceAlbumPtr& album : albums) {
            if (thread.IsTerminated())
                return;
            QImage picture;
            // A failed or empty preview leaves the card and the cache file as they are and moves
            // on to the next album.
            if (!album->GetPreview(picture, &container) || picture.isNull())
                continue;
            // The proportion is kept: a 160 x 120 preview becomes 32 x 24.
            picture = picture.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            // Cards are matched by album pointer, not by position, so after a refill a late
            // picture for a dropped album finds no card and is ignored. A call that could not run
            // ends the task.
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
            // Removes a file saved while the album was not yet private, and saves no new one.
            if (album->GetAccess() == AccessPrivate) {
                QFile::remove(file);
                continue;
            }
            QDir().mkpath(cache);
            // The cached file is always 32 x 32 on white: a 32 x 24 picture is drawn at (0, 4).
            // The white ground also shows through transparent parts, as this format has no alpha.
            QImage bitmap(32, 32, QImage::Format_RGB32);
            bitmap.fill(Qt::white);
            QPainter painter(&bitmap);
            painter.drawImage((32 - picture.width()) / 2, (32 - picture.height()) / 2, picture);
            painter.end();
            bitmap.save(file, "BMP");
        }
    });
}
