/*
 * Fills the properties window for several items at once, showing the value they share or a marker
 * that they differ, and keeps that view current while the collection changes elsewhere. IDs are
 * read in blocks into a local collection, which ExecuteItems completes, hands to the host and
 * summarises in the controls; a single item is passed on to the host's own view. Change notices
 * only note what happened and queue one call, which later works through the whole burst and runs
 * ExecuteItems again. The read-only state of the comment memo and the layered state of the rating
 * both stand for "no common value set", and the menus and mouse handlers switch between them.
 */
#include "uPropertiesSeveralItems.h"

#include "Zarvik.Controls.DBLoading.h"
#include "Zarvik.Controls.Rating.h"
#include "uBitmapUtils.h"
#include "uColor.h"
#include "uDBContext.h"
#include "uDBForm.h"
#include "uDBIcons.h"
#include "uDBInfoEditorUtils.h"
#include "uDateTime.h"
#include "uExceptions.h"
#include "uFileUtils.h"
#include "uFormatEx.h"
#include "uGroups.h"
#include "uLogger.h"
#include "uMediaItem.h"
#include "uMediaRepository.h"
#include "uMessageBoxDB.h"
#include "uPathUtils.h"
#include "uTextFormats.h"
#include "uThemesUtils.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>

#include <cmath>
#include <utility>

namespace N = PropertiesSeveralNames;

namespace {

// Left open at the bracket; BlockSQL appends the IDs and closes it.
const QString SelectByIDs = QStringLiteral("Select * FROM $DB$ Where ID in (");
// Bounds the length of one statement: 2500 IDs become three queries, of 1000, 1000 and 500 IDs.
constexpr qsizetype IDsPerQuery = 1000;
constexpr int ManyFilesSide = 100;

// The text of one block of IDs: " 5 " for the first, " , 6 " for every further one.
QString BlockSQL(const QList<qint32>& ids, qsizetype first, qsizetype count) {
    // The range from first to first + count must lie inside the list and must not be empty, as an
    // empty one would give "in ()". IDs 5 and 6 end the text as "in ( 5  , 6 )". Numbers need no
    // quoting.
    QString sql = SelectByIDs;
    for (qsizetype i = first; i < first + count; ++i)
        sql += (i == first ? QStringLiteral(" ") : QStringLiteral(" , ")) + QString::number(ids[i]) + u' ';
    return sql + u')';
}

} // namespace

// The queries keep the order of the IDs, and an empty list gives no query at all. The last block
// is cut to what is left, so BlockSQL is never asked for zero IDs.
QStringList SeveralItemsQueries(const QList<qint32>& ids) {
    QStringList queries;
    for (qsizetype first = 0; first < ids.size(); first += IDsPerQuery)
        queries << BlockSQL(ids, first, std::min(IDsPerQuery, ids.size() - first));
    return queries;
}

