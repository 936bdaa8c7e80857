#pragma once
// Where exported discs are found now. SelectCDLocation lets the user pick a disc's index file or a
// folder and maps the disc; the insert-disc dialog (TFormCDMapInfo, reached only through AskForCD,
// which start-up installs as the disc mapping's ask callback) asks for one disc; the mapper window
// (TFormCDMapper, the single ICDMapperForm) lists every disc met in this run and mounts, unmounts,
// explores and refreshes them. GUI thread only; every call here blocks on its window or dialog.

#include "uDBForm.h"
#include "uMediaItem.h"
#include "uWindowInterfaces.h"

#include <memory>

class IDBContext;
class QLineEdit;
class QLabel;
class QPushButton;
class QTreeWidget;
class QAction;

namespace CDMapperNames {
inline const QString Info = QStringLiteral("LabelInfo");
inline const QString DiscName = QStringLiteral("EdCDName");
inline const QString DontAsk = QStringLiteral("BtnDontAskAgain");
inline const QString SelectDrive = QStringLiteral("BtnSelectDrive");
inline const QString Cancel = QStringLiteral("BtnCancel");
inline const QString List = QStringLiteral("CDMappingListView");
inline const QString Remove = QStringLiteral("BtnRemoveCDLocation");
inline const QString Add = QStringLiteral("BtnAddCDLocation");
inline const QString Ok = QStringLiteral("BtnOk");
inline const QString Explore = QStringLiteral("ExploreCD1");
inline const QString Unmount = QStringLiteral("DismountCD1");
inline const QString Refresh = QStringLiteral("RefreshDBFilesOnCD1");
} // namespace CDMapperNames

// Lets the user choose the index file or a folder and maps the disc found there; the loaded label,
// "" when nothing was mapped. A folder without index file maps only when a required label is given
// and the user accepts the folder as that disc's root.
QString SelectCDLocation(QWidget* owner, const QString& requiredLabel);
void SelectCDLocation(QWidget* owner, const QString& requiredLabel, QString& loadedLabel);
// The insert-disc dialog for the label; true only when that very disc was mapped.
bool AskForCD(const QString& label);
// Start-up: the disc mapping asks through AskForCD.
void InstallAskForCD();
// A new explorer window at the folder, shown.
void ExploreFolder(const QString& folder);
// The records of the disc's pictures ("::label::…", the label lower-cased), marked selected.
void FindDiscRecords(const std::shared_ptr<IDBContext>& context, const QString& label,
                     TMediaItemCollection& items);

class TFormCDMapInfo : public TDBForm {
    Q_OBJECT
public:
    TFormCDMapInfo();
    QString GetFormID() const override { return QStringLiteral("MapCDInfo"); }
    // Blocking: shows the dialog modally for the label and tells whether it was mapped.
    bool Execute(const QString& label);
    // Execute's first step without the modal run: keeps the label and translates the texts.
    void Prepare(const QString& label);
    bool Result() const { return FResult; }
    // The buttons' work, open to tests.
    void SelectDriveClick();
    void DontAskClick();

protected:
    void FormCreate() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void LoadLanguage();

    QString FCDLabel;
    bool FResult = false;
    QLabel* FInfo = nullptr;
    QLabel* FDiscLabel = nullptr;
    QLineEdit* FDiscName = nullptr;
    QPushButton* FDontAsk = nullptr;
    QPushButton* FSelectDrive = nullptr;
    QPushButton* FCancel = nullptr;
};

class TFormCDMapper : public TDBForm, public ICDMapperForm {
    Q_OBJECT
public:
    // The current collection's discs; tests hand their own collection.
    explicit TFormCDMapper(std::shared_ptr<IDBContext> context = nullptr);
    QString GetFormID() const override { return QStringLiteral("CDMapper"); }

    void FillList();
    // The commands, open to tests; they act on the selected row.
    void MountClick();
    void UnmountClick();
    void ExploreClick();
    void RefreshClick();
    void RowDoubleClicked();
    // Shows or hides the popup menu's commands for the selection.
    void UpdateMenu();

protected:
    void FormCreate() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString SelectedLabel() const;
    QString SelectedLocation() const;

    std::shared_ptr<IDBContext> FContext;
    QLabel* FInfo = nullptr;
    QTreeWidget* FList = nullptr;
    QPushButton* FRemove = nullptr;
    QPushButton* FAdd = nullptr;
    QPushButton* FOk = nullptr;
    QAction* FExplore = nullptr;
    QAction* FUnmount = nullptr;
    QAction* FRefresh = nullptr;
};
