/*
 * Lists the effects with a thumbnail each, runs the chosen one and holds its result as the
 * editor's preview until Apply records it or the panel closes. SetPreviewSource has to come before
 * FillEffects, which draws the thumbnails from it. Double click, Enter, Apply and replay meet in
 * RunSelectedEffect: it either starts a worker, whose result arrives later in OnEffectDone, or
 * opens a dialog that has ended when it returns. A new token for each run shuts out the results of
 * older workers. A replay needs the list filled with just the recorded effect and ends in Finish.
 */
#include "EffectsToolUnit.h"

#include "EffectsToolThreadUnit.h"
#include "ExEffectFormUnit.h"
#include "ImageHistoryUnit.h"
#include "UnitBitmapImageList.h"
#include "uBitmapUtils.h"
#include "uDBListView.h"
#include "uEditorTools.h"
#include "uListViewDrawing.h"
#include "uLogger.h"
#include "uPixelFormat.h"
#include "uSettings.h"
#include "uTranslate.h"
#include "uVistaFuncs.h"

#include "Zarvik.Controls.WebLink.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QScrollBar>
#include <QStandardItemModel>

#include <atomic>
#include <utility>

namespace {

constexpr int ThumbnailSize = 130;
// The effect's number over both lists, the simple ones first: with 10 simple effects, number 12 is
// FExEffects[2].
constexpr int NumberRole = Qt::UserRole + 1;
// One counter for all panels: counted per panel, the numbers would start again and could match a
// worker left from an earlier panel.
std::atomic<int> LastRequestToken{0};

// The pairs inside a recorded "[" … "]".
QString Unframed(const QString& properties) {
    // "[a=1;]" gives "a=1;"; text without both brackets comes back unchanged.
    if (properties.startsWith(QLatin1Char('[')) && properties.endsWith(QLatin1Char(']')))
        return properties.mid(1, properties.size() - 2);
    return properties;
}

QImage Shadowed(QImage& picture) {
    QImage thumbnail;
    DrawShadowToImage(thumbnail, picture);
    return thumbnail;
}

} // namespace

TEffectsToolPanelClass::TEffectsToolPanelClass(QWidget* owner)
    : TToolsPanelClass(owner), FImages(std::make_unique<TBitmapImageList>()) {
    FList = new TDBListView(this);
    FList->setObjectName(QStringLiteral("EffectsList"));
    FModel = new QStandardItemModel(FList);
    FList->setModel(FModel);
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The cells take the list's width, one column: sideways there is nothing to scroll to.
    FList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (IsCustomStyleActive())
        FList->setFrameShape(QFrame::NoFrame);
    if (AppSettings().ReadBool(QStringLiteral("Options"), QStringLiteral("SmoothScrolling"), true))
        FList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    FList->setGeometry(5, 5, 180, std::max(10, height() - 75));
    SetListViewThumbnailSize(*FList, ThumbnailSize);
    // A wheel notch moves the list on by one effect: its lines would skip a cell each.
    FList->verticalScrollBar()->setSingleStep(
        std::max(1, FList->gridSize().height() / std::max(1, QApplication::wheelScrollLines())));
    SetListViewSelectionOptions(*FList, false, Qt::LeftButton);
    FList->setSelectionMode(QAbstractItemView::SingleSelection);
    FList->SetItemPaint([this](QPainter& painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) { PaintItemThumbnail(painter, option, index); });
    connect(FList, &QAbstractItemView::doubleClicked, this, [this] { RunSelectedEffect(); });
    FList->installEventFilter(this);

    FApply = CreateApplyLink(this);
    // The held result is the editor's preview: the editor drops it with the preview.
    FClose = CreateCloseLink(this, true);
    Layout();
}

TEffectsToolPanelClass::~TEffectsToolPanelClass() {
    FreeResult();
}

void TEffectsToolPanelClass::resizeEvent(QResizeEvent* event) {
    TToolsPanelClass::resizeEvent(event);
    Layout();
}

void TEffectsToolPanelClass::Layout() {
    // The list fills the panel but for the two links below it.
    FList->setGeometry(5, 5, 180, std::max(10, height() - 75));
    FApply->RefreshBuffer(true);
    FClose->RefreshBuffer(true);
    // FApply has to be placed before FClose, which takes its position from it. bottom() is the
    // last row inside, hence the + 1: in a panel 400 high the list covers rows 5 to 329 and FApply
    // starts at 338.
    FApply->move(10, FList->geometry().bottom() + 1 + 8);
    FClose->move(10, FApply->geometry().bottom() + 1 + 5);
}

