// The numbers of pictures the program shows for the collection (the collection panel of each window, the
// folders of "Browse directories" in the list and in the folder tree, the calendar's years in the tree)
// and its "Missed items", while another program copies pictures into the watched folders, deletes some
// and puts one back.
#include "ExplorerWindowSupport.h"
#include "PrivatePhotoSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Scenario;

namespace {

class CollectionCountScenario : public TScenario {};

const QString BrowsePrefix = QStringLiteral("Collection\\Browse\\");
const QString MissedPlace = QStringLiteral("Collection\\Missed");
const QString CalendarPlace = QStringLiteral("Date");
const QString CalendarPrefix = QStringLiteral("Date\\");

// The records the collection holds a picture for: not marked deleted, not missing. A folder narrows
// them to the files below it.
int LiveRecords(const QString& folder = QString()) {
    const TCollectionFile collection = CurrentCollection();
    if (folder.isEmpty())
        return collection
            .Value(QStringLiteral("SELECT COUNT(*) FROM ImageTable WHERE Attr <> 1 AND Attr <> 4"))
            .toInt();
    const QString prefix = WithoutSlash(folder) + u'/';
    return collection
        .Value(QStringLiteral("SELECT COUNT(*) FROM ImageTable WHERE Attr <> 1 AND Attr <> 4 "
                              "AND substr(FFileName, 1, length(?)) = ?"),
               {prefix, prefix})
        .toInt();
}

// The live records with a date taken in the calendar's place ("Date\\2021", "Date\\2021\\7"); 0 for
// another place. The collection keeps dates as days since 30 December 1899.
int LiveRecordsOnDate(const QString& place) {
    const QStringList parts = place.split(u'\\', Qt::SkipEmptyParts);
    if (parts.size() < 2 || parts.front() != QStringLiteral("Date"))
        return 0;
    static const QStringList formats = {QStringLiteral("%Y"), QStringLiteral("%m"), QStringLiteral("%d")};
    QString sql =
        QStringLiteral("SELECT COUNT(*) FROM ImageTable WHERE Attr <> 1 AND Attr <> 4 AND IsDate <> 0 "
                       "AND DateToAdd > 1900");
    QVariantList values;
    for (int i = 1; i < parts.size() && i <= formats.size(); ++i) {
        sql += QStringLiteral(" AND CAST(strftime('%1', DateToAdd + 2415018.5) AS INTEGER) = ?")
                   .arg(formats[i - 1]);
        values << parts[i].toInt();
    }
    return CurrentCollection().Value(sql, values).toInt();
}

// "Name (12)" gives 12; a caption without a number gives 0, as a folder without records shows.
int CountInCaption(const QString& caption) {
    static const QRegularExpression number(QStringLiteral("\\((\\d+)\\)$"));
    const QRegularExpressionMatch match = number.match(caption);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// Every count a window shows that disagrees with the collection file, as "where: shown, counted";
// empty when all agree.
QStringList WrongCounts(TExplorerForm& window, const QString& name) {
    QStringList wrong;
    const int live = LiveRecords();
    if (const int shown = ShownCollectionCount(window); shown != live)
        wrong << QStringLiteral("%1 panel: %2, counted %3").arg(name).arg(shown).arg(live);
    // The folders of the list.
    TExplorer explorer(&window);
    TExplorerItemModel& model = window.ItemList().Model();
    for (int row = 0; row < model.Count(); ++row) {
        const TExplorerFileInfo* info = model.InfoAt(row);
        if (!info || !info->FileName.startsWith(BrowsePrefix))
            continue;
        const QString caption = CaptionOf(explorer, QFileInfo(info->FileName).fileName());
        const int counted = LiveRecords(info->FileName.mid(BrowsePrefix.size()));
        if (CountInCaption(caption) != counted)
            wrong << QStringLiteral("%1 list: \"%2\", counted %3").arg(name, caption).arg(counted);
    }
    // The folders of the tree.
    const TPathProvideTreeView* tree = window.FolderTree();
    if (!tree)
        return wrong << name + QStringLiteral(" has no folder tree");
    const std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < tree->model()->rowCount(parent); ++row) {
            const QModelIndex node = tree->model()->index(row, 0, parent);
            walk(node);
            const Zarvik::TPathItem* item = tree->ItemOf(node);
            const QString path = item ? item->GetPath() : QString();
            const bool folder = path.startsWith(BrowsePrefix);
            if (!folder && !path.startsWith(CalendarPrefix))
                continue;
            const QString caption = node.data(Qt::DisplayRole).toString();
            const int counted = folder ? LiveRecords(path.mid(BrowsePrefix.size())) : LiveRecordsOnDate(path);
            if (CountInCaption(caption) != counted)
                wrong << QStringLiteral("%1 tree: \"%2\", counted %3").arg(name, caption).arg(counted);
        }
    };
    walk(QModelIndex());
    return wrong;
}

