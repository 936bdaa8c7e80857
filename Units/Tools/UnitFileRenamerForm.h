#pragma once
// The batch renamer: a set of files renamed at once from a mask with counters, today's date and the
// old name; a set of new names that could collide is refused as a whole; records follow their files.
// The naming, collision and sorting rules are plain routines below the window. GUI thread only.

#include "uDBContext.h"
#include "uDBForm.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QSpinBox;
class QTableWidget;
namespace Zarvik {
class TWebLink;
}

// The mask rewritten for one file: "%fn" the old name without extension, "%date" the short date
// (its "/" made "-"), "%d" the number, "%1d".."%6d" zero-padded, "%h" and "%1h".."%6h" in upper-case
// hexadecimal; each replaced everywhere in turn, ignoring case. Unless changeExtension, a name with
// an extension gets "." and that extension in lower case.
QString MakeNewName(const QString& mask, const QString& oldName, int number, bool changeExtension,
                    const QString& shortDate);
// Today's short date as "%date" gives it.
QString RenamerDate();

// Whether any new name (beside its own old file) equals an old path, a file that exists (`existing`,
// full paths) or a later new name. Exact comparison, as paths compare.
bool FindCollisions(const QStringList& oldPaths, const QStringList& newNames, const QSet<QString>& existing);
// The files (not folders; hidden ones too) in the folders of the paths, as full paths.
QSet<QString> ExistingFilesBeside(const QStringList& paths);
// A new name that cannot name a file in its folder: empty, "." or "..", or holding "/" or NUL.
bool IsValidNewName(const QString& name);

enum class TRenameSort { ByName, BySize, ByNumber, ByModified, ByType };
// What the sorts read of a file: its size and last-write time (0 for a missing file).
struct TRenameFileFacts {
    qint64 Size = 0;
    qint64 Modified = 0;
};
using TRenameFactsReader = std::function<TRenameFileFacts(const QString& path)>;
TRenameFileFacts ReadRenameFileFacts(const QString& path);
// Sorts the paths stably, moving the IDs along.
void SortRenameFiles(TRenameSort sort, QStringList& paths, QList<qint32>& ids,
                     const TRenameFactsReader& facts = ReadRenameFileFacts);

namespace FileRenamerNames {
inline const QString Masks = QStringLiteral("CmMaskList");
inline const QString Add = QStringLiteral("BtAdd");
inline const QString Delete = QStringLiteral("BtDelete");
inline const QString Start = QStringLiteral("SedStartN");
inline const QString Warning = QStringLiteral("WebLinkWarning");
inline const QString Grid = QStringLiteral("ValueListEditor1");
inline const QString ChangeExtension = QStringLiteral("CheckBox1");
inline const QString Ok = QStringLiteral("BtnOK");
inline const QString Cancel = QStringLiteral("BtnCancel");
inline const QString Help = QStringLiteral("BtnHelp");
} // namespace FileRenamerNames

class TFormFastFileRenamer : public TDBForm {
    Q_OBJECT
public:
    TFormFastFileRenamer();
    QString GetFormID() const override { return QStringLiteral("FileRenamer"); }

    // Takes the two lists (index for index) and fills the grid.
    void SetFiles(const QStringList& paths, const QList<qint32>& ids, std::shared_ptr<IDBContext> context);
    void SetMask(const QString& mask);
    QStringList NewNames() const;
    const QStringList& Paths() const { return FPaths; }
    bool WarningShown() const;
    // OK's work: true when the files were renamed (the window then closes).
    bool DoRename();
    void Sort(TRenameSort sort);

protected:
    void FormCreate() override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FillGrid();
    void ComputeNames();
    bool CheckConflicts();
    void ShowConflictError();
    // The first new name that makes no file name in the folder; empty when every one does.
    QString FirstInvalidName() const;
    void ShowInvalidNameError(const QString& name);
    void SaveMasks();

    QStringList FPaths;
    QList<qint32> FIDs;
    std::shared_ptr<IDBContext> FContext;
    QComboBox* FCmMaskList = nullptr;
    QSpinBox* FSedStartN = nullptr;
    Zarvik::TWebLink* FWebLinkWarning = nullptr;
    QTableWidget* FGrid = nullptr;
    QCheckBox* FCheckBox1 = nullptr;
    bool FMasksSaved = false;
};

// Blocking: renames the files through the window, shown modally, in the current collection.
void FastRenameFiles(const QStringList& paths, const QList<qint32>& ids);