// Enter on the list does what a double click does; returning true keeps the key from the list
// itself.
bool TEffectsToolPanelClass::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            RunSelectedEffect();
            return true;
        }
    }
    return TToolsPanelClass::eventFilter(watched, event);
}

void TEffectsToolPanelClass::SetPreviewSource(const QImage& preview) {
    // The copy keeps the change of format away from the caller's picture; 24 bits match the work
    // picture handed to the routines.
    FPreviewSource = preview.copy();
    SetPixelFormat(FPreviewSource, TPixelFormat::pf24bit);
}

void TEffectsToolPanelClass::AddItem(int number, const QImage& thumbnail, const QString& caption) {
    const int index = FImages->AddBitmap(thumbnail, true);
    auto* item = new QStandardItem(caption);
    // The effect's number and the thumbnail's index are stored apart, because in a filtered list
    // the row says nothing about the number.
    item->setData(number, NumberRole);
    item->setData(index, LVImageIndexRole);
    item->setEditable(false);
    FModel->appendRow(item);
}

void TEffectsToolPanelClass::FillEffects(const QString& filter) {
    FManager = std::make_unique<TEffectsManager>();
    FManager->RegisterEffects();
    FBaseEffects = FManager->GetBaseEffects();
    FExEffects = FManager->GetExEffects();
    QString filterID;
    if (!filter.isEmpty()) {
        // The filter has the form GetProperties writes: 38 characters of effect ID, then the
        // framed pairs. An ID that no effect has leaves the list empty, which RunSelectedEffect
        // reports in a replay.
        filterID = filter.left(38);
        FFillProperties = filter.mid(38);
    } else {
        FFillProperties.clear();
    }
    FCurrentProperties = Unframed(FFillProperties);
    // One picture serves the routines in turn; Shadowed draws each thumbnail into a new one, so a
    // later effect does not change those already listed.
    QImage work = NewBitmap(TPixelFormat::pf24bit, FPreviewSource.width(), FPreviewSource.height());
    for (int i = 0; i < static_cast<int>(FBaseEffects.size()); ++i) {
        const TBaseEffectProcW& effect = FBaseEffects[i];
        if (!filterID.isEmpty() && effect.ID != filterID)
            continue;
        try {
            // The callback is empty here, so a routine has to cope without one.
            effect.Proc(FPreviewSource, work, {});
        } catch (const std::exception& e) {
            EventLogException(e);
            // Whatever a failed routine left behind is replaced by the plain picture, and the
            // effect stays in the list.
            work = FPreviewSource.copy();
        }
        AddItem(i, Shadowed(work), effect.Name);
    }
    for (int i = 0; i < static_cast<int>(FExEffects.size()); ++i) {
        const std::unique_ptr<TExEffect> instance = FExEffects[i]();
        if (!filterID.isEmpty() && instance->GetID() != filterID)
            continue;
        try {
            instance->GetPreview(FPreviewSource, work);
        } catch (const std::exception& e) {
            // A thumbnail too small for its routine (Sharpen's 3 x 3) shows the picture as it is.
            EventLogException(e);
            work = FPreviewSource.copy();
        }
        AddItem(static_cast<int>(FBaseEffects.size()) + i, Shadowed(work), instance->GetName());
    }
}

