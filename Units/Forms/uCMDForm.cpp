/*
 * Shows a pack or backup job as a list of log lines and keeps its modal window open until the job
 * ends. FormCreate builds the widgets and the welcome line; Pack or BackUp then adds the job's
 * lines, starts it and blocks in ShowModal. The job reports through callbacks that change FLines,
 * and SyncList copies that model into the list box, whose delegate paints from FLines by row
 * number. OnEnd clears FBusy and closes the window, which closeEvent refuses while the flag is
 * set. A backup can also be cancelled through the shared FCancel flag.
 */
#include "uCMDForm.h"

#include "Zarvik.Controls.ZvProgress.h"
#include "uControlHelpers.h"
#include "uDBBackUp.h"
#include "uIconUtils.h"
#include "uImageListUtils.h"
#include "uMessageBoxDB.h"
#include "uVersionUtils.h"

#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

#include <functional>

namespace {

const QString WelcomeText = QStringLiteral("Welcome to %s!");
const QString ProgramName = QStringLiteral("Lumoria");
const QString CaptionText = QStringLiteral("Commands window");
const QString InfoText = QStringLiteral("Please wait until the program completes the operation...");
const QString PackingTableText = QStringLiteral("Packing table:");
const QString BackingUpText = QStringLiteral("Backing up the collection");
const QString PerformingText = QStringLiteral("Performing:");
const QString CancelQuestion = QStringLiteral("Do you really want to cancel current action?");
const QString WarningText = QStringLiteral("Warning");
// Loaded into Icons in this order, so moving a name also moves its image to another index.
const QStringList IconNames = {QStringLiteral("CMD_OK"),       QStringLiteral("CMD_ERROR"),
                               QStringLiteral("CMD_WARNING"),  QStringLiteral("CMD_PLUS"),
                               QStringLiteral("CMD_PROGRESS"), QStringLiteral("CMD_DB"),
                               QStringLiteral("ADMINTOOLS")};
constexpr int IconSize = 16;
constexpr int DotIntervalMs = 300;
constexpr int DotsPerCycle = 10;

// Rows of variable height, each painted by the operation-log routine.
class TLogDelegate : public QStyledItemDelegate {
public:
    using TPaint = std::function<void(QPainter&, int row, const QRect&, bool selected)>;
    TLogDelegate(QObject* parent, std::function<int(int)> height, TPaint paint)
        : QStyledItemDelegate(parent), FHeight(std::move(height)), FPaint(std::move(paint)) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {option.rect.width(), FHeight(index.row())};
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        FPaint(*painter, index.row(), option.rect, option.state.testFlag(QStyle::State_Selected));
    }

private:
    std::function<int(int)> FHeight;
    TPaint FPaint;
};

} // namespace

void TCmdLines::WriteLn(const QString& text, int infoType) {
    if (infoType == CmdLinePendingCaption) {
        FPendingCaption = text;
        return;
    }
    // All three lists are prepended together, so an index means the same line in each, and older
    // lines move down by one.
    FTexts.prepend(text);
    FCaptions.prepend(FPendingCaption);
    FInfoTypes.prepend(infoType);
    FPendingCaption.clear();
}

void TCmdLines::WriteLine(const QString& text, int infoType) {
    if (FTexts.isEmpty())
        return;
    FTexts[0] = text;
    FInfoTypes[0] = infoType;
}

// The widgets belong to their Qt parents and go with the form; only Icons is owned here.
struct TCMDForm::TWidgets {
    QLabel* Label1 = nullptr;
    QListWidget* InfoListBox = nullptr;
    Zarvik::TZvProgress* TempProgress = nullptr;
    QTimer* Timer1 = nullptr;
    TSIImageList Icons{IconSize, IconSize};
};

TCMDForm::TCMDForm()
    : FWidgets(std::make_unique<TWidgets>()), FCancel(std::make_shared<std::atomic<bool>>(false)) {}

TCMDForm::~TCMDForm() = default;

