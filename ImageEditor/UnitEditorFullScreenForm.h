#pragma once
// The editor's picture alone on its monitor: frameless, on top, maximised, shrunk to fit and centred
// on a background that starts black in every view. A passive view of a copy taken by Prepare. GUI
// thread.

#include "uDBForm.h"

#include <QImage>
#include <QSize>

class QMenu;

// The size the picture shows at: its own when it fits the monitor, else shrunk keeping its ratio.
QSize FullScreenDisplaySize(QSize image, QSize monitor);

class TEditorFullScreenForm : public TDBForm {
    Q_OBJECT
public:
    TEditorFullScreenForm();
    QString GetFormID() const override { return QStringLiteral("Editor"); }

    void SetImage(const QImage& image) { FImage = image; }
    // Sizes the shown picture for the monitor the window is on (or `monitor` when given).
    void Prepare(QSize monitor = QSize());
    const QImage& ViewBitmap() const { return FView; }
    QColor BackgroundColor() const { return FBackground; }
    void SelectBackgroundColor();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QImage FImage;
    QImage FView;
    QColor FBackground = Qt::black;
    QMenu* FMenu = nullptr;
};
