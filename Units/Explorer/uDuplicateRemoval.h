#pragma once
// Removing duplicates from the collection's duplicates place: for every set of folders holding copies
// of one image the user says once which folder's copies stay; one copy per image stays, the others'
// information is merged into its record, their files go to the trash and their records are marked
// deleted. The decisions and the plan (PlanDuplicateRemoval) are pure over the items, a folder chooser
// and a file test; TDuplicateRemoval asks, confirms and carries the plan out. GUI thread.

#include "uMediaItem.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class IDBContext;
class IFileOperationUI;
class TDBForm;

// One decision: the folders (without trailing "/") copies of one image were found in, and the one
// whose copies stay.
struct TUserDuplicateChoose {
    QStringList Directories;
    QString Selected;
    QStringList Reserved; // stays empty
};

// One image whose records are merged: the copies whose information goes into the target.
struct TMergeInfo {
    std::vector<std::unique_ptr<TMediaItem>> Items;
    std::unique_ptr<TMediaItem> Target;
};

struct TDuplicatePlan {
    bool Cancelled = false; // a folder question was cancelled: nothing is to change
    std::vector<TUserDuplicateChoose> Decisions;
    std::vector<std::unique_ptr<TMediaItem>> Keep;
    std::vector<std::unique_ptr<TMediaItem>> Delete;
    std::vector<TMergeInfo> Merges;
    // Copies that would go but are other files than the one that stays and hold information it lacks:
    // they stay, and the user is told.
    std::vector<std::unique_ptr<TMediaItem>> Differing;
    int ChosenTargets = 0;        // targets chosen among the group rather than by a decision
    qint64 ChosenTargetsSize = 0; // their file sizes

    bool Empty() const { return Delete.empty() && Merges.empty(); }
    int MergeItemCount() const;
};

// The folder of a file: everything before the last "/", compared exactly.
QString DuplicateFolderOf(const QString& fileName);
// Asked with the folders of one image; the folder whose copies stay, "" to cancel.
using TDuplicateFolderChooser = std::function<QString(const QStringList& folders)>;
using TDuplicateFileExists = std::function<bool(const QString& fileName)>;
// Whether the existing copy `other` may not go for `kept`: it is another file and holds information
// `kept` lacks. Empty: no copy differs.
using TDuplicateDiffers = std::function<bool(const TMediaItem& kept, const TMediaItem& other)>;
// The decisions (asking where needed) and the plan. Items are grouped by ImageHash.
TDuplicatePlan PlanDuplicateRemoval(const TMediaItemCollection& items, const TDuplicateFolderChooser& choose,
                                    const TDuplicateFileExists& exists,
                                    const TDuplicateDiffers& differs = {});

// Whether `kept` holds every piece of the information of `other` a user gave or a file carries: its
// keywords, comment, date and time, rating, groups and links (an empty one is held by any).
bool HoldsInfoOf(const TMediaItem& kept, const TMediaItem& other);
// Blocking on the files: they hold the same bytes. A file that cannot be read is no copy of anything.
bool SameFileBytes(const QString& a, const QString& b);

// What carrying a plan out deletes and marks: files (existing, each once, never a kept target's) and
// record IDs (each once, never a target's).
struct TDuplicateActions {
    QStringList Files;
    QList<qint32> IDs;
};
TDuplicateActions DuplicateActions(const TDuplicatePlan& plan, const TDuplicateFileExists& exists);

// The confirmation: "{0} duplicates ({1}) … {2} original items ({3}) …" filled from the plan.
QString DuplicateQuestion(const QString& translatedFormat, const TDuplicatePlan& plan);

class TDuplicateRemoval {
public:
    static inline const QString QuestionFormat =
        QStringLiteral("Do you really want to delete {0} duplicates ({1}) to recycle bin? {2} original items "
                       "({3}) will remain on "
                       "your drive!");
    static inline const QString ImpossibleText = QStringLiteral(
        "Automatically removing of duplicates is impossible. Please try to remove the duplicates manually!");
    // Said with the question, or instead of it when nothing else would go.
    static inline const QString DifferingText =
        QStringLiteral("These files show the same picture as the copy that stays but hold information it "
                       "lacks (keywords, date, rating or other), so they stay: {0}");

    TDuplicateRemoval(TDBForm& form, std::shared_ptr<IDBContext> context);
    // The whole removal for the items; the window is shaded throughout. True when the user confirmed
    // and copies went.
    bool Execute(const TMediaItemCollection& items);

    // Seams: the file test and the trash's asking side (silent by default).
    TDuplicateFileExists FileExists;
    std::function<std::shared_ptr<IFileOperationUI>()> FileOperationUI;

private:
    QString ChooseFolder(const QStringList& folders);
    bool Carry(const TDuplicatePlan& plan);

    TDBForm& FForm;
    std::shared_ptr<IDBContext> FContext;
};
