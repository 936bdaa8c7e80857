/*
 * Shows the progress of a copy or move that a worker drives through a small view object. The
 * view's setters mostly just store rows, title, position and total in the form; drawing happens
 * later, in UpdateOptions when the set of rows changes and in RefreshOptionList on request or once
 * a second. Cancelling goes the other way: the button or a close request sets a flag, which the
 * worker reads through the view. The window lives until the view releases it.
 */
#include "uFormMoveFilesProgress.h"

#include "UnitStringPromtForm.h"
#include "Zarvik.Controls.StyleServices.h"
#include "uFormManager.h"
#include "uProgressBarStyleHookMarquee.h"
#include "uTaskBar.h"
#include "uThemesUtils.h"
#include "uVistaFuncs.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr int ClientWidth = 446;
constexpr int ClientHeight = 122;
constexpr int CaptionHeight = 41;
constexpr int InfoHeight = 40;
constexpr int BarLeft = 16;
constexpr int BarTop = 10;
constexpr int BarWidth = 415;
// Full scale of the bar; its range and MoveProgressBarPosition must both use this value.
constexpr int BarMax = 65535;
constexpr int FirstRowTop = 7;
constexpr int RowGap = 3;
constexpr int ColumnGap = 20;
// Added to the top of the last row, not to its bottom, so it covers that row as well as the bar
// and the buttons.
constexpr int HeightBelowRows = 120;
constexpr int RowFontSize = 9;

// The worker's calls on a window that may be closed under it.
class TMoveFilesProgressView : public IMoveFilesProgress {
public:
    explicit TMoveFilesProgressView(TFormMoveFilesProgress* form) : FForm(form) {}
    ~TMoveFilesProgressView() override { Release(); }
    // A name already in use updates its row instead of adding a second one. A new row gets its
    // labels at the next Rebuild.
    void AddRow(const QString& name, const QString& caption, const QString& value, bool bold) override {
        if (!FForm)
            return;
        TProgressOption& row = FForm->Options().GetItem(name).SetDisplayName(caption).SetValue(value);
        row.Important = bold;
    }
    void SetRowValue(const QString& name, const QString& value) override {
        if (FForm)
            FForm->Options().GetItem(name).SetValue(value);
    }
    // Takes effect at the next Rebuild, because hidden rows are skipped only while the labels are
    // being laid out.
    void SetRowVisible(const QString& name, bool visible) override {
        if (FForm)
            FForm->Options().GetItem(name).IsVisible = visible;
    }
    void SetTitle(const QString& title) override {
        if (FForm)
            FForm->SetTitle(title);
    }
    void SetMarquee(bool marquee) override {
        if (FForm)
            FForm->SetIsCalculating(marquee);
    }
    void SetTotal(qint64 total) override {
        if (FForm)
            FForm->SetMax(total);
    }
    void SetPosition(qint64 position) override {
        if (FForm)
            FForm->SetProgressPosition(position);
    }
    void Rebuild() override {
        if (FForm)
            FForm->UpdateOptions();
    }
    void Refresh() override {
        if (FForm)
            FForm->RefreshOptionList(true);
    }
    void Show() override {
        if (FForm)
            FForm->Show();
    }
    // A window that no longer exists counts as cancelled, so the worker does not go on without
    // one.
    bool Cancelled() const override { return !FForm || FForm->IsCanceled(); }
    // Deletion is left to the event loop, while the pointer is cleared at once: later calls do
    // nothing, and the destructor's own Release after an explicit one has no effect.
    void Release() override {
        if (FForm)
            FForm->deleteLater();
        FForm = nullptr;
    }

private:
    // QPointer turns null when the form is destroyed elsewhere, which is what the checks in each
    // method rely on.
    QPointer<TFormMoveFilesProgress> FForm;
};

} // namespace

// Each row is allocated on its own, so its address survives growth of the vector; FValueLabels
// keeps such addresses between rebuilds.
TProgressOption& TProgressOptions::GetItem(const QString& name) {
    for (const auto& item : FItems)
        if (item->Name.compare(name, Qt::CaseInsensitive) == 0)
            return *item;
    FItems.push_back(std::make_unique<TProgressOption>(name));
    return *FItems.back();
}