void TCMDForm::FormCreate() {
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(470, 352);
    SetPosition(TPosition::poScreenCenter);
    TWidgets& w = *FWidgets;
    w.Label1 = new QLabel(this);
    w.Label1->setObjectName(CmdFormControls::Label1);
    w.Label1->setGeometry(8, 6, 454, 16);
    w.InfoListBox = new QListWidget(this);
    w.InfoListBox->setObjectName(CmdFormControls::InfoListBox);
    w.InfoListBox->setGeometry(6, 25, 457, 321);
    // Rows differ in height, so the list must ask the delegate for each one rather than reuse the
    // first row's size.
    w.InfoListBox->setUniformItemSizes(false);
    w.InfoListBox->setWordWrap(true);
    // Wheel events arrive at the viewport, not at the list itself, so eventFilter has to watch
    // that.
    w.InfoListBox->viewport()->installEventFilter(this);
    w.InfoListBox->setItemDelegate(new TLogDelegate(
        w.InfoListBox, [this](int row) { return RowHeight(row); },
        [this](QPainter& painter, int row, const QRect& rect, bool selected) {
            DrawLogListItem(FWidgets->InfoListBox, painter, row, rect, selected, FLines.InfoTypes(),
                            FWidgets->Icons, false, FWidgets->TempProgress, FLines.Captions());
        }));
    // Its bar is never shown: the top row only takes its "Executing" caption from it.
    w.TempProgress = new Zarvik::TZvProgress(this);
    w.TempProgress->hide();
    w.Timer1 = new QTimer(this);
    w.Timer1->setInterval(DotIntervalMs);
    connect(w.Timer1, &QTimer::timeout, this, &TCMDForm::DotTick);
    for (const QString& name : IconNames)
        w.Icons.Add(LoadIconFromResourceEx(name, IconSize));

    // This only sets the pending caption; the empty line written next carries it. The text is
    // translated before the replacement, so a translation has to keep the %s.
    FLines.WriteLn(
        L(WelcomeText).replace(QStringLiteral("%s"), ProgramName + u' ' + GetProgramVersionString()),
        CmdLinePendingCaption);
    FLines.WriteLn(QString(), CmdLineAdminTools);
    SyncList();
    setWindowTitle(L(CaptionText));
    w.Label1->setText(L(InfoText));
    // Cleared last, so the SyncList above leaves the update flag of the new list alone.
    FCreating = false;
}

// "Iy" measures a capital together with a descender. If that gives 16 pixels, a normal row is 3 *
// 16 + 5 = 53 high and the tall one 5 * 16 + 5 = 85.
int TCMDForm::RowHeight(int row) const {
    const int h = QFontMetrics(FWidgets->InfoListBox->font()).boundingRect(QStringLiteral("Iy")).height();
    return row == FTallRow ? h * 5 + 5 : h * 3 + 5;
}

// Rebuilds the whole list in the order of FLines, because the delegate uses the row as the line's
// index. Updates are off meanwhile so that the emptied list is not painted.
void TCMDForm::SyncList() {
    QListWidget* list = FWidgets->InfoListBox;
    if (!FCreating)
        list->setUpdatesEnabled(false);
    list->clear();
    list->addItems(FLines.Texts());
    list->doItemsLayout();
    if (!FCreating)
        list->setUpdatesEnabled(true);
}

void TCMDForm::WriteLnLine(QObject*, const QString& text, int infoType) {
    FLines.WriteLn(text, infoType);
    SyncList();
}

void TCMDForm::WriteLine(QObject*, const QString& text, int infoType) {
    FLines.WriteLine(text, infoType);
    SyncList();
}

void TCMDForm::OnEnd(QObject*) {
    // Has to come before close(), or closeEvent would refuse it and the modal call would not
    // return.
    FBusy = false;
    FCancellable = false;
    FWidgets->Timer1->stop();
    close();
}