// The two windows come to show what the collection file holds by themselves (no F5), within a few
// seconds of the change being recorded.
void ExpectCountsAgree(TExplorerForm& first, TExplorerForm& second, const char* step) {
    QStringList wrong;
    const bool agree = WaitFor(
        [&] {
            wrong =
                WrongCounts(first, QStringLiteral("first")) + WrongCounts(second, QStringLiteral("second"));
            return wrong.isEmpty();
        },
        5000);
    EXPECT_TRUE(agree) << step << ": " << wrong.join(QStringLiteral("; ")).toStdString();
}

// What "Missed items" lists, sorted.
QStringList SortedNames(const TExplorer& explorer) {
    QStringList names = explorer.Names();
    names.sort();
    return names;
}

TEST_F(CollectionCountScenario, EveryCountFollowsPicturesCopiedDeletedAndPutBackInEveryWindow) {
    const QString pictures = HomePath(QStringLiteral("Pictures"));
    const QStringList trip = MakePhotos(pictures + QStringLiteral("/Trip"), 4);
    const QStringList home = MakePhotos(pictures + QStringLiteral("/Home"), 3, 11);
    const QStringList downloads = MakePhotos(HomePath(QStringLiteral("Downloads")), 2, 21);
    Answer(QStringLiteral("Do you really want to delete this information from collection?"), ID_OK);
    const int code = RunProgram([&] {
        TExplorer first = WaitForExplorer();
        ASSERT_TRUE(WaitFor([] { return LiveRecords() == 7; }))
            << "the first synchronisation recorded " << LiveRecords() << " pictures of 7";
        ASSERT_TRUE(WaitForCollectionToSettle()) << "the first synchronisation did not end";
        // The calendar's years in the tree, and the folders in the list and the tree.
        first.Open(CalendarPlace);
        ASSERT_TRUE(WaitFor([&] { return !TreeChildren(first, CalendarPlace).isEmpty(); }))
            << "the tree lists no year";
        first.Open(BrowsePrefix + pictures);
        ASSERT_TRUE(WaitFor([&] {
            return first.Shows(QStringLiteral("Trip")) && first.Shows(QStringLiteral("Home"));
        })) << first.Names().join(u',').toStdString();
        first.ChooseFromItemMenu(QStringLiteral("Home"), QStringLiteral("New Window"));
        ASSERT_TRUE(WaitFor([&] { return ExplorerWindows().size() == 2; }, 10000)) << "no second window";
        TExplorerForm* secondForm = nullptr;
        for (TExplorerForm* window : ExplorerWindows())
            if (window != &first.Form())
                secondForm = window;
        ASSERT_NE(secondForm, nullptr);
        TExplorer second(secondForm);
        ASSERT_TRUE(second.WaitUntilListed());
        ExpectCountsAgree(first.Form(), second.Form(), "at the start");
        second.Open(MissedPlace);
        EXPECT_TRUE(second.Names().isEmpty()) << second.Names().join(u',').toStdString();

        // Copied in.
        const QString copiedA = pictures + QStringLiteral("/Trip/Beach.jpg");
        const QString copiedB = pictures + QStringLiteral("/Trip/Dunes.jpg");
        ASSERT_TRUE(QFile::copy(downloads[0], copiedA));
        ASSERT_TRUE(QFile::copy(downloads[1], copiedB));
        ASSERT_TRUE(WaitFor([&] { return LiveRecords() == 9; })) << "the copies were not recorded";
        ASSERT_TRUE(WaitForCollectionToSettle());
        ExpectCountsAgree(first.Form(), second.Form(), "after two copies");

        // Deleted; the first one kept aside to be put back.
        const QString kept = HomePath(QStringLiteral("Downloads/Kept.jpg"));
        ASSERT_TRUE(QFile::copy(trip[0], kept));
        const QStringList deleted = {trip[0], trip[1], home[0]};
        for (const QString& file : deleted)
            ASSERT_TRUE(QFile::remove(file));
        ASSERT_TRUE(WaitFor([&] { return LiveRecords() == 6; })) << "the deletions were not recorded";
        ASSERT_TRUE(WaitForCollectionToSettle());
        ExpectCountsAgree(first.Form(), second.Form(), "after three deletions");
        const auto names = [](const QStringList& files) {
            QStringList result;
            for (const QString& file : files)
                result << QFileInfo(file).fileName();
            result.sort();
            return result;
        };
        EXPECT_TRUE(WaitFor([&] { return SortedNames(second) == names(deleted); }, 5000))
            << "\"Missed items\" lists " << second.Names().join(u',').toStdString();

        // One put back.
        ASSERT_TRUE(QFile::copy(kept, trip[0]));
        ASSERT_TRUE(WaitFor([&] { return LiveRecords() == 7; })) << "the file put back was not recorded";
        ASSERT_TRUE(WaitForCollectionToSettle());
        ExpectCountsAgree(first.Form(), second.Form(), "after one was put back");
        EXPECT_TRUE(WaitFor(
            [&] {
                return SortedNames(second) == names({trip[1], home[0]});
            },
            5000))
            << "\"Missed items\" lists " << second.Names().join(u',').toStdString();

        // A missed item deleted there leaves the collection and the list for good.
        ASSERT_TRUE(second.WaitUntilListed());
        second.Select(QFileInfo(home[0]).fileName());
        second.Key(Qt::Key_Delete);
        ASSERT_TRUE(WaitFor([&] { return CurrentCollection().RecordsOf(home[0]) == 0; }))
            << "the record of the missed item is still there";
        second.Key(Qt::Key_F5);
        ASSERT_TRUE(second.WaitUntilListed());
        EXPECT_TRUE(WaitFor([&] { return SortedNames(second) == names({trip[1]}); }, 5000))
            << "\"Missed items\" lists " << second.Names().join(u',').toStdString();
        ExpectCountsAgree(first.Form(), second.Form(), "after a missed item was deleted");
    });
    EXPECT_EQ(code, 0);
}

