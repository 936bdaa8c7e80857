/*
 * Gives a running file operation its progress window and its questions. Calls arrive on the
 * operation's thread, and whatever touches the window is handed to the GUI thread through
 * RunInMainThread. The window is made by the first progress report that gets through and reused
 * after that. Cancel only sets a shared atomic flag, which the operation reads through Cancelled,
 * so the work stops when it next asks. Each question goes through Ask, and an answer other than
 * yes or no falls to cancel, or to no where only yes and no are offered.
 */
#include "uFileOperationWindow.h"

#include "uMessageBoxService.h"
#include "uOperationProgress.h"
#include "uPathUtils.h"
#include "uThreadBridge.h"
#include "uTranslate.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include <atomic>

namespace {

constexpr qint64 RedrawIntervalMs = 100;
// The bar counts in thousandths, because QProgressBar takes int while the totals are 64-bit byte
// counts.
constexpr int BarMaximum = 1000;
constexpr int ShownPathLength = 60;

const QString ReplaceCaption = QStringLiteral("Confirm file replace");
const QString ReplaceText = QStringLiteral("The destination already has an item named \"%1\".\nReplace it? Press \"No\" to skip it.");
const QString ErrorCaption = QStringLiteral("Error");
const QString ErrorText = QStringLiteral("\"%1\" could not be processed: %2\nTry again? Press \"No\" to skip it.");
const QString DeleteCaption = QStringLiteral("Confirm delete");
const QString TrashText = QStringLiteral("Move %1 item(s) to the trash?");
const QString DeleteText = QStringLiteral("Delete %1 item(s) for good?");
const QString MoreText = QStringLiteral("and %1 more");
const QString ForGoodText = QStringLiteral("\"%1\" can't go to the trash: %2\nDelete it for good?");

QString T(const QString& text) {
    return TranslateText(text, FileOperationScope);
}

class TFileOperationWindowUI : public IFileOperationUI {
public:
    explicit TFileOperationWindowUI(QWidget* owner) : FOwner(owner) {}
    ~TFileOperationWindowUI() override {
        // The window is ours alone: deleted on the GUI thread, wherever the last holder lets go.
        if (!FWindow)
            return;
        // A QWidget may be destroyed only on the GUI thread; from another thread deleteLater
        // leaves that to the GUI thread's event loop.
        if (IsMainThread())
            delete FWindow.data();
        else
            FWindow->deleteLater();
    }

    void Progress(const QString& current, qint64 done, qint64 total) override {
        // The end of the work is always shown, so the bar never stops short of it.
        if (FShown && FSinceShown.elapsed() < RedrawIntervalMs && done < total)
            return;
        // The timer is first started here, and the test above reads it only once FShown is true.
        // FShown takes the result of RunInMainThread, so while that is false the next report is
        // not held back by the interval.
        FSinceShown.start();
        // 1500 of 6000 bytes gives 1500 * 1000 / 6000 = 250. The product is computed in 64 bits
        // and narrowed only after the division; a total of 0 gives position 0 and avoids dividing
        // by zero.
        const int position = total > 0 ? int(qBound<qint64>(0, done, total) * BarMaximum / total) : 0;
        // The lambda uses this call's locals by reference, so RunInMainThread must be done with it
        // when it returns.
        FShown = RunInMainThread([&] {
            if (!EnsureWindow())
                return;
            // The closing report names no entry: the last one stays shown.
            if (!current.isEmpty())
                FWindow->SetText(ShortenPath(current, ShownPathLength));
            FWindow->Bar().setValue(position);
            FWindow->show();
            // repaint draws at once, whereas update would wait for the event loop to get round to
            // it.
            FWindow->repaint();
        });
    }

    bool Cancelled() override { return FCancelled->load(); }

