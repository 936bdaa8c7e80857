#pragma once
// The small non-modal dialog in which the properties window adds or changes one link of an image: a
// type, a name and a value, the value also from "..." or from a dropped file. It refuses a second
// link of the same type and name and hands the link back through a callback; it never writes to the
// collection. A stay-on-top tool window that frees itself when closed. GUI thread only.

#include "UnitLinksSupport.h"
#include "uDBForm.h"

#include <functional>

class IDBContext;
class QLabel;
class QMimeData;
class QPushButton;
namespace Zarvik {
class TComboBoxExDB;
class TWatermarkedEdit;
class TWatermarkedMemo;
} // namespace Zarvik

// Object names of the dialog's controls, shared with the tests.
namespace EditLinkFormNames {
inline const QString CbLinkType = QStringLiteral("CbLinkType");
inline const QString EdName = QStringLiteral("EdName");
inline const QString EdValue = QStringLiteral("EdValue");
inline const QString BtnChooseLinkValue = QStringLiteral("BtnChooseLinkValue");
inline const QString BtnOk = QStringLiteral("BtnOk");
inline const QString BtnCancel = QStringLiteral("BtnCancel");
inline const QString LblInfo = QStringLiteral("LblInfo");
} // namespace EditLinkFormNames

// What OnLinkSet is asked to do with the link.
constexpr int LinkActionAdd = 0;
constexpr int LinkActionReplace = 1;

// (sender, link, index, action): action LinkActionAdd appends, LinkActionReplace replaces at index.
using TLinkSetCallback = std::function<void(QObject* sender, const TLinkInfo& link, int index, int action)>;
using TLinkEditorClosedCallback = std::function<void(QObject* sender)>;

// The first character of the text that a link cannot carry into the picture's XMP (a control
// character other than tab and line breaks, a non-character, half a surrogate pair); -1 for none.
// Every other character is kept as typed.
qsizetype UnstorableLinkChar(const QString& text);
// The first link tagged LinkTagEditing; 0 when none is.
int EditedLinkIndex(const TLinksInfo& links);
// Some link other than the one at skipIndex (-1: none skipped) has the type and, ignoring letter
// case, the name.
bool LinkNameTaken(const TLinksInfo& links, int type, const QString& name, int skipIndex);
// The value a chosen or dropped file gives a link of the type: 0 the file's record ID ("0" outside
// the collection), 1 the coded image hash, 2 and 3 the file name, 4 the folder itself or the folder
// that holds the file (ending with "/"); 5 and 6 take no file ("" is returned, the value stays).
QString LinkValueForFile(IDBContext* context, int type, const QString& fileName);
bool LinkTypeTakesFile(int type);
// The local files a drag carries, in order.
QStringList DroppedLocalFiles(const QMimeData* mime);

class TFormEditLink : public TDBForm {
    Q_OBJECT
public:
    TFormEditLink();
    ~TFormEditLink() override;
    QString GetFormID() const override { return QStringLiteral("EditLinks"); }

    void Setup(bool isNew, const TLinksInfo& links, TLinkSetCallback onLinkSet,
               TLinkEditorClosedCallback onEditorClosed);

    bool IsNew() const { return FIsNew; }
    int EditIndex() const { return FEditIndex; }
    // Commands, public for the tests.
    void BtnOkClick();
    void BtnCancelClick();
    void BtnChooseLinkValueClick();
    // The first of the files counts.
    void DropFiles(const QStringList& files);
    void AfterFramePainted() override;

protected:
    void FormCreate() override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void LoadLanguage();
    void SetValueFromFile(const QString& fileName);

    QLabel* FImage1 = nullptr;
    QLabel* FLblInfo = nullptr;
    QLabel* FLabel1 = nullptr;
    QLabel* FLabel2 = nullptr;
    QLabel* FLabel3 = nullptr;
    Zarvik::TComboBoxExDB* FCbLinkType = nullptr;
    Zarvik::TWatermarkedEdit* FEdName = nullptr;
    Zarvik::TWatermarkedMemo* FEdValue = nullptr;
    QPushButton* FBtnChooseLinkValue = nullptr;
    QPushButton* FBtnOk = nullptr;
    QPushButton* FBtnCancel = nullptr;
    TLinksInfo FInfo;
    bool FIsNew = true;
    int FEditIndex = 0;
    TLinkSetCallback FOnLinkSet;
    TLinkEditorClosedCallback FOnEditorClosed;
    bool FClosedSent = false;
};

// Makes, sets up and shows the dialog without waiting; the caller keeps the reference (a QPointer)
// until onEditorClosed.
TFormEditLink* CreateEditLinkForm(bool isNew, const TLinksInfo& links, TLinkSetCallback onLinkSet,
                                  TLinkEditorClosedCallback onEditorClosed);

// The dialog's picture; drawn, not loaded.
QImage DrawLinkPicture(int size);
