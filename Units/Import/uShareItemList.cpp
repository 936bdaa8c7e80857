/*
 * Keeps the files to be shared and draws one card for each, tied together by index: entry i of
 * FItems, FPreviewDone and FCards stands for the same file. Add fills only the first two, so
 * Rebuild has to run afterwards to make the cards, and again after ItemsChanged, because a removal
 * leaves the cards and the indices in their handlers out of step. The upload and preview calls
 * then find their card by that index and change its result or picture. Whatever alters the result
 * link ends in Layout, as the link's place depends on its size.
 */
#include "uShareItemList.h"

#include "Zarvik.Controls.LoadingSign.h"
#include "Zarvik.Controls.WebLink.h"
#include "uBox.h"
#include "uDBPopupMenu.h"
#include "uDesktopApplications.h"
#include "uFormInterfaces.h"
#include "uMediaAssociations.h"
#include "uMediaItem.h"
#include "uShareRules.h"
#include "uShellContextMenu.h"
#include "uThreadForm.h"
#include "uWindowInterfaces.h"

#include <QAction>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>

namespace {

QString ShortDate(const QDate& date) {
    return QLocale().toString(date, QLocale::ShortFormat);
}

// A date that is invalid or before 2000 counts as unset and becomes today: 31 December 1999 is
// replaced, 1 January 2000 is kept.
QDate DateOf(TDateTime value) {
    const QDate date = QDateTimeFromDateTime(value).date();
    return date.isValid() && date.year() >= 2000 ? date : QDate::currentDate();
}

} // namespace

TShareItemList::TShareItemList(TThreadForm& window, QScrollArea& box)
    : QObject(&window), FWindow(window), FBox(box), FContent(box.widget()) {}

// Defined here, where TMediaItem is complete: the header only declares it, and destroying the
// owned items needs the full type.
TShareItemList::~TShareItemList() = default;

// At least 40, so that a card, 5 narrower, keeps a positive width. The bar's width is taken off
// whether or not it shows, so the cards keep their width when it appears.
int TShareItemList::BoxWidth() const {
    // The viewport follows only on layout: the vertical bar is taken off the box's own width.
    return std::max(40, FBox.width() - 2 * FBox.frameWidth() - FBox.verticalScrollBar()->sizeHint().width());
}

void TShareItemList::Add(std::unique_ptr<TMediaItem> item) {
    FItems.push_back(std::move(item));
    FPreviewDone.push_back(false);
}

QDate TShareItemList::ItemsDate() const {
    return FItems.empty() ? QDate::currentDate() : DateOf(FItems.front()->Date);
}

void TShareItemList::Rebuild() {
    // Deleting the box also deletes the widgets inside it and drops their connections, so nothing
    // else on the card needs freeing.
    for (TItemCard& card : FCards)
        delete card.Box;
    FCards.clear();
    for (const auto& owned : FItems) {
        const TMediaItem& item = *owned;
        TItemCard card;
        card.Box = new TBox(FContent);
        card.Picture = new QLabel(card.Box);
        card.Picture->setGeometry(3, 3, 32, 32);
        card.Picture->installEventFilter(this);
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
        // Read before the append, so it is the position this card is about to get. The handlers
        // below keep it by value, and it holds until an item is removed.
        const int index = FCards.size();
        for (Zarvik::TWebLink* link : {card.Name, card.Date})
            connect(link, &Zarvik::TWebLink::OnClick, this, [this, index] { OpenItem(index); });
        // Does nothing unless the upload failed: Error is empty before the end and after a
        // success.
        connect(card.Result, &Zarvik::TWebLink::OnClick, this, [this, index] {
            if (index < FCards.size() && !FCards[index].Error.isEmpty())
                emit ShowError(FCards[index].Error);
        });
        card.Box->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(card.Box, &QWidget::customContextMenuRequested, this,
                [this, index, box = card.Box](const QPoint& at) {
                    ShowContextMenu(index, box->mapToGlobal(at));
                });
        card.Box->show();
        FCards.append(card);
    }
    // The new cards have no pictures, so NextPreview must hand out every item again.
    std::fill(FPreviewDone.begin(), FPreviewDone.end(), false);
    Layout();
}

bool TShareItemList::eventFilter(QObject* watched, QEvent* event) {
    // A click on the preview opens the item as its links do.
    if (event->type() == QEvent::MouseButtonRelease)
        for (int i = 0; i < FCards.size(); ++i)
            if (FCards[i].Picture == watched) {
                OpenItem(i);
                return true;
            }
    return QObject::eventFilter(watched, event);
}

void TShareItemList::ShowContextMenu(int index, const QPoint& point) {
    if (FUploading || index >= int(FItems.size()))
        return;
    const QString file = FItems[index]->FileName;
    if (!IsGraphicFile(file)) {
        ShowShellContextMenu({file}, point, &FWindow);
        return;
    }
    // The collection item menu with one entry of ours.
    auto* remove = new QAction(FWindow.L(QStringLiteral("Delete item from list")), this);
    connect(remove, &QAction::triggered, this, [this, index] {
        // Queued, so that the removal runs from the event loop after this handler has returned. It
        // makes the window rebuild the cards, which would otherwise delete the box whose menu
        // signal may still be running.
        QMetaObject::invokeMethod(
            this, [this, index] { DeleteItem(index); }, Qt::QueuedConnection);
    });
    TMediaItemCollection one;
    one.Add(FItems[index]->Copy());
    DBPopupMenu().ExecutePlus(&FWindow, point.x(), point.y(), {remove}, one);
}

