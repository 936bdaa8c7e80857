// The explorer's portable-collection and disc index commands, beside the other item commands.

#include "ExplorerUnit.h"
#include "UnitDBFileDialogs.h"
#include "uCDIndexFile.h"
#include "uCommandSeams.h"
#include "uDBContext.h"
#include "uDBDataSets.h"
#include "uDBQueryParams.h"
#include "uDiscMapping.h"
#include "uExplorerTaskCommands.h"
#include "uFormatEx.h"
#include "uLogger.h"
#include "uMessageBoxDB.h"
#include "uPathUtils.h"
#include "uStoredFileNames.h"

#include <QFileInfo>

namespace {

const QString SubfolderRecordsSQL =
    QStringLiteral("SELECT FFileName FROM $DB$ WHERE (FFileName LIKE :FolderA") + LikeEscapeClause + u')';

// Whether the collection holds a record in a folder below `folder`. The pattern only narrows the
// search; the prefix is checked exactly.
bool HasSubfolderRecords(const std::shared_ptr<IDBContext>& context, const QString& folder) {
    const QString prefix = ToStoredFileName(WithoutTrailingSlash(folder)) + u'/';
    TCollectionQuery query = context->NewQuery(cmRead);
    SetSQL(*query, SubfolderRecordsSQL);
    query->SetParamByName(QStringLiteral("FolderA"), EscapeLikePattern(prefix) + QStringLiteral("%/%"));
    SetForwardOnly(*query);
    OpenDataSet(*query);
    for (; !query->Eof(); query->Next()) {
        const QString stored = query->FieldByName(QStringLiteral("FFileName")).AsString();
        if (stored.startsWith(prefix) && stored.mid(prefix.size()).contains(u'/'))
            return true;
    }
    return false;
}

// The folder the viewer and its collection are made in: the user's choice, the shown folder proposed.
// Empty when the user cancelled.
QString PortableViewerFolder(TExplorerForm& form, const QString& shown) {
    return SelectFolderEx(&form, form.L(QStringLiteral("Choose the folder for the portable viewer")), shown);
}

} // namespace

void TExplorerTaskCommands::MakePortableFolderClick() {
    const auto context = FForm.Context();
    const QString folder = FForm.CurrentPath().Path;
    if (!context || folder.isEmpty())
        return;
    bool include = false;
    try {
        include = HasSubfolderRecords(context, folder) &&
                  MessageBoxDB(&FForm, FForm.L(QStringLiteral("Include subfolders?")),
                               FForm.L(QStringLiteral("Question")), TD_ICON_QUESTION,
                               TD_BUTTON_OK | TD_BUTTON_CANCEL) == ID_OK;
    } catch (const std::exception& e) {
        EventLogException(e);
        return;
    }
    const QString destination = PortableViewerFolder(FForm, folder);
    if (!destination.isEmpty())
        RunSaveQuery(context, destination, include, {folder});
}

void TExplorerTaskCommands::MakePortableItemsClick() {
    const auto context = FForm.Context();
    QStringList entries;
    for (int row : SelectedRows()) {
        const TExplorerFileInfo* info = InfoOfRow(row);
        if (info && (info->FileType == EXPLORER_ITEM_FOLDER || info->FileType == EXPLORER_ITEM_IMAGE))
            entries.append(info->FileName);
    }
    if (!context || entries.isEmpty())
        return;
    const QString destination = PortableViewerFolder(FForm, FForm.CurrentPath().Path);
    if (!destination.isEmpty())
        RunSaveQuery(context, destination, false, entries);
}