    TFileCollisionAnswer AskCollision(const QString&, const QString& target) override {
        // Closing the box without an answer lands in the default branch with Cancel, so nothing is
        // replaced unless yes was pressed.
        switch (Ask(T(ReplaceCaption), T(ReplaceText).arg(target), TD_BUTTON_YES | TD_BUTTON_NO | TD_BUTTON_CANCEL,
                    TD_ICON_QUESTION)) {
        case ID_YES:
            return TFileCollisionAnswer::Replace;
        case ID_NO:
            return TFileCollisionAnswer::Skip;
        default:
            return TFileCollisionAnswer::Cancel;
        }
    }

    TFileErrorAnswer AskError(const QString& path, const QString& message) override {
        // Both values go into one arg call, which fills the places in a single pass. With two
        // chained calls, a path containing "%2" would have the message put inside it.
        switch (Ask(T(ErrorCaption), T(ErrorText).arg(path, message), TD_BUTTON_YES | TD_BUTTON_NO | TD_BUTTON_CANCEL,
                    TD_ICON_ERROR)) {
        case ID_YES:
            return TFileErrorAnswer::Retry;
        case ID_NO:
            return TFileErrorAnswer::Skip;
        default:
            return TFileErrorAnswer::Cancel;
        }
    }

    bool ConfirmDelete(const QStringList& paths, bool toTrash) override {
        // The question names what goes, so a key pressed in the wrong window is caught here.
        const QString text = T(toTrash ? TrashText : DeleteText).arg(paths.size()) + QStringLiteral("\n\n") +
                             ListedFileNames(paths, T(MoreText));
        return Ask(T(DeleteCaption), text, TD_BUTTON_YES | TD_BUTTON_NO, TD_ICON_QUESTION) == ID_YES;
    }

    bool ConfirmDeleteForGood(const QString& path, const QString& reason) override {
        return Ask(T(DeleteCaption), T(ForGoodText).arg(path, reason), TD_BUTTON_YES | TD_BUTTON_NO,
                   TD_ICON_WARNING) == ID_YES;
    }

private:
    // GUI thread.
    bool EnsureWindow() {
        // FWindow is a QPointer and turns null if the window is destroyed elsewhere; the next
        // report then makes a new one, tied to the same cancel flag.
        if (FWindow)
            return true;
        FWindow = CreateForm<TFormOperationProgress>(FOwner.data());
        if (!FWindow)
            return false;
        FWindow->Bar().setRange(0, BarMaximum);
        if (auto* cancel = FWindow->findChild<QPushButton*>(OperationProgressCancelName)) {
            // The button's handler holds its own reference to the flag, not to this object. A
            // click that arrives after the interface is gone, while the window still waits for
            // deleteLater, writes to live memory.
            const std::shared_ptr<std::atomic<bool>> cancelled = FCancelled;
            QObject::connect(cancel, &QPushButton::clicked, cancel, [cancelled] { cancelled->store(true); });
        }
        return true;
    }

    // An unanswered box (ID_NONE) counts as the safe answer of each question: cancel, or no.
    int Ask(const QString& caption, const QString& text, int buttons, int icon) {
        TMessageBoxRequest request;
        request.Title = caption;
        request.Content = text;
        request.Buttons = buttons;
        request.Icon = icon;
        // FWindow belongs to the GUI thread, so the owner is picked there. A question sits over
        // the progress window once there is one, otherwise over the caller's widget.
        RunInMainThread([&] { request.Owner = FWindow ? static_cast<QObject*>(FWindow.data()) : FOwner.data(); });
        return AskMessageBox(request);
    }

    QPointer<QWidget> FOwner;
    QPointer<TFormOperationProgress> FWindow;
    std::shared_ptr<std::atomic<bool>> FCancelled = std::make_shared<std::atomic<bool>>(false);
    QElapsedTimer FSinceShown; // the operation's thread only
    bool FShown = false;
};

} // namespace

std::shared_ptr<IFileOperationUI> CreateFileOperationWindowUI(QWidget* owner) {
    return std::make_shared<TFileOperationWindowUI>(owner);
}
