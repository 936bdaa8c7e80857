#pragma once
// A one-bar progress window with a Cancel button for loops that run on the GUI thread: each
// position lets the application process its events, so Cancel works while the caller loops; the
// caller polls IsCanceled. GUI thread only.

#include "uDBForm.h"

#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;

inline const QString OperationProgressInfoName = QStringLiteral("LbInfo");
inline const QString OperationProgressBarName = QStringLiteral("PrbProgress");
inline const QString OperationProgressCancelName = QStringLiteral("BtnCancel");
constexpr QSize OperationProgressClientSize{394, 90};

class TFormOperationProgress : public TDBForm {
    Q_OBJECT
public:
    // Centred on `owner`, which owns it.
    explicit TFormOperationProgress(QWidget* owner);
    QString GetFormID() const override { return QStringLiteral("OperationProgress"); }

    bool IsCanceled() const { return FCanceled; }
    QProgressBar& Bar() const { return *FBar; }
    // The info text; the bar, the button and the window's height follow the label's height.
    void SetText(const QString& text);

protected:
    void FormCreate() override;
    void showEvent(QShowEvent* event) override;

private:
    QLabel* FInfo;
    QProgressBar* FBar;
    QPushButton* FCancel;
    bool FCanceled = false;
};

class TOperationProgress {
public:
    explicit TOperationProgress(QWidget* owner);
    // The window goes with it.
    ~TOperationProgress();
    TOperationProgress(const TOperationProgress&) = delete;
    TOperationProgress& operator=(const TOperationProgress&) = delete;

    bool IsCanceled() const;
    int GetPosition() const;
    void SetMax(int value);
    // Repaints the window and processes the application's pending events.
    void SetPosition(int value);
    void SetText(const QString& text);
    // Not modal.
    void Show();
    TFormOperationProgress* Window() const { return FWindow; }

private:
    QPointer<TFormOperationProgress> FWindow;
};