void TEffectsToolPanelClass::PaintItemThumbnail(QPainter& painter, const QStyleOptionViewItem& option,
                                                const QModelIndex& index) {
    const QRect cell = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    if (selected)
        painter.fillRect(cell, option.palette.color(QPalette::Highlight));
    const int textHeight = option.fontMetrics.height();
    // Two lines of text are kept free below the picture. A cell 200 high with text 15 high and a
    // border of 4 leaves 162 for it.
    const QRect rect(cell.left(), cell.top() + FList->ItemBorder, cell.width(),
                     cell.height() - 2 * textHeight - 2 * FList->ItemBorder);
    TBitmapImageListImage* entry = FImages->GetBitmapByIndex(index.data(LVImageIndexRole).toInt());
    const QImage thumbnail = entry ? entry->GetBitmap() : QImage();
    if (!thumbnail.isNull()) {
        int w = thumbnail.width(), h = thumbnail.height();
        // The thumbnail may be up to 4 pixels higher than its area; it is set on the area's bottom
        // edge, so the excess goes upwards and not into the caption.
        ProportionalSize(rect.width(), rect.height() + 4, w, h);
        const QRect target(rect.left() + rect.width() / 2 - w / 2, rect.bottom() + 1 - h, w, h);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, thumbnail.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    painter.setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter.drawText(QRect(cell.left(), rect.bottom() + 1 + FList->ItemBorder, cell.width(), 2 * textHeight),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     index.data(Qt::DisplayRole).toString());
}

void TEffectsToolPanelClass::FreeResult() {
    // Values: the editor keeps its own reference of a shown preview.
    FResult = QImage();
}

void TEffectsToolPanelClass::RunSelectedEffect() {
    // The held result is the editor's preview: the editor lets it go until a new one arrives.
    if (HasResult())
        CancelTempImage(true);
    FreeResult();
    if (FReplay) {
        // The list was filtered by the recorded ID, so any count but one means the effect cannot
        // be told, and the replay ends without a change.
        if (FModel->rowCount() != 1) {
            SetReplayFailure(L(QStringLiteral("this program has no such effect")));
            Finish();
            return;
        }
        FList->setCurrentIndex(FModel->index(0, 0));
    }
    const QModelIndexList selected = FList->selectionModel()->selectedIndexes();
    const QModelIndex current = FReplay              ? FModel->index(0, 0)
                                : selected.isEmpty() ? QModelIndex()
                                                     : selected.first();
    TImageEditorForm* editor = Editor();
    if (!current.isValid() || !editor) {
        // The caller of a replay waits for its callback, so Finish runs even though nothing was
        // started.
        if (FReplay)
            Finish();
        return;
    }
    // Drawn ahead of both branches: when a dialog opens, a worker still busy with the previous
    // choice is outdated too. Its result is refused, and its next progress call tells it to stop.
    FRequestToken = ++LastRequestToken;
    const int number = current.data(NumberRole).toInt();
    const int simpleCount = static_cast<int>(FBaseEffects.size());
    const auto status = [&](const QString& name) {
        editor->SetStatusText(
            L(QStringLiteral("Filter \"%s\" is working")).replace(QStringLiteral("%s"), name));
    };
    if (number > simpleCount - 1) {
        TExEffectsClass effectClass = FExEffects[number - simpleCount];
        {
            // This instance only supplies the ID and the name and is gone before the dialog opens.
            const std::unique_ptr<TExEffect> instance = effectClass();
            FRunningID = instance->GetID();
            status(instance->GetName());
        }
        // The dialog is given the recorded text as it was framed and hands back the effect's pairs.
        const QPointer<TEffectsToolPanelClass> self(this);
        const QPointer<TImageEditorForm> editorAlive(editor);
        FRunningIsDialog = true;
        TExEffectForm* dialog = CreateForm<TExEffectForm>(editor);
        QString properties = FFillProperties;
        const bool accepted = dialog->ExecuteEffect(this, editor->CurrentImage(), effectClass, properties);
        delete dialog;
        // The panel or the editor may have been destroyed while the dialog was open, so this test
        // comes before any use of a member.
        if (!self || !editorAlive)
            return;
        ShowEffectEnded();
        // Text handed back unchanged still has its frame. Without the stripping, "[a=1;]" would be
        // recorded as "[[a=1;]]", since GetProperties adds the brackets.
        FCurrentProperties = properties == FFillProperties ? Unframed(properties) : properties;
        // A replay goes on whether or not the dialog was accepted: without a result MakeImage
        // records nothing and just closes.
        if (FReplay) {
            MakeImage();
            Finish();
        } else if (accepted && !FApplyWhenDone && HasResult()) {
            // Ok is the user's yes to the effect: it becomes a step as Apply makes it, not a preview
            // that Close tool throws away. (Apply that opened the dialog makes the step itself.)
            MakeImage();
        }
        return;
    }
    FRunningIsDialog = false;
    const TBaseEffectProcW& effect = FBaseEffects[number];
    // The worker gets a picture of its own, as the editor's may change while the effect runs.
    QImage copy = editor->CurrentImage().copy();
    SetPixelFormat(copy, TPixelFormat::pf24bit);
    FRunningID = effect.ID;
    FCurrentProperties = Unframed(FFillProperties);
    status(effect.Name);
    editor->StartWorker(
        CreateSuspendedThread<TBaseEffectThread>(this, editor, FRequestToken, std::move(copy), effect.Proc));
}

void TEffectsToolPanelClass::ShowEffectEnded() {
    // "is working" stays only while it works.
    if (!Editor())
        return;
    Editor()->SetStatusText(QString());
    if (QProgressBar* bar = Editor()->ProgressBar())
        bar->setValue(0);
}

void TEffectsToolPanelClass::OnEffectDone(const QImage& bitmap, int token) {
    // A newer run has replaced this one; its status text and progress bar must be left alone.
    if (token != FRequestToken)
        return;
    ShowEffectEnded();
    if (!bitmap.isNull()) {
        // FRunningID changes as soon as another effect starts, so the ID is stored with the
        // picture it belongs to, and GetProperties names the effect that made it.
        FResultID = FRunningID;
        FreeResult();
        FResult = bitmap;
        SetTempImage(FResult);
    }
    // This part is reached with a null picture too. A replay then closes without a step and still
    // calls back; a waiting apply is dropped, and clearing its flag lets the next Apply work
    // again.
    if (FReplay) {
        MakeImage();
        Finish();
    } else if (std::exchange(FApplyWhenDone, false) && HasResult()) {
        MakeImage();
    }
}

// Takes a result without a token test, so FRunningID must already name the effect that made it. A
// null picture leaves the held result as it is.
void TEffectsToolPanelClass::SetEffectResult(const QImage& bitmap) {
    if (bitmap.isNull())
        return;
    FResultID = FRunningID;
    FreeResult();
    FResult = bitmap;
    SetTempImage(FResult);
}

void TEffectsToolPanelClass::OnEffectProgress(int percent, int token) {
    if (token == FRequestToken && Editor())
        if (QProgressBar* bar = Editor()->ProgressBar())
            bar->setValue(percent);
}

QString TEffectsToolPanelClass::GetProperties() {
    // The pairs stand between brackets even when there are none: the text is then the ID followed
    // by "[]".
    return FResultID + QLatin1Char('[') + FCurrentProperties + QLatin1Char(']');
}

// A held result is recorded and the panel closes. Without one, a selected effect is run first and
// this method is entered again once its result is there. With nothing selected, or in a replay
// that gave no result, it only closes.
void TEffectsToolPanelClass::MakeImage() {
    if (!HasResult() && !FReplay) {
        // The apply of a running effect waits for its result.
        if (FApplyWhenDone)
            return;
        // A chosen effect that has not run (a single click): Apply runs it and applies what it gives.
        if (!FList->selectionModel()->selectedIndexes().isEmpty()) {
            const QPointer<TEffectsToolPanelClass> self(this);
            // Set before the run: the dialog branch of RunSelectedEffect reads it and leaves the
            // recording to this method, and OnEffectDone reads it when a worker delivers.
            FApplyWhenDone = true;
            RunSelectedEffect();
            // A parametric effect's dialog has ended by now: Ok applies, Cancel keeps the panel open.
            if (self && FApplyWhenDone && FRunningIsDialog) {
                // Left set after a cancelled dialog, the flag would make each later Apply return
                // at once.
                FApplyWhenDone = false;
                if (HasResult())
                    MakeImage();
            }
            return;
        }
    }
    if (HasResult()) {
        RecordImage(FResult);
        FResult = QImage();
    }
    ClosePanel();
}

void TEffectsToolPanelClass::CloseToolClick() {
    CancelAndClose();
}

void TEffectsToolPanelClass::ClosePanel() {
    CallOnClosePanel();
}

void TEffectsToolPanelClass::ExecuteProperties(const QString& action, TNotifyEvent onDone) {
    (void)action; // the editor filled the list with the recorded effect
    // The callback and the flag are set before the run, because a missing effect or a dialog
    // reaches Finish before RunSelectedEffect returns.
    FOnDone = std::move(onDone);
    FReplay = true;
    RunSelectedEffect();
}

void TEffectsToolPanelClass::Finish() {
    // The callback is moved to a local and called last, with the replay flag already down, so it
    // may start another replay or destroy the panel.
    TNotifyEvent done = std::move(FOnDone);
    FReplay = false;
    if (done)
        done(this);
}

QString EffectsActionCaption(const QString& action) {
    TEffectsManager manager;
    // The names come from a manager filled for this call, so a caption needs no open panel. The
    // effect's ID is read from characters 41 to 78 of the recorded action, counted from 0; if the
    // text before it changes length, the 41 has to change as well.
    manager.RegisterEffects();
    return TranslateText(QStringLiteral("Effects"), QStringLiteral("Editor")) + QStringLiteral(" [") +
           manager.GetEffectNameByID(action.mid(41, 38)) + QStringLiteral("]");
}

void RegisterEffectsTool() {
    TEditorToolInfo info;
    info.Kind = ekEffects;
    info.ToolID = EffectsToolID;
    info.Create = [](QWidget* parent) -> TToolsPanelClass* { return new TEffectsToolPanelClass(parent); };
    info.Replayable = true;
    info.ActionCaption = EffectsActionCaption;
    RegisterEditorTool(info);
}