// Works in double because position × 65535 could overflow 64 bits for huge totals. Example: 50 of
// 200 gives 16383.75, rounded to 16384; 300 of 200 is first clipped to 200 and gives 65535.
int MoveProgressBarPosition(qint64 position, qint64 total) {
    if (total <= 0)
        return 0;
    position = std::clamp<qint64>(position, 0, total);
    return int(std::nearbyint(double(position) * BarMax / double(total)));
}

TFormMoveFilesProgress::TFormMoveFilesProgress() {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint);
    SetPosition(TPosition::poScreenCenter);
}

// Pairs with RegisterMainForm in FormCreate; without it the form manager would keep a pointer to a
// destroyed window.
TFormMoveFilesProgress::~TFormMoveFilesProgress() {
    UnRegisterMainForm(this);
}

void TFormMoveFilesProgress::FormCreate() {
    UseFontWhenAvailable(*this, QStringLiteral("Tahoma"), 11);
    setFixedSize(ClientWidth, ClientHeight);

    FPnCaption = new QWidget(this);
    FPnCaption->setObjectName(QStringLiteral("PnCaption"));
    FPnCaption->setGeometry(0, 0, ClientWidth, CaptionHeight);
    // Without automatic filling, the palette's window colour would not be painted behind the
    // title.
    FPnCaption->setAutoFillBackground(true);
    QPalette captionPalette = FPnCaption->palette();
    captionPalette.setColor(QPalette::Window, Zarvik::ToQColor(Theme().GetGradientToColor()));
    captionPalette.setColor(QPalette::WindowText, Zarvik::ToQColor(Theme().GetGradientTextColor()));
    FPnCaption->setPalette(captionPalette);
    auto* edge = new QFrame(FPnCaption);
    edge->setFrameShape(QFrame::HLine);
    edge->setGeometry(0, CaptionHeight - 1, ClientWidth, 1);
    FLbTitle = new QLabel(FPnCaption);
    FLbTitle->setObjectName(MoveProgressTitleName);
    QFont titleFont(QStringLiteral("Tahoma"));
    titleFont.setPixelSize(16);
    FLbTitle->setFont(titleFont);
    FLbTitle->setGeometry(BarLeft, 10, ClientWidth - 2 * BarLeft, 21);

    FPnInfo = new QWidget(this);
    FPnInfo->setObjectName(MoveProgressInfoName);
    FPnInfo->setAutoFillBackground(true);
    QPalette infoPalette = FPnInfo->palette();
    infoPalette.setColor(QPalette::Window, Qt::white);
    infoPalette.setColor(QPalette::WindowText, Qt::black);
    FPnInfo->setPalette(infoPalette);
    FPnInfo->setGeometry(0, CaptionHeight, ClientWidth, InfoHeight);

    FPbMain = new QProgressBar(this);
    FPbMain->setObjectName(MoveProgressBarName);
    FPbMain->setRange(0, BarMax);
    FPbMain->setValue(0);
    FPbMain->setTextVisible(false);
    TProgressBarStyleHookMarquee::Attach(FPbMain);

    FBtnPause = new QPushButton(L(QStringLiteral("Pause")), this);
    FBtnPause->setObjectName(QStringLiteral("BtnPause"));
    FBtnPause->hide();
    FBtnCancel = new QPushButton(L(QStringLiteral("Cancel")), this);
    FBtnCancel->setObjectName(MoveProgressCancelName);
    connect(FBtnCancel, &QPushButton::clicked, this, [this] { CancelClick(); });

    FTmUpdate = new QTimer(this);
    FTmUpdate->setInterval(1000);
    connect(FTmUpdate, &QTimer::timeout, this, [this] { RefreshOptionList(true); });
    // Setters such as SetProgressPosition draw nothing themselves; this tick brings stored values
    // to the screen within about a second even if the worker never calls Refresh.
    FTmUpdate->start();

    RegisterMainForm(this);
    // Stands in for the message posted to itself: the taskbar button exists once the window is shown.
    QMetaObject::invokeMethod(
        this, [this] { ProgressMessage(); }, Qt::QueuedConnection);
    // Has to come last: it places the panel, the bar and both buttons and writes the title, so all
    // of them must exist.
    UpdateOptions();
}

// The result may be null, and it stays null until the queued call runs; RefreshOptionList
// therefore tests it before each use.
void TFormMoveFilesProgress::ProgressMessage() {
    FTaskBar = CreateTaskBarList();
}

