#pragma once
// Every file and folder choice of the program. The wrappers collect what the caller sets and hand
// one request to the file dialog service, which shows the dialog: by default Qt's, installed at
// start-up (the picture dialogs are Qt's own with a preview panel; the others may be the desktop's).
// Tests install a service that answers. Without a service every dialog counts as cancelled, so
// nothing ever waits on a dialog nobody sees. GUI thread only.
//
// Filters keep the program's form: display names and masks alternating, separated by "|", masks
// separated by ";" ("Lumoria Files (*.lumoria)|*.lumoria").

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QFileInfo;
class QObject;
class QSortFilterProxyModel;
class QWidget;

// Which files an open dialog lists; folders are always listed.
using TFileItemFilter = std::function<bool(const QFileInfo& file)>;

// What a dialog may be asked to do beyond its kind.
enum TFileDialogOption : unsigned {
    fdoPickFolders = 1,
    fdoAllowMultiSelect = 2,
    fdoPathMustExist = 4,
    fdoFileMustExist = 8,
    fdoForceFileSystem = 16,
    fdoStrictFileTypes = 32,
    fdoForcePreviewPaneOn = 64,
    // A save dialog takes an existing name without asking: the caller asks before it replaces the file.
    fdoCallerConfirmsOverwrite = 128,
};
using TFileDialogOptions = unsigned;

enum class TFileDialogKind { fdkOpen, fdkSave };

struct TFileDialogRequest {
    TFileDialogKind Kind = TFileDialogKind::fdkOpen;
    QWidget* Owner = nullptr;
    QString Title;
    QString Directory; // the folder it opens in; "" the dialog's own choice
    QString FileName;  // the name it proposes
    QStringList NameFilters;
    int FilterIndex = 0; // 1-based; 0 the first
    TFileDialogOptions Options = 0;
    TFileItemFilter ItemFilter; // none: every file is listed
};

struct TFileDialogAnswer {
    bool Accepted = false;
    QStringList Files;   // absolute paths; a folder when folders were picked
    int FilterIndex = 0; // 1-based, of the chosen name filter; 0 when unknown
};

class IFileDialogService {
public:
    virtual ~IFileDialogService() = default;
    // Blocking: shows the dialog and tells what the user chose.
    virtual TFileDialogAnswer Execute(const TFileDialogRequest& request) = 0;
};

// Installs the service (nullptr: none) and returns the one installed before.
std::shared_ptr<IFileDialogService> SetFileDialogService(std::shared_ptr<IFileDialogService> service);
std::shared_ptr<IFileDialogService> FileDialogService();
// The service on QFileDialog; part of the start-up registration.
std::shared_ptr<IFileDialogService> CreateQtFileDialogService();

// The proxy the dialogs filter their items with, over a QFileSystemModel.
QSortFilterProxyModel* CreateFileItemFilterProxy(TFileItemFilter filter, QObject* parent);

// "Name|mask;mask|Name|mask" as Qt name filters "Name (mask mask)", in order; a display name that
// already ends in a bracketed list has it replaced by the masks. An unpaired last part is dropped.
QStringList FilterToNameFilters(const QString& filter);
// The 1-based position of the name filter in the list; 0 when it is not there.
int NameFilterIndex(const QStringList& nameFilters, const QString& nameFilter);

// The state every wrapper shares.
class TDBFileDialogBase {
public:
    explicit TDBFileDialogBase(TFileDialogKind kind, QWidget* owner = nullptr);
    virtual ~TDBFileDialogBase() = default;

    // True when the user confirmed.
    bool Execute();
    // The chosen file; the first when several were chosen.
    QString FileName() const;
    // The dialog opens in the path's folder and proposes its last part.
    void SetFileName(const QString& path);
    // The dialog opens in the folder, proposing no name.
    void SetDirectory(const QString& folder) { FRequest.Directory = folder; }
    void SetFilter(const QString& filter);
    QString Filter() const { return FFilter; }
    // 1-based.
    void SetFilterIndex(int index);
    int FilterIndex() const { return FFilterIndex; }
    void SetTitle(const QString& title) { FRequest.Title = title; }
    // Files the filter refuses are not listed (the dialog is then Qt's own, not the desktop's).
    void SetItemFilter(TFileItemFilter filter) { FRequest.ItemFilter = std::move(filter); }

protected:
    void AddOptions(TFileDialogOptions options) { FRequest.Options |= options; }
    const QStringList& ChosenFiles() const { return FAnswer.Files; }
    int ChosenFilterIndex() const { return FAnswer.FilterIndex; }

private:
    TFileDialogRequest FRequest;
    TFileDialogAnswer FAnswer;
    QString FFilter;
    int FFilterIndex = 0;
};

class DBOpenDialog : public TDBFileDialogBase {
public:
    explicit DBOpenDialog(QWidget* owner = nullptr) : TDBFileDialogBase(TFileDialogKind::fdkOpen, owner) {}
    // Folders are picked instead of files.
    void ChooseFolderMode() { AddOptions(fdoStrictFileTypes | fdoPickFolders | fdoPathMustExist); }
    void MultiSelectMode() {
        AddOptions(fdoAllowMultiSelect | fdoForceFileSystem | fdoPathMustExist | fdoFileMustExist |
                   fdoForcePreviewPaneOn);
    }
    // Every chosen name.
    QStringList Files() const { return ChosenFiles(); }
    using TDBFileDialogBase::AddOptions;
};

class DBSaveDialog : public TDBFileDialogBase {
public:
    explicit DBSaveDialog(QWidget* owner = nullptr) : TDBFileDialogBase(TFileDialogKind::fdkSave, owner) {}
};

class DBOpenPictureDialog : public TDBFileDialogBase {
public:
    explicit DBOpenPictureDialog(QWidget* owner = nullptr);

private:
    using TDBFileDialogBase::SetFileName; // the picture dialog proposes no file
};

class DBSavePictureDialog : public TDBFileDialogBase {
public:
    explicit DBSavePictureDialog(QWidget* owner = nullptr);
    // The filter chosen when the dialog closed (the one set before when it tells none).
    int GetFilterIndex() const;
    using TDBFileDialogBase::AddOptions;
};

// SelectFolderEx with no initial folder.
QString SelectFolder(QWidget* owner, const QString& title);
// The chosen folder without a trailing "/" (the root stays "/"); "" when cancelled.
QString SelectFolderEx(QWidget* owner, const QString& title, const QString& initialFolder = QString());
// The chosen folder with a trailing "/"; the initial folder when cancelled. The routine that other
// parts call SelectDirectoryDialog.
QString SelectDirectorySimple(QWidget* owner, const QString& title, const QString& initialFolder);
