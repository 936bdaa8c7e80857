#pragma once
// The person picker: the persons of the current collection with their pictures, names, comments and
// photo counts, narrowed by a filter box, for a face or for the extended search. Made anew for every
// call through the registry (IFindPersonForm); it frees itself once its interface is released. The
// persons are read and their pictures prepared on a task thread; they join the list one by one on the
// GUI thread while the picker lives in the same state. GUI thread only.

#include "uThreadForm.h"
#include "uWindowInterfaces.h"

#include <QImage>

#include <memory>
#include <vector>

class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QPushButton;
class QLabel;
class TMediaItem;
class TPerson;
class IPeopleRepository;
class IDBContext;
namespace Zarvik {
class TWatermarkedEdit;
class TWebLink;
class TLoadingSign;
class TSaveWindowPos;
} // namespace Zarvik

// The filter as a wildcard mask: lower case, wrapped in "*" unless it holds one already.
QString PersonFilterMask(const QString& filterText);
// Name, a space and the comment, in lower case, match the mask (a text without "." gets one first).
bool PersonMatchesFilter(const QString& name, const QString& comment, const QString& filterText);
// The name column: the name, the comment on a line of its own when not blank, then the photo count.
QString PersonRowText(const QString& name, const QString& comment, const QString& photosLine);
// The person's picture fitted into (size - 4) x (size - 4) with a soft shadow, centred on a size x
// size 32-bit square of `background` at alpha 0. Any thread.
QImage PreparePersonAvatar(const TPerson& person, QSize size, QColor background);

class TFormFindPerson : public TThreadForm, public IFindPersonForm {
    Q_OBJECT
public:
    TFormFindPerson();
    ~TFormFindPerson() override;
    QString GetFormID() const override { return QStringLiteral("SelectPerson"); }

    // Blocking: 0 closed without a choice, 1 `person` holds a copy of the chosen one, 2 create.
    int Execute(const TMediaItem* item, std::unique_ptr<TPerson>& person) override;
    void InterfaceDestroyed() override;

    Zarvik::TWatermarkedEdit* WedPersonFilter() const { return FWedPersonFilter; }
    QTreeWidget* LvPersons() const { return FLvPersons; }
    Zarvik::TWebLink* WlCreatePerson() const { return FWlCreatePerson; }
    Zarvik::TLoadingSign* LsMain() const { return FLsMain; }
    QPushButton* BtnOk() const { return FBtnOk; }
    QPushButton* BtnCancel() const { return FBtnCancel; }
    // Whether the task thread has delivered every person.
    bool IsLoaded() const { return FLoaded; }
    int FormResult() const { return FFormResult; }

protected:
    void FormCreate() override;
    void keyPressEvent(QKeyEvent* event) override;
    void AfterFramePainted() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadList();
    // GUI thread, from the task: false ends the loading (the person is freed).
    void AddLoadedPerson(std::unique_ptr<TPerson> person, const QImage& avatar);
    void AddPersonToList(int index);
    void ApplyFilter();
    void SelectPerson();
    void Finish(int result);
    void SelectionChanged();

    std::shared_ptr<IDBContext> FContext;
    std::shared_ptr<IPeopleRepository> FPeople;
    std::unique_ptr<TMediaItem> FInfo;
    std::vector<std::unique_ptr<TPerson>> FPersons;
    std::vector<QImage> FAvatars;
    int FFormResult = ResultNone;
    bool FLoaded = false;
    bool FCreating = true;

    QLabel* FLbFindPerson = nullptr;
    QLabel* FSearchIcon = nullptr;
    Zarvik::TWatermarkedEdit* FWedPersonFilter = nullptr;
    QTreeWidget* FLvPersons = nullptr;
    Zarvik::TWebLink* FWlCreatePerson = nullptr;
    Zarvik::TLoadingSign* FLsMain = nullptr;
    QPushButton* FBtnOk = nullptr;
    QPushButton* FBtnCancel = nullptr;
    QTimer* FTmrSearch = nullptr;
    Zarvik::TSaveWindowPos* FSaveWindowPos = nullptr;
};