// The window becomes the parent and so owns this object. The base class is built before the
// members, which is why it takes the parameter host and not FHost.
TPropertiesSeveralItems::TPropertiesSeveralItems(IPropertiesSeveralItemsHost& host,
                                                 const TSeveralItemsControls& controls)
    : QObject(&host.HostForm()), FHost(host), C(controls) {
    QWidget* window = &FHost.HostForm();
    C.ImgReloadInfo->setObjectName(N::ImgReloadInfo);
    C.ImgReloadInfo->setPixmap(QPixmap::fromImage(
        Icons().GetIconByIndex(DB_IC_RELOAD).scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // Puts the reload picture in the lower right corner of the main image, from the size that
    // image has at this moment.
    C.ImgReloadInfo->setGeometry(C.ImMain->width() - 32, C.ImMain->height() - 32, 32, 32);

    PmComment = new QMenu(window);
    PmComment->setObjectName(N::PmComment);
    SetComent1 = PmComment->addAction(QString(), this, [this] { CommentMemoDblClick(); });
    SetComent1->setObjectName(N::SetComent1);
    Comentnotsets1 = PmComment->addAction(QString(), this, [this] { Comentnotsets1Click(); });
    Comentnotsets1->setObjectName(N::Comentnotsets1);
    SelectAll1 = PmComment->addAction(QString(), C.CommentMemo, &QPlainTextEdit::selectAll);
    Cut1 = PmComment->addAction(QString(), C.CommentMemo, &QPlainTextEdit::cut);
    Copy2 = PmComment->addAction(QString(), C.CommentMemo, &QPlainTextEdit::copy);
    Paste1 = PmComment->addAction(QString(), this, [this] { PasteClick(); });
    Undo1 = PmComment->addAction(QString(), C.CommentMemo, &QPlainTextEdit::undo);
    connect(PmComment, &QMenu::aboutToShow, this, [this] { PmCommentPopup(); });
    connect(C.CommentMemo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { PmComment->popup(C.CommentMemo->mapToGlobal(position)); });
    // Mouse events of a text memo arrive at its viewport, so the filter sits there. The pointer is
    // kept so that eventFilter can compare it without calling into the memo.
    FCommentViewport = C.CommentMemo->viewport();
    FCommentViewport->installEventFilter(this);

    PmRatingNotAvaliable = new QMenu(window);
    PmRatingNotAvaliable->setObjectName(N::PmRatingNotAvaliable);
    Ratingnotsets1 = PmRatingNotAvaliable->addAction(QString(), this, [this] { Ratingnotsets1Click(); });
    Ratingnotsets1->setObjectName(N::Ratingnotsets1);
    connect(PmRatingNotAvaliable, &QMenu::aboutToShow, this, [this] { PmRatingNotAvaliablePopup(); });
    C.RatingEdit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(C.RatingEdit, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        // The visibility is worked out before the menu opens, because aboutToShow comes too late
        // to decide whether to open it. With its only action hidden the menu would be empty, so it
        // then stays closed.
        PmRatingNotAvaliablePopup();
        if (Ratingnotsets1->isVisible())
            PmRatingNotAvaliable->popup(C.RatingEdit->mapToGlobal(position));
    });
    C.RatingEdit->installEventFilter(this);
    // Comes last because the actions were created without text and all of them must exist before
    // they are named.
    LoadLanguage();
}

TPropertiesSeveralItems::~TPropertiesSeveralItems() = default;

void TPropertiesSeveralItems::LoadLanguage() {
    TDBForm& form = FHost.HostForm();
    Ratingnotsets1->setText(form.L(QStringLiteral("Rating not sets")));
    SetComent1->setText(form.L(QStringLiteral("Set comment")));
    Comentnotsets1->setText(form.L(QStringLiteral("Comment not exists")));
    SelectAll1->setText(form.L(QStringLiteral("Select all")));
    Cut1->setText(form.L(QStringLiteral("Cut")));
    Copy2->setText(form.L(QStringLiteral("Copy")));
    Paste1->setText(form.L(QStringLiteral("Paste")));
    Undo1->setText(form.L(QStringLiteral("Undo")));
}

// Loads the records of the IDs and shows them. IDs without a record are simply absent from the
// result, so ExecuteItems may receive fewer items than were asked for, one, or none, and handles
// each of these cases.
void TPropertiesSeveralItems::ExecuteIDs(const QList<qint32>& ids) {
    if (ids.isEmpty())
        return;
    // A busy window keeps what it shows and only comes to the front.
    if (FHost.HostBusy()) {
        FHost.HostForm().activateWindow();
        return;
    }
    TDBForm& form = FHost.HostForm();
    TMediaItemCollection items;
    try {
        const std::shared_ptr<IDBContext> context = FHost.HostContext();
        if (!context)
            throw Exception(QStringLiteral("No collection is open"));
        TCollectionQuery query = context->NewQuery(cmRead);
        for (const QString& sql : SeveralItemsQueries(ids)) {
            SetSQL(*query, sql);
            OpenDataSet(*query);
            for (query->First(); !query->Eof(); query->Next()) {
                std::unique_ptr<TMediaItem> item = TMediaItem::CreateFromDataSet(*query);
                item->Selected = true;
                items.Add(std::move(item));
            }
        }
    } catch (const std::exception& e) {
        // The records were gathered in a local collection, so a failure halfway leaves the
        // window's items and controls as they were.
        ShowMessageBoxDB(&form, form.L(QStringLiteral("Unable to load info: ")) + ExceptionMessage(e),
                         form.L(QStringLiteral("Error")), TD_ICON_ERROR, TD_BUTTON_OK);
        return;
    }
    // The null picture makes ExecuteItems draw the general picture for many files.
    ExecuteItems(items, QImage());
}

QImage TPropertiesSeveralItems::ManyFilesPicture() {
    const TColor window = ColorToRGB(Theme().GetWindowColor());
    // Takes four fifths of a colour part, so 255 becomes 204 and the frame stays visible on the
    // window colour.
    const auto darker = [](int part) { return int(std::nearbyint(part * 0.8)); };
    QImage picture(ManyFilesSide, ManyFilesSide, QImage::Format_BGR888);
    picture.fill(QColor(GetRValue(window), GetGValue(window), GetBValue(window)));
    QPainter painter(&picture);
    painter.setPen(QColor(darker(GetRValue(window)), darker(GetGValue(window)), darker(GetBValue(window))));
    // A one pixel pen draws a rectangle one pixel wider and higher than its size, so 99 puts the
    // right and bottom edges on pixel 99, the last of the picture.
    painter.drawRect(0, 0, ManyFilesSide - 1, ManyFilesSide - 1);
    const QImage icon = Icons().GetIconByIndex(DB_IC_MANYFILES);
    // Centres the icon whatever its size: one 32 pixels wide would start at 50 - 16 = 34.
    painter.drawImage(ManyFilesSide / 2 - icon.width() / 2, ManyFilesSide / 2 - icon.height() / 2, icon);
    return picture;
}

// Shows the given items as the window's new content. The host's items are replaced first, and
// every shared value after that is computed from them and not from the argument.
void TPropertiesSeveralItems::ExecuteItems(const TMediaItemCollection& given, const QImage& picture) {
    TDBForm& form = FHost.HostForm();
    if (given.Count() == 0) {
        ShowMessageBoxDB(&form, form.L(QStringLiteral("Unable to load info: item not found!")),
                         form.L(QStringLiteral("Error")), TD_ICON_ERROR, TD_BUTTON_OK);
        return;
    }
    if (given.Count() == 1) {
        FHost.ExecuteSingle(given.Items(0));
        return;
    }
    // Kept as given, also when null, so that a later refresh shows the same picture or draws the
    // general one anew.
    FPicture = picture;
    // Notices still waiting belong to the previous content. A call already queued for them finds
    // its list empty and returns.
    FChanges.clear();
    FDeleted.clear();
    TMediaItemCollection& items = FHost.HostItems();
    {
        // The missing details are filled into a copy, so the caller's collection stays unchanged.
        // If the filling fails, this is logged and the items are still shown.
        TMediaItemCollection completed;
        completed.Assign(given);
        if (const std::shared_ptr<IDBContext> context = FHost.HostContext()) {
            try {
                context->MediaRepository()->FillItemsFromFolders(completed);
            } catch (const std::exception& e) {
                EventLogException(e);
            }
        }
        items.Assign(completed);
    }
    // Items without a record have no stored choice and count as included. This must come before
    // IncludeDiffers is asked below.
    for (int i = 0; i < items.Count(); ++i)
        if (items.Items(i).ID == 0)
            items.Items(i).Include = true;

    FHost.BeginSeveralLoad();
    // Turns tracking on when the function is left, by an exception too. On the normal way this
    // runs after EndSeveralLoad, so filling the controls is finished by then.
    struct TTrackingOn {
        IPropertiesSeveralItemsHost& Host;
        ~TTrackingOn() { Host.SetTracking(true); }
    } trackingOn{FHost};

    // The third state means that the items disagree, and it lets the user click back to it after
    // choosing one value for all.
    C.CbInclude->setTristate(true);
    C.PcMain->setCurrentIndex(0);
    C.ImgReloadInfo->hide();
    C.DateEdit->setEnabled(true);
    C.TimeEdit->setEnabled(true);
    FHost.SetSeveralPicture(picture.isNull() ? ManyFilesPicture() : picture);

    const TMediaItem& first = items.Items(0);
    form.setWindowTitle(form.L(QStringLiteral("Properties")) + QStringLiteral(" - ") +
                        QFileInfo(first.FileName).fileName() + form.L(QStringLiteral("...")));
    C.SizeLabel->setText(SizeInText(items.TotalFileSize()));
    if (items.IncludeDiffers())
        C.CbInclude->setCheckState(Qt::PartiallyChecked);
    else
        C.CbInclude->setCheckState(first.Include ? Qt::Checked : Qt::Unchecked);
    C.WidthMemo->setText(items.WidthsDiffer()
                             ? form.L(QStringLiteral("Different width"))
                             : form.L(QStringLiteral("All - %spx."))
                                   .replace(QStringLiteral("%s"), QString::number(first.Width)));
    C.HeightMemo->setText(items.HeightsDiffer()
                              ? form.L(QStringLiteral("Different height"))
                              : form.L(QStringLiteral("All - %spx."))
                                    .replace(QStringLiteral("%s"), QString::number(first.Height)));
    C.LabelName->setText(form.L(QStringLiteral("Different files")));
    C.LabelPath->setText(
        items.FoldersDiffer()
            ? form.L(QStringLiteral("Different directories"))
            : form.L(QStringLiteral("All in %s"))
                  .replace(QStringLiteral("%s"), LongFileName(QFileInfo(first.FileName).absolutePath())));
    // The rating starts layered even when all items share it. A press on the control removes the
    // layer, which marks the rating as set by the user.
    C.RatingEdit->SetRating(SharedRating(items));
    C.RatingEdit->SetIslayered(true);
    C.RatingEdit->SetLayered(100);
    C.TimeEdit->setTime(TimeOfDateTime(items.MostFrequentTime()));
    C.DateEdit->setDate(DateOfDateTime(items.MostFrequentDate()));
    // Ticked only if all agree. With dates A, A and B the editor offers the most frequent one, A,
    // but the box stays clear.
    C.DateCheck->setChecked(items.MostFrequentIsDate() && !items.DatesDiffer());
    C.TimeCheck->setChecked(items.MostFrequentIsTime() && !items.TimesDiffer());
    C.KeyWordsMemo->setPlainText(items.SharedKeyWords());
    C.IDLabel->setText(form.L(QStringLiteral("%d files are selected"))
                           .replace(QStringLiteral("%d"), QString::number(items.Count())));
    // Read-only marks that the memo holds the placeholder and not a comment. The popup menu, the
    // double click and the event filter all test this flag, so text, cursor and flag must change
    // together.
    if (items.CommentsDiffer()) {
        C.CommentMemo->setReadOnly(true);
        C.CommentMemo->setContextMenuPolicy(Qt::CustomContextMenu);
        C.CommentMemo->viewport()->setCursor(Qt::PointingHandCursor);
        C.CommentMemo->setPlainText(form.L(QStringLiteral("Different comments")));
    } else {
        // A common comment can be edited at once. Without the custom policy the memo no longer
        // asks for PmComment, whose way back to the placeholder has no use here.
        C.CommentMemo->setReadOnly(false);
        C.CommentMemo->setContextMenuPolicy(Qt::NoContextMenu);
        C.CommentMemo->viewport()->setCursor(Qt::IBeamCursor);
        C.CommentMemo->setPlainText(items.SharedComment());
    }
    FHost.SetSharedValues(TGroups::CreateFromString(items.SharedGroups()).ToString(), items.SharedLinks());
    C.DBItem1->setVisible(true);
    items.ListItemEditable = false;
    C.BtnFind->hide();
    C.ImageLoadingFile->SetActive(false);
    C.ImageLoadingFile->hide();
    C.LbViewCount->setText(form.LF(QStringLiteral("Total views: {0}"), {items.TotalViewCount()}));
    C.LbColors->setText(form.L(QStringLiteral("Colors are unavailable")));
    FHost.EndSeveralLoad();
}

// Takes a change notice from the collection. Items without a record are matched by file name, the
// others by ID, and the first item with that ID settles what happens.
void TPropertiesSeveralItems::ChangedDBDataByID(QObject* sender, int id, const TChangedFields& params,
                                                const TEventValues& value) {
    TMediaItemCollection& items = FHost.HostItems();
    const bool withoutID = items.HasItemsWithoutID();
    if (withoutID && params.Contains(cfAdded)) {
        // Paths compare exactly: Linux names differ by case.
        for (int i = 0; i < items.Count(); ++i)
            if (items.Items(i).ID == 0 && items.Items(i).FileName == value.FileName)
                items.Items(i).ID = id;
        return;
    }
    // From here on the item has an ID other than 0, so a later notice for the same file name no
    // longer matches it in these loops.
    if (withoutID && params.Contains(cfAddResult)) {
        for (int i = 0; i < items.Count(); ++i)
            if (items.Items(i).ID == 0 && items.Items(i).FileName == value.FileName)
                items.Items(i).ID = -1;
        return;
    }
    // Zero is the ID of items without a record, so going on would match the first of them by
    // mistake.
    if (id == 0)
        return;
    // The fields whose change alters what the window shows. A change of other fields only brings
    // up the reload picture.
    static const TChangedFields Shown{cfRating, cfComment, cfKeyWords, cfDate,    cfTime,
                                      cfIsDate, cfIsTime,  cfGroups,   cfInclude, cfLinks};
    for (int i = 0; i < items.Count(); ++i) {
        if (items.Items(i).ID != id)
            continue;
        // The window's own save shows its items anew when it ends.
        if (sender == &FHost.HostForm())
            return;
        if (params.Contains(cfDeleted)) {
            // Told once the burst of a deletion has reached every window.
            if (FDeleted.isEmpty())
                QMetaObject::invokeMethod(this, &TPropertiesSeveralItems::TellDeletedItems,
                                          Qt::QueuedConnection);
            // Added after the test for an empty list, so just the first deletion of a burst queues
            // the call. An ID told twice is kept once.
            if (!FDeleted.contains(id))
                FDeleted.append(id);
            return;
        }
        // Without edits of the user's the window follows the change: a later save then starts from
        // what is stored, instead of putting the loaded values back over what was given elsewhere.
        if (!FHost.HostUnsavedChanges() && !params.Contains(cfDeleted) && params.ContainsAny(Shown)) {
            // A save of many items announces each one: shown once after the burst.
            if (FChanges.isEmpty())
                QMetaObject::invokeMethod(this, &TPropertiesSeveralItems::ShowChangedItems,
                                          Qt::QueuedConnection);
            // Order matters: ShowChangedItems replays the list from the front, so the latest value
            // of a field wins.
            FChanges.append({id, params, value});
            return;
        }
        // Reached when the user has unsaved edits or the changed field is not shown: the content
        // stays and the reload picture offers the update.
        C.ImgReloadInfo->show();
        C.ImgReloadInfo->raise();
        return;
    }
}

void TPropertiesSeveralItems::TellDeletedItems() {
    // Emptied before the message box opens, since its event loop may deliver further deletions.
    // Those start a new list and queue their own call.
    const QList<qint32> deleted = std::exchange(FDeleted, {});
    if (deleted.isEmpty() || !FHost.HostSeveral())
        return;
    TDBForm& form = FHost.HostForm();
    TMediaItemCollection kept;
    QStringList lines;
    const TMediaItemCollection& items = FHost.HostItems();
    for (int i = 0; i < items.Count(); ++i) {
        const TMediaItem& item = items.Items(i);
        if (!deleted.contains(item.ID)) {
            kept.Add(item.Copy());
            continue;
        }
        // The file on disk decides the wording: if it is still there, only its record has gone.
        lines << (FileExistsSafe(item.FileName)
                      ? FormatStrings(form.L(QStringLiteral("\"%s\" was removed from the collection.")),
                                      {item.FileName})
                      : FormatStrings(form.L(QStringLiteral("The file \"%s\" was deleted.")),
                                      {item.FileName}));
    }
    // The items may have been replaced since the notice, and then none of the deleted ones is
    // shown any more.
    if (lines.isEmpty())
        return;
    // Edits stay for the pictures still shown; without any the window shows only those.
    const bool unsaved = FHost.HostBusy() || FHost.HostUnsavedChanges();
    if (unsaved) {
        C.ImgReloadInfo->show();
        C.ImgReloadInfo->raise();
    }
    // The message box runs an event loop in which the window, and this object with it, can be
    // destroyed. No member may be touched afterwards before this pointer is tested.
    const QPointer<TPropertiesSeveralItems> alive(this);
    ShowMessageBoxDB(&form, lines.join(u'\n'), form.L(QStringLiteral("Warning")), TD_ICON_WARNING,
                     TD_BUTTON_OK);
    // The state is asked again because it may have changed while the box was open. If no item is
    // left, the window keeps its last content.
    if (!alive || unsaved || kept.Count() == 0 || !FHost.HostSeveral() || FHost.HostBusy() ||
        FHost.HostUnsavedChanges())
        return;
    const int page = C.PcMain->currentIndex();
    // A single remaining item goes on to the host's single view, which is why the page is restored
    // only if the window still shows several.
    ExecuteItems(kept, kept.Count() > 1 ? FPicture : QImage());
    if (FHost.HostSeveral())
        C.PcMain->setCurrentIndex(page);
}

void TPropertiesSeveralItems::ShowChangedItems() {
    const QList<TChange> changes = std::exchange(FChanges, {});
    if (changes.isEmpty() || !FHost.HostSeveral())
        return;
    // Edits or a save may have begun between queueing and this call. The collected changes are
    // then dropped in favour of the reload picture, so the user's input is not overwritten.
    if (FHost.HostBusy() || FHost.HostUnsavedChanges()) {
        C.ImgReloadInfo->show();
        C.ImgReloadInfo->raise();
        return;
    }
    TMediaItemCollection items;
    // The changes go into a copy, which ExecuteItems then takes as new content, so all shared
    // values and "differs" markers are computed afresh.
    items.Assign(FHost.HostItems());
    for (const TChange& change : changes)
        for (int i = 0; i < items.Count(); ++i)
            if (items.Items(i).ID == change.ID)
                items.Items(i).TakeEventValues(change.Params, change.Value);
    // The page the user looks at stays.
    const int page = C.PcMain->currentIndex();
    ExecuteItems(items, FPicture);
    C.PcMain->setCurrentIndex(page);
}

// With the placeholder shown, setting a comment is the only offer; with a real text, the editing
// commands and the way back to the placeholder are.
void TPropertiesSeveralItems::PmCommentPopup() {
    const bool readOnly = C.CommentMemo->isReadOnly();
    SetComent1->setVisible(readOnly);
    for (QAction* action : {Comentnotsets1, SelectAll1, Cut1, Copy2, Paste1, Undo1})
        action->setVisible(!readOnly);
}

void TPropertiesSeveralItems::CommentMemoDblClick() {
    if (!C.CommentMemo->isReadOnly())
        return;
    // The context menu policy is left alone, so the memo still opens PmComment and the user can
    // return to the placeholder.
    C.CommentMemo->setReadOnly(false);
    C.CommentMemo->viewport()->setCursor(Qt::IBeamCursor);
    // Setting the text also clears the undo history, so Undo cannot bring the placeholder back as
    // if it were a comment.
    C.CommentMemo->setPlainText(QString());
    FHost.TrackChanges();
}

// The reverse of CommentMemoDblClick: whatever was typed is discarded for the placeholder.
void TPropertiesSeveralItems::Comentnotsets1Click() {
    C.CommentMemo->setReadOnly(true);
    C.CommentMemo->viewport()->setCursor(Qt::PointingHandCursor);
    C.CommentMemo->setPlainText(FHost.HostForm().L(QStringLiteral("Different comments")));
    FHost.TrackChanges();
}

void TPropertiesSeveralItems::PasteClick() {
    // Clears the placeholder first if it is shown, so that the pasted text does not land inside
    // it. In an editable memo this does nothing, and the paste replaces the selection or goes in
    // at the cursor.
    CommentMemoDblClick();
    C.CommentMemo->insertPlainText(QApplication::clipboard()->text());
}

void TPropertiesSeveralItems::PmRatingNotAvaliablePopup() {
    // Taking the rating back makes sense only after it was set, that is when the layer is gone,
    // and only with several items in a window that is not busy.
    Ratingnotsets1->setVisible(FHost.HostSeveral() && !C.RatingEdit->Islayered() && !FHost.HostBusy());
}

void TPropertiesSeveralItems::Ratingnotsets1Click() {
    C.RatingEdit->SetIslayered(true);
    C.RatingEdit->SetLayered(100);
    FHost.TrackChanges();
}

void TPropertiesSeveralItems::RatingEditMouseDown() {
    if (!C.RatingEdit->Islayered())
        return;
    C.RatingEdit->SetIslayered(false);
    FHost.TrackChanges();
}

bool TPropertiesSeveralItems::eventFilter(QObject* watched, QEvent* event) {
    // Only pointers are compared before the event type says the control is alive and in use.
    if (event->type() == QEvent::MouseButtonPress && watched == C.RatingEdit) {
        // The press is not consumed, so the rating control still gets it after the layer has been
        // removed.
        RatingEditMouseDown();
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == FCommentViewport &&
               C.CommentMemo->isReadOnly()) {
        CommentMemoDblClick();
        // Consumed, so the memo does not also treat the double click as selecting a word in the
        // text just cleared.
        return true;
    }
    return QObject::eventFilter(watched, event);
}
