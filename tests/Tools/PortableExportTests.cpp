/*
 * Checks which record IDs SelectFolderRecordIDs returns for a folder entry, with and without
 * subfolders. Records are set up first, near misses included, and a table of entries then runs
 * against that one set.
 */
#include "../Database/RecordTestSupport.h"
#include "uPortableExport.h"
#include "uStoredFileNames.h"

#include <gtest/gtest.h>

namespace {

class PortableExportTest : public TRecordFileTest {};

TEST_F(PortableExportTest, SelectsAFoldersRecordsAndItsSubfoldersOnlyWhenAsked) {
    const qint32 own = Record(Write(QStringLiteral("p/Photos/a.jpg")));
    const qint32 below = Record(Write(QStringLiteral("p/Photos/2020/b.jpg")));
    Record(Write(QStringLiteral("p/Photos2/c.jpg")));
    Record(Write(QStringLiteral("x/p/Photos/d.jpg")));
    Record(Write(QStringLiteral("p/photos/e.jpg")));
    // Read as an SQL LIKE pattern, p/Ph%_s would also match p/Photos and p/Phoxos, so the case for
    // this folder expects this single ID.
    const qint32 wild = Record(Write(QStringLiteral("p/Ph%_s/f.jpg")));
    Record(Write(QStringLiteral("p/Phoxos/g.jpg")));
    // A record of a file that is gone and a second record of a file are left out.
    Record(Path(QStringLiteral("p/Photos/gone.jpg")));
    Record(Path(QStringLiteral("p/Photos/a.jpg")));

    const struct {
        const char* Entry;
        bool Subfolders;
        QList<qint32> Ids;
    } cases[] = {
        {"p/Photos", false, {own}},
        {"p/Photos/", true, {own, below}},
        {"p/Photos/a.jpg", true, {own}},
        {"p/Ph%_s", true, {wild}},
        {"p/none", true, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SelectFolderRecordIDs(FContext, Path(QString::fromUtf8(c.Entry)), c.Subfolders), c.Ids)
            << c.Entry;
    }
}

} // namespace