// Needs two passes: the value column starts to the right of the widest caption, which is known
// only once all captions are measured.
void TFormMoveFilesProgress::UpdateOptions() {
    // Labels are deleted at once and the list pointing at them is cleared with them, so no refresh
    // can reach a dead label.
    for (QLabel* label : FPnInfo->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        delete label;
    FValueLabels.clear();

    QFont rowFont = font();
    rowFont.setPointSize(RowFontSize);
    int widest = 10;
    int top = FirstRowTop;
    int lastTop = FirstRowTop;
    std::vector<std::pair<int, TProgressOption*>> rows;
    for (int i = 0; i < FOptions.Count(); ++i) {
        TProgressOption& row = FOptions[i];
        if (!row.IsVisible)
            continue;
        auto* caption = new QLabel(row.DisplayName + u':', FPnInfo);
        caption->setFont(rowFont);
        caption->adjustSize();
        caption->move(BarLeft, top);
        // Qt keeps a child hidden when it is added to a parent already on screen, so a rebuild has
        // to show each label itself.
        caption->show();
        widest = std::max(widest, caption->width());
        rows.emplace_back(top, &row);
        lastTop = top;
        top += caption->height() + RowGap;
    }
    for (const auto& [rowTop, row] : rows) {
        auto* value = new QLabel(FPnInfo);
        QFont valueFont = rowFont;
        valueFont.setBold(row->Important);
        value->setFont(valueFont);
        value->setObjectName(QStringLiteral("Value_") + row->Name);
        value->setGeometry(widest + ColumnGap, rowTop, ClientWidth - widest - ColumnGap - BarLeft,
                           QFontMetrics(valueFont).height());
        value->show();
        // The row itself is remembered, not its text, so later value changes reach the label
        // without a rebuild.
        FValueLabels.emplace_back(value, row);
    }
    // Example with two captions 14 pixels high: tops 7 and 24, height 24 + 120 = 144, panel 144 -
    // 41 - 35 = 68 high, bar at 78, buttons at 114. Without rows the height is 127.
    const int height = (rows.empty() ? FirstRowTop : lastTop) + HeightBelowRows;
    FPnInfo->setGeometry(0, CaptionHeight, ClientWidth, height - CaptionHeight - 35);
    FPbMain->setGeometry(BarLeft, FPnInfo->geometry().bottom() - 30, BarWidth, 17);
    FBtnCancel->setGeometry(ClientWidth - 85, height - 30, 75, 25);
    FBtnPause->setGeometry(ClientWidth - 165, height - 30, 75, 25);
    setFixedSize(ClientWidth, height);
    RefreshOptionList(true);
}

void TFormMoveFilesProgress::RefreshOptionList(bool withTexts) {
    if (withTexts) {
        for (const auto& [label, row] : FValueLabels)
            label->setText(row->Value);
        FLbTitle->setText(FTitle);
        setWindowTitle(FTitle);
    }
    // A range of 0 to 0 is Qt's busy indicator. The normal range must be back before a value is
    // set below.
    if (FMarquee)
        FPbMain->setRange(0, 0);
    else
        FPbMain->setRange(0, BarMax);
    if (FTaskBar)
        FTaskBar->SetProgressState(winId(), FMarquee ? TTaskbarProgressState::Indeterminate
                                                     : TTaskbarProgressState::Normal);
    // The stored position itself is cut, so a refresh that runs before a larger total is set loses
    // the excess; set the total first.
    if (FPosition > FTotal)
        FPosition = FTotal;
    if (!FMarquee)
        FPbMain->setValue(MoveProgressBarPosition(FPosition, FTotal));
    // Negative values are raised to 0 first, as the unsigned cast would turn them into huge
    // numbers.
    if (FTaskBar)
        FTaskBar->SetProgressValue(winId(), quint64(std::max<qint64>(FPosition, 0)),
                                   quint64(std::max<qint64>(FTotal, 0)));
    if (IsCustomStyleActive())
        update();
}

// The flag is never reset, so the button is disabled after one click; the window stays until the
// worker lets go of it.
void TFormMoveFilesProgress::CancelClick() {
    FBtnCancel->setEnabled(false);
    FCancel = true;
}

void TFormMoveFilesProgress::closeEvent(QCloseEvent* event) {
    // The worker frees the window; closing it only asks the worker to stop.
    CancelClick();
    event->ignore();
}

std::shared_ptr<IMoveFilesProgress> CreateMoveFilesProgressWindow() {
    return std::make_shared<TMoveFilesProgressView>(CreateForm<TFormMoveFilesProgress>());
}
