#pragma once
// A memo that does not react to mouse buttons itself: left press, left double click, right press
// and both releases never reach it. With TransparentMouse each is sent to the parent widget as the
// same event at the position received (the memo's coordinates). Both releases first clear the
// application's override cursor. No menu opens from the mouse; the keyboard's menu key still opens one. It
// keeps the style's edit colours. GUI thread only.

#include <QPlainTextEdit>

class TZvMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TZvMemo(QWidget* parent = nullptr);

    bool TransparentMouse() const { return FTransparentMouse; }
    void SetTransparentMouse(bool value) { FTransparentMouse = value; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool FTransparentMouse = false;
};