void TShareItemList::Layout() {
    const int width = BoxWidth();
    FContent->setFixedWidth(width);
    for (int i = 0; i < FCards.size(); ++i) {
        TItemCard& card = FCards[i];
        const QRect rect = ItemCardRect(i, width);
        card.Box->setGeometry(rect);
        // Placed from the lower right corner by the link's own size, so a longer text, such as
        // "10%" after "9%", needs a new Layout. The sign is 16 wide and starts 18 to the left,
        // which leaves a gap of 2.
        card.Result->move(rect.width() - card.Result->width() - 5, rect.height() - card.Result->height() - 3);
        card.SmallSign->setGeometry(card.Result->x() - 18, card.Result->y(), 16, 16);
    }
    // The top of the card that would come next gives the height with a margin: two cards end at
    // 88, and the third would start at 3 + 2 x 44 = 91.
    FContent->setFixedHeight(ItemCardRect(FCards.size(), width).top());
}

std::unique_ptr<TMediaItem> TShareItemList::NextPreview(int& index) {
    for (size_t i = 0; i < FPreviewDone.size(); ++i)
        if (!FPreviewDone[i]) {
            // Marked when handed out, not when the picture arrives, so that the next thread to ask
            // gets another item. An item whose preview fails is not offered again until Rebuild.
            FPreviewDone[i] = true;
            index = int(i);
            return FItems[i]->Copy();
        }
    return nullptr;
}

std::unique_ptr<TMediaItem> TShareItemList::ItemCopy(int index) const {
    if (index < 0 || index >= int(FItems.size()))
        return nullptr;
    return FItems[index]->Copy();
}

void TShareItemList::DeleteItem(int index) {
    // An upload walks the list by index, so a removal would shift the items under it: with item 1
    // gone, item 2 becomes 1 and could be passed over. The check is repeated here because an
    // upload may have started since the menu opened.
    if (FUploading || index < 0 || index >= int(FItems.size()))
        return;
    FItems.erase(FItems.begin() + index);
    FPreviewDone.erase(FPreviewDone.begin() + index);
    emit ItemsChanged();
}

void TShareItemList::OpenItem(int index) {
    if (index < 0 || index >= int(FItems.size()))
        return;
    const QString file = FItems[index]->FileName;
    if (!IsGraphicFile(file)) {
        OpenWithDefaultApplication({file});
        return;
    }
    if (!FormInterfaces().IsRegistered<IViewerForm>())
        return;
    // The viewer gets copies of all items, those that are not pictures included, as leaving some
    // out would make index point at the wrong one.
    TMediaItemCollection items;
    for (const auto& item : FItems)
        items.Add(item->Copy());
    items.SetCurrentIndex(index);
    if (const auto viewer = FormInterfaces().GetSingleForm<IViewerForm>(true))
        viewer->ShowImages(&FWindow, items);
}

void TShareItemList::StartItem(int index) {
    if (index < 0 || index >= FCards.size())
        return;
    TItemCard& card = FCards[index];
    card.Result->SetText(QStringLiteral("0%"));
    card.Result->RefreshBuffer(true);
    card.Result->show();
    card.SmallSign->show();
    card.SmallSign->SetActive(true);
    Layout();
}

void TShareItemList::ItemProgress(int index, qint64 done, qint64 total) {
    // A total of 0 keeps the last percentage. WholePercentText would give an empty text, and
    // Result would then report a running upload as "ok".
    if (index < 0 || index >= FCards.size() || total == 0)
        return;
    FCards[index].Result->SetText(WholePercentText(done, total));
    FCards[index].Result->RefreshBuffer(true);
    Layout();
}

void TShareItemList::EndItem(int index, const QString& error) {
    if (index < 0 || index >= FCards.size())
        return;
    TItemCard& card = FCards[index];
    // Kept for the click handler and for Result, as the link itself shows just an icon and, on
    // failure, the word "Error".
    card.Error = error;
    card.SmallSign->hide();
    card.SmallSign->SetActive(false);
    card.Result->LoadFromResource(error.isEmpty() ? QStringLiteral("SERIES_OK")
                                                  : QStringLiteral("SERIES_CANCEL"));
    card.Result->SetText(error.isEmpty() ? QString() : FWindow.L(QStringLiteral("Error")));
    card.Result->RefreshBuffer(true);
    card.Result->show();
    Layout();
}

void TShareItemList::SetPicture(int index, const QImage& picture) {
    if (index < 0 || index >= FCards.size())
        return;
    FCards[index].Sign->hide();
    FCards[index].Sign->SetActive(false);
    FCards[index].Picture->setPixmap(QPixmap::fromImage(picture));
}

QString TShareItemList::Result(int index) const {
    if (index < 0 || index >= FCards.size())
        return QString();
    const TItemCard& card = FCards[index];
    // Asked relative to the box, so the answer does not depend on the window being on screen.
    if (!card.Result->isVisibleTo(card.Box))
        return QString();
    // The percent sign marks a running upload; EndItem replaces the text, and from then on Error
    // decides.
    if (card.Result->Text().endsWith(u'%'))
        return card.Result->Text();
    return card.Error.isEmpty() ? QStringLiteral("ok") : QStringLiteral("failed");
}

bool TShareItemList::HasPicture(int index) const {
    return index >= 0 && index < FCards.size() && !FCards[index].Picture->pixmap().isNull();
}

TBox* TShareItemList::Card(int index) const {
    return index >= 0 && index < FCards.size() ? FCards[index].Box : nullptr;
}
