#pragma once
// The window that lets the user pick a place from the folder tree with an address bar above it. Made
// anew for every call through the registry; closing hides it, and it frees itself once its interface
// is released. GUI thread only.

#include "uThreadForm.h"
#include "uWindowInterfaces.h"

class QPushButton;
class QWidget;
class TPathProvideTreeView;
namespace Zarvik {
class TPathEditor;
}

class TFormSelectLocation : public TThreadForm, public ISelectLocationForm {
    Q_OBJECT
public:
    TFormSelectLocation();
    QString GetFormID() const override { return QStringLiteral("SelectLocation"); }

    // Blocking. flag: the tree lists every place, not only the file system's. The address bar shows
    // the initial path's place, or home when no provider knows it; on OK `location` is a copy of the
    // address bar's place.
    bool Execute(const QString& title, const QString& initialPath, bool flag,
                 std::unique_ptr<Zarvik::TPathItem>& location) override;

    Zarvik::TPathEditor* PePath() const { return FPePath; }
    QWidget* PnExplorer() const { return FPnExplorer; }
    // The tree while Execute runs; null otherwise.
    TPathProvideTreeView* Tree() const { return FTree; }
    QPushButton* BtnOk() const { return FBtnOk; }
    QPushButton* BtnCancel() const { return FBtnCancel; }

    void InterfaceDestroyed() override;

protected:
    void FormCreate() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Finish(bool ok);

    Zarvik::TPathEditor* FPePath = nullptr;
    QWidget* FPnExplorer = nullptr;
    TPathProvideTreeView* FTree = nullptr;
    QPushButton* FBtnOk = nullptr;
    QPushButton* FBtnCancel = nullptr;
};