void TCMDForm::StartJob(const QString& caption, const QString& fileName, const QString& step) {
    FLines.WriteLn(caption, CmdLinePendingCaption);
    FLines.WriteLn(u'[' + fileName + u']', CmdLineCollection);
    FLines.WriteLn(step, CmdLineDone);
    // Lines are newest first: with the welcome line there are three here, so 3 - 2 = 1 picks the
    // file name's row, just below the step.
    FTallRow = FLines.Count() - 2;
    SyncList();
}

void TCMDForm::Pack(const QString& fileName) {
    StartJob(L(PackingTableText), fileName, L(PackingTableText));
    FDotCount = 0;
    FWidgets->Timer1->start();
    TPackingTableThreadOptions options;
    options.Owner = this;
    options.FileName = fileName;
    options.OnEnd = [this](QObject* sender) { OnEnd(sender); };
    options.WriteLineProc = [this](QObject* sender, const QString& text, int type) {
        WriteLine(sender, text, type);
    };
    // Set before the start, so that an OnEnd from the job cannot be followed by FBusy turning true
    // again. FCancellable stays false: a pack refuses to close without asking.
    FBusy = true;
    PackingTable::Start(options);
    ShowModal();
}

void TCMDForm::BackUp(const QString& fileName) {
    StartJob(L(BackingUpText), fileName, L(PerformingText));
    FWidgets->Timer1->stop();
    TBackUpTableThreadOptions options;
    options.Owner = this;
    options.FileName = fileName;
    options.OnEnd = [this](QObject* sender) { OnEnd(sender); };
    options.WriteLineProc = [this](QObject* sender, const QString& text, int type) {
        WriteLine(sender, text, type);
    };
    options.WriteLnLineProc = [this](QObject* sender, const QString& text, int type) {
        WriteLnLine(sender, text, type);
    };
    options.Cancel = FCancel;
    FBusy = true;
    FCancellable = true;
    BackUpTableInCMD::Start(options);
    ShowModal();
}

void TCMDForm::DotTick() {
    if (FLines.Count() == 0)
        return;
    // The text is taken only at the start of a cycle, while it has no dots; taking it on each tick
    // would pile dots on dots. At 300 ms a tick, a cycle of 11 ticks lasts 3.3 seconds.
    if (FDotCount == 0) {
        FDotIndex = FLines.Count() - 1;
        FDotText = FLines.Texts()[FDotIndex];
    }
    // 1..10 dots, then the bare text, and the next cycle starts from it.
    if (++FDotCount > DotsPerCycle)
        FDotCount = 0;
    if (FDotIndex < FLines.Count()) {
        FLines.SetText(FDotIndex, FDotText + QString(FDotCount, u'.'));
        SyncList();
    }
}

bool TCMDForm::Animating() const {
    return FWidgets->Timer1->isActive();
}

void TCMDForm::closeEvent(QCloseEvent* event) {
    if (FBusy) {
        // Refused even when the user confirms: the window stays until the job reports its end
        // through OnEnd.
        event->ignore();
        // Confirming stops the backup between two of its steps; the old copy stays.
        if (FCancellable && MessageBoxDB(this, L(CancelQuestion), L(WarningText), TD_ICON_WARNING,
                                         TD_BUTTON_OK | TD_BUTTON_CANCEL) == ID_OK)
            FCancel->store(true);
        return;
    }
    TDBForm::closeEvent(event);
}

bool TCMDForm::eventFilter(QObject* watched, QEvent* event) {
    // The list must not scroll by wheel while a job writes into it.
    if (event->type() == QEvent::Wheel && watched == FWidgets->InfoListBox->viewport())
        return true;
    return TDBForm::eventFilter(watched, event);
}

void TCollectionMaintenance::PackCollection(const QString& collectionFile) {
    // Pack blocks until the window closes, so the form can be deleted on return.
    const std::unique_ptr<TCMDForm> form(CreateForm<TCMDForm>());
    form->Pack(collectionFile);
}

void TCollectionMaintenance::BackUpCollection(const QString& collectionFile) {
    const std::unique_ptr<TCMDForm> form(CreateForm<TCMDForm>());
    form->BackUp(collectionFile);
}
