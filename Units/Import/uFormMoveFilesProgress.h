#pragma once
// The copy and move progress window: a title, named rows of caption and value in two columns, a bar and
// Cancel. The import worker fills it through IMoveFilesProgress, always on the GUI thread; it keeps the
// program running while it exists. The bar reads position ÷ total on 0..65535 and never overflows.

#include "uDBForm.h"
#include "uMoveFilesProgress.h"

#include <memory>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class ITaskbarList3;

// Object names the tests find the controls by.
inline const QString MoveProgressBarName = QStringLiteral("PbMain");
inline const QString MoveProgressTitleName = QStringLiteral("LbTitle");
inline const QString MoveProgressCancelName = QStringLiteral("BtnCancel");
inline const QString MoveProgressInfoName = QStringLiteral("PnInfo");
// The message the window posts itself so that the taskbar button exists when it is asked for.
inline const QString MoveProgressMessage = QStringLiteral("LUMORIA_PROGRESS_MOVE");

// One row; setters return the row so that calls chain.
class TProgressOption {
public:
    explicit TProgressOption(const QString& name) : Name(name) {}
    TProgressOption& SetDisplayName(const QString& value) {
        DisplayName = value;
        return *this;
    }
    TProgressOption& SetValue(const QString& value) {
        Value = value;
        return *this;
    }
    QString Name; // the worker's key
    QString DisplayName;
    QString Value;
    bool Important = false; // shown bold
    bool IsVisible = true;
};

// The rows in the order of their creation.
class TProgressOptions {
public:
    // The row of that name, letter case ignored; a new visible one appended when there is none.
    TProgressOption& GetItem(const QString& name);
    int Count() const { return int(FItems.size()); }
    TProgressOption& operator[](int index) { return *FItems.at(size_t(index)); }

private:
    std::vector<std::unique_ptr<TProgressOption>> FItems;
};

// The bar's position on 0..65535: rounded position × 65535 ÷ total, 0 for no total; the position is
// clipped to the total first.
int MoveProgressBarPosition(qint64 position, qint64 total);

class TFormMoveFilesProgress : public TDBForm {
    Q_OBJECT
public:
    TFormMoveFilesProgress();
    ~TFormMoveFilesProgress() override;
    QString GetFormID() const override { return QStringLiteral("FileMoveDialog"); }

    TProgressOptions& Options() { return FOptions; }
    void SetTitle(const QString& title) { FTitle = title; }
    QString Title() const { return FTitle; }
    void SetIsCalculating(bool marquee) { FMarquee = marquee; }
    bool IsCalculating() const { return FMarquee; }
    void SetMax(qint64 total) { FTotal = total; }
    void SetProgressPosition(qint64 position) { FPosition = position; }
    qint64 ProgressPosition() const { return FPosition; }
    bool IsCanceled() const { return FCancel; }

    // Lays the visible rows out in two columns and fits the window's height to them.
    void UpdateOptions();
    // Draws the bar, and the row texts and the title when `withTexts`.
    void RefreshOptionList(bool withTexts);
    // The taskbar interface, once the posted message arrived; none on this system.
    ITaskbarList3* TaskBar() const { return FTaskBar.get(); }

protected:
    void FormCreate() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CancelClick();
    void ProgressMessage();

    TProgressOptions FOptions;
    QString FTitle;
    bool FMarquee = false;
    qint64 FTotal = 0;
    qint64 FPosition = 0;
    bool FCancel = false;
    std::shared_ptr<ITaskbarList3> FTaskBar;
    QWidget* FPnCaption = nullptr;
    QLabel* FLbTitle = nullptr;
    QWidget* FPnInfo = nullptr;
    QProgressBar* FPbMain = nullptr;
    QPushButton* FBtnPause = nullptr;
    QPushButton* FBtnCancel = nullptr;
    QTimer* FTmUpdate = nullptr;
    std::vector<std::pair<QLabel*, TProgressOption*>> FValueLabels;
};

// The worker's view of a new window, shown on creation; GUI thread. Start-up installs it as the factory.
std::shared_ptr<IMoveFilesProgress> CreateMoveFilesProgressWindow();