// A private picture gone from the disk is missed as any other, and listed as the window lists private
// photos.
TEST_F(CollectionCountScenario, MissedItemsListAPrivatePictureWhileShowPrivatePhotosIsTicked) {
    const QString folder = HomePath(QStringLiteral("Pictures/Secret"));
    const QStringList photos = MakePhotos(folder, 2);
    // One picture stays: a collection left with none asks for its folders again.
    MakePhotos(HomePath(QStringLiteral("Pictures/Kept")), 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        MakeTheFirstPrivateThenShowPrivatePhotos(explorer, folder, photos);
        if (HasFatalFailure())
            return;
        for (const QString& photo : photos)
            ASSERT_TRUE(QFile::remove(photo));
        ASSERT_TRUE(WaitFor([&] { return LiveRecords(folder) == 0; })) << "the deletions were not recorded";
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(MissedPlace);
        EXPECT_TRUE(WaitFor(
            [&] {
                return SortedNames(explorer) == QStringList{"IMG_0001.jpg", "IMG_0002.jpg"};
            },
            5000))
            << "with private photos shown, \"Missed items\" lists "
            << explorer.Names().join(u',').toStdString();
        const auto hide =
            explorer.ChooseFromItemMenu(QString(), QStringLiteral("View settings/Show private photos"));
        ASSERT_TRUE(hide->Enabled) << hide->Captions.join(u", ").toStdString();
        ASSERT_TRUE(explorer.WaitUntilListed(MissedPlace));
        EXPECT_EQ(explorer.Names(), QStringList{"IMG_0002.jpg"}) << "with private photos hidden";
    });
    EXPECT_EQ(code, 0);
}

} // namespace
