#include "uPortableExport.h"

#include "uDBContext.h"
#include "uDBDataSets.h"
#include "uDBFiles.h"
#include "uDBQueryParams.h"
#include "uPathUtils.h"
#include "uStoredFileNames.h"

#include <QFileInfo>

namespace {

// Without subfolders the folder's checksum narrows the search to its own records.
const QString OwnFolderSQL =
    QStringLiteral(
        "Select ID, FFileName From $DB$ where FolderCRC = :FolderCRC and (FFileName Like :FolderA") +
    LikeEscapeClause + u')';
const QString SubfoldersSQL =
    QStringLiteral("Select ID, FFileName From $DB$ where (FFileName Like :FolderA") + LikeEscapeClause + u')';

} // namespace

QList<qint32> SelectFolderRecordIDs(const std::shared_ptr<IDBContext>& context, const QString& entry,
                                    bool includeSubfolders) {
    const QFileInfo info(entry);
    const bool isFile = info.isFile();
    const QString folder = WithoutTrailingSlash(isFile ? FolderOfFile(entry) : entry);
    const QString storedFile = isFile ? ToStoredFileName(entry) : QString();
    const QString prefix = ToStoredFileName(folder) + u'/';
    // A single file is its own record only.
    const bool withSubfolders = includeSubfolders && !isFile;

    TCollectionQuery query = context->NewQuery(cmRead);
    SetSQL(*query, withSubfolders ? SubfoldersSQL : OwnFolderSQL);
    if (!withSubfolders)
        query->SetParamByName(QStringLiteral("FolderCRC"), FolderPathCRC(folder, false));
    query->SetParamByName(QStringLiteral("FolderA"),
                          isFile ? EscapeLikePattern(storedFile) : EscapeLikePattern(prefix) + u'%');
    SetForwardOnly(*query);
    OpenDataSet(*query);
    QList<qint32> ids;
    for (; !query->Eof(); query->Next()) {
        const QString stored = query->FieldByName(QStringLiteral("FFileName")).AsString();
        bool taken;
        if (isFile)
            taken = stored == storedFile;
        else
            taken =
                stored.startsWith(prefix) && (withSubfolders || !stored.mid(prefix.size()).contains(u'/'));
        if (taken)
            ids.append(query->FieldByName(QStringLiteral("ID")).AsInteger());
    }
    return ids;
}
