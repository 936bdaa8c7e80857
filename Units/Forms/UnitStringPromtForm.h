#pragma once
// The window that asks for one line of text. Made anew for every question through the registry;
// closing hides it, and it frees itself once its interface is released. GUI thread only.

#include "uDBForm.h"
#include "uWindowInterfaces.h"

class QLabel;
class QPushButton;
namespace Zarvik {
class TWatermarkedEdit;
}

class TFormStringPromt : public TDBForm, public IStringPromtForm {
    Q_OBJECT
public:
    TFormStringPromt();
    QString GetFormID() const override { return QStringLiteral("TextPromt"); }

    bool Execute(const QString& caption, const QString& info, QString& value) override;

    Zarvik::TWatermarkedEdit* EdString() const { return FEdString; }
    QPushButton* BtnOK() const { return FBtnOK; }
    QPushButton* BtnCancel() const { return FBtnCancel; }
    QLabel* LbInfo() const { return FLbInfo; }

    void AfterFramePainted() override;
    void InterfaceDestroyed() override;

protected:
    void FormCreate() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Finish(bool ok);

    QLabel* FLbInfo = nullptr;
    Zarvik::TWatermarkedEdit* FEdString = nullptr;
    QPushButton* FBtnOK = nullptr;
    QPushButton* FBtnCancel = nullptr;
    bool FOk = false;
};

// Uses the font when the machine has it, at the height in pixels; otherwise the window keeps the
// system font.
void UseFontWhenAvailable(QWidget& window, const QString& family, int pixelHeight);
