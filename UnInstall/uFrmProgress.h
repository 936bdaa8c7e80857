#pragma once
// The progress window: a frameless translucent picture that turns grey as the uninstallation goes on
// (per-pixel alpha shows where a compositor runs). Dragged with the left mouse button. GUI thread only,
// except SetProgress.

#include "uDBForm.h"

#include <QImage>

#include <atomic>

class TFrmProgress : public TDBForm {
    Q_OBJECT
public:
    TFrmProgress();
    ~TFrmProgress() override;
    QString GetFormID() const override;

    // Any thread: stores the level 0..255 and, when it changed, queues the redraw ("UPDATE_PROGRESS").
    void SetProgress(int level);
    int Level() const { return FLevel.load(); }
    void SetUninstallMode(bool value) { FUninstallMode = value; }
    // The picture as drawn now.
    QImage Picture() const { return FShown; }

protected:
    void FormCreate() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void Redraw();

    QImage FPicture;
    QImage FShown;
    std::atomic<int> FLevel{0};
    bool FUninstallMode = true;
    QPoint FDragOffset;
};
