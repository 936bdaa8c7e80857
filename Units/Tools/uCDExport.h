#pragma once
// The disc export: the window assembles a layout of files and folders, the worker copies it into
// "<export folder>/<label>/" with the disc index file and, on request, deletes the sources, writes
// a portable collection with a program copy beside it and gives the exported records their disc
// names. Nothing is burnt here: the desktop's burning tool writes the folder to a disc.
//
// The window and the worker share the layout; the worker reaches the window only through a guarded
// pointer, so closing the window during an export is safe (the worker goes on to its end).

#include "uDBForm.h"
#include "uDBThread.h"
#include "uWindowInterfaces.h"

#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

class IActionProgress;
class IDBContext;
class TCDIndexMapping;
class TCDIndexMappingDirectory;
class TGroups;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace Zarvik {
class TLoadingSign;
class TWatermarkedEdit;
} // namespace Zarvik

namespace CDExportNames {
inline const QString Label = QStringLiteral("EdLabel");
inline const QString Location = QStringLiteral("CbPathList");
inline const QString List = QStringLiteral("LvMain");
inline const QString Directory = QStringLiteral("EdOutputFolder");
inline const QString Size = QStringLiteral("EdSize");
inline const QString Add = QStringLiteral("BtnAddItems");
inline const QString Remove = QStringLiteral("BtnRemoveItems");
inline const QString CreateDirectory = QStringLiteral("BtnCreateDirectory");
inline const QString Export = QStringLiteral("BtnExport");
inline const QString Choose = QStringLiteral("BtnChooseDirectory");
inline const QString DeleteFiles = QStringLiteral("CbDeleteAfterExport");
inline const QString ModifyDB = QStringLiteral("CbModifyDB");
inline const QString CreatePortableDB = QStringLiteral("CbCreatePortableDB");
inline const QString LoadingSign = QStringLiteral("LsMain");
inline const QString UpItem = QStringLiteral("[..]");
} // namespace CDExportNames

// How an export ended: Success only when every step that ran did its work.
struct TCDExportOutcome {
    bool Success = false;
    QString DiscFolder; // "<export folder>/<label>/"
};

struct TCDExportOptions {
    QString ToDirectory;
    bool DeleteFiles = false;
    bool ModifyDB = false;
    bool CreatePortableDB = false;
    // GUI thread, once the worker has ended.
    std::function<void(const TCDExportOutcome& outcome)> OnEnd;
};

class TCDExportThread : public TDBThread {
public:
    // Starts the worker at once; it frees itself when it ends. Boxes go over `window` while it lives.
    static TCDExportThread* Create(QWidget* window, const TCDExportOptions& options,
                                   std::shared_ptr<TCDIndexMapping> layout,
                                   std::shared_ptr<IDBContext> context);
    QString GetThreadID() const override { return QStringLiteral("CDExport"); }

protected:
    void Execute() override;

private:
    TCDExportThread(QWidget* window, TCDExportOptions options, std::shared_ptr<TCDIndexMapping> layout,
                    std::shared_ptr<IDBContext> context);

    // The copy and delete walks' report: the running total to the progress window, its closing as
    // the cancel request.
    void Progress(qint64 bytes, bool& terminate);
    // GUI thread, blocking; ID_NONE when the GUI thread refused.
    int Box(const QString& text, const QString& caption, int icon, int buttons);
    void Warn(const QString& text);
    void ShowError(const QString& message);
    void SetOperation(qint64 position, qint64 maximum = -1);
    void SetMaximum(qint64 maximum);
    // False when the user closed the progress window (then the cancel flag is set).
    bool Step(qint64 position);
    bool CreatePortableCollection(const QString& discFolder);
    void CopyRecords(const QString& collectionFile, TGroups& groups);

    QPointer<QWidget> FWindow;
    TCDExportOptions FOptions;
    std::shared_ptr<TCDIndexMapping> FLayout;
    std::shared_ptr<IDBContext> FContext;
    std::shared_ptr<IActionProgress> FProgress;
    std::atomic<bool> FCancel{false};
    qint64 FBytes = 0;
    bool FFailed = false;
};

class TFormCDExport : public TDBForm, public ICDExportForm {
    Q_OBJECT
public:
    // The current collection's layout; tests hand their own collection.
    explicit TFormCDExport(std::shared_ptr<IDBContext> context = nullptr);
    ~TFormCDExport() override;
    QString GetFormID() const override { return QStringLiteral("CDExport"); }

    std::shared_ptr<TCDIndexMapping> Layout() const { return FLayout; }
    // The commands, open to tests.
    void RefreshList();
    void AddItems(const QStringList& names);
    void AddItemsClick();
    void DeleteClick();
    void CreateDirectoryClick();
    void ChooseDirectoryClick();
    void OpenClick();
    void CopyClick();
    void CutClick();
    void PasteClick();
    void ItemActivated(QTreeWidgetItem* item);
    void PathChosen(int index);
    // True when the rename was taken.
    bool RenameItem(QTreeWidgetItem* item, const QString& newName);
    void UpdateMenu();
    // The export button: the checks, then the worker. False when the export did not start.
    bool ExportClick();
    void SetExportDirectory(const QString& folder);
    bool ExportRunning() const { return FRunning; }

protected:
    void FormCreate() override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void LoadLanguage();
    void SetControlsEnabled(bool enabled);
    void ExportEnded(const TCDExportOutcome& outcome);
    QList<TCDIndexMappingDirectory*> SelectedEntries() const;

    std::shared_ptr<IDBContext> FContext;
    std::shared_ptr<TCDIndexMapping> FLayout;
    bool FRunning = false;
    bool FFilling = false;
    QLabel* FInfo = nullptr;
    QLabel* FLabelCaption = nullptr;
    QLabel* FLocationCaption = nullptr;
    QLabel* FDirectoryCaption = nullptr;
    QLabel* FSizeCaption = nullptr;
    Zarvik::TWatermarkedEdit* FLabel = nullptr;
    QComboBox* FLocation = nullptr;
    QTreeWidget* FList = nullptr;
    QLineEdit* FDirectory = nullptr;
    QLineEdit* FSize = nullptr;
    QPushButton* FAdd = nullptr;
    QPushButton* FRemove = nullptr;
    QPushButton* FCreateDirectory = nullptr;
    QPushButton* FExport = nullptr;
    QPushButton* FChoose = nullptr;
    QCheckBox* FDeleteFiles = nullptr;
    QCheckBox* FModifyDB = nullptr;
    QCheckBox* FCreatePortableDB = nullptr;
    Zarvik::TLoadingSign* FLoadingSign = nullptr;
    QMenu* FMenu = nullptr;
    QAction* FOpen = nullptr;
    QAction* FCopy = nullptr;
    QAction* FCut = nullptr;
    QAction* FPaste = nullptr;
    QAction* FDelete = nullptr;
    QAction* FRename = nullptr;
    QAction* FAddItems = nullptr;
};
