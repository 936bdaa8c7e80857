/*
 * Turns a search query into a database statement, reads the matching rows one by one and hands
 * them on as media items with a picture attached. Execute wraps Run, which asks the statement
 * builder for SQL and parameters, then checks with the owning thread before opening the data set.
 * The builder reads the collection back through a small lookup adapter. Each row becomes an item
 * in one shared packet, which Deliver passes on and empties for reuse. Failures, including a
 * missing collection, go through ReportError.
 */
#include "uDatabaseSearch.h"

#include "uDBScheme.h"

#include "uBitmapUtils.h"
#include "uDBContext.h"
#include "uDBDataSets.h"
#include "uDBManager.h"
#include "uDBScheme.h"
#include "uImageHashStorage.h"
#include "uJpegUtils.h"
#include "uLogger.h"
#include "uMediaItem.h"
#include "uMediaRepository.h"
#include "uPeopleRepository.h"
#include "uTranslate.h"
#include "uTypeIcons.h"

#include <QElapsedTimer>

namespace {

const QString QueryFailedText = QStringLiteral("Query failed to execute!");
const QString SearchScope = QStringLiteral("Search");
const QString NoCollectionText = QStringLiteral("No collection is open.");
// What the user reads when the database refused the statement; SQLite's own text goes to the log.
const QString SearchFailedText = QStringLiteral("The collection could not be searched.");
const QString HashByIDText = QStringLiteral("SELECT StrTh FROM $DB$ WHERE ID = :ID");
constexpr int PacketSize = 10;
constexpr qint64 PacketIntervalMs = 500;
constexpr int TypeIconSize = 48;

// The collection reads the statement builder needs, on the search's thread.
class TSearchLookups : public ISearchLookups {
public:
    // Holds plain references, so the context and both repositories must outlive it. Run keeps it
    // on its stack while the search owns all three through shared pointers.
    TSearchLookups(IDBContext& context, IPeopleRepository& people, IMediaRepository& media)
        : FContext(context), FPeople(people), FMedia(media) {}

    std::unique_ptr<TPersonCollection> GetPersonsByNames(const QStringList& names) override {
        return FPeople.GetPersonsByNames(names);
    }
    QString FindFileNameByID(qint32 id) override { return FMedia.FindFileNameByID(id); }
    // An ID without a record gives an empty string rather than an error.
    QString FindImageHashByID(qint32 id) override {
        TCollectionQuery query = FContext.NewQuery(cmRead);
        SetSQL(*query, HashByIDText);
        query->SetParamByName(QStringLiteral("ID"), id);
        OpenDataSet(*query);
        return query->Eof() ? QString() : ImageHashFromStored(query->Fields(0).AsBytes());
    }
    bool WordIndexReady() override {
        TCollectionQuery query = FContext.NewQuery(cmRead);
        return HasWordIndex(*query);
    }

private:
    IDBContext& FContext;
    IPeopleRepository& FPeople;
    IMediaRepository& FMedia;
};

// The picture of a result: its thumbnail made ready for the list, else its type's icon.
void MakeResultPicture(TMediaItem& item, int thumbnailSize) {
    // SearchData is dereferenced unchecked, so the caller must have created it first, as Run does.
    TSearchDataExtension& data = *item.SearchData;
    if (item.HasThumbnail()) {
        AssignJpeg(data.Bitmap, *item.Image);
        if (!data.Bitmap.isNull()) {
            // The turn comes before the centring, so that the square is laid out for the final
            // width and height. With a size of 0 the turned thumbnail keeps its own dimensions.
            ApplyRotate(data.Bitmap, item.Rotation);
            if (thumbnailSize != 0)
                CenterBitmap24To32(data.Bitmap, thumbnailSize);
        }
    }
    // The list holds the picture now; the JPEG only took memory.
    item.Image.reset();
    // A thumbnail that gave no pixels shows as one that is missing.
    if (data.Bitmap.isNull()) {
        // Without an icon provider the item stays in the results with neither bitmap nor icon.
        if (const std::shared_ptr<ITypeIconProvider> icons = TypeIconProvider())
            data.Icon = icons->GetTypeIcon(item.FileName, TypeIconSize);
    }
}

} // namespace

TDatabaseSearch::TDatabaseSearch(ISearchThread& thread, std::unique_ptr<TSearchQuery> query,
                                 TSearchErrorEvent onError)
    : TDatabaseSearch(thread, std::move(query), DBManagerInstance().DBContext(), std::move(onError)) {}

TDatabaseSearch::TDatabaseSearch(ISearchThread& thread, std::unique_ptr<TSearchQuery> query,
                                 std::shared_ptr<IDBContext> context, TSearchErrorEvent onError)
    : FThread(thread), FQuery(std::move(query)), FContext(std::move(context)), FOnError(std::move(onError)) {
    // A null query is replaced by a default one, because Run and Query() dereference it unchecked.
    if (!FQuery)
        FQuery = std::make_unique<TSearchQuery>(0);
    // With a null context both repositories stay null. Run tests the context before it touches
    // either.
    if (FContext) {
        FPeopleRepository = FContext->PeopleRepository();
        FMediaRepository = FContext->MediaRepository();
    }
}

TDatabaseSearch::~TDatabaseSearch() = default;

void TDatabaseSearch::Execute() {
    TMediaItemCollection packet;
    try {
        Run(packet);
    } catch (const ESearchQueryError& e) {
        // A query error's own message reaches the user as it stands; for other exceptions the
        // details go to the log and the user reads a fixed sentence.
        ReportError(e.Message());
    } catch (const std::exception& e) {
        EventLogException(e);
        ReportError(TranslateText(SearchFailedText, SearchScope));
    }
}

void TDatabaseSearch::Run(TMediaItemCollection& packet) {
    if (OnProgress)
        OnProgress(this, -1.0);
    if (!FContext) {
        ReportError(TranslateText(NoCollectionText, SearchScope));
        return;
    }

    TDBQueryParams params;
    TSearchLookups lookups(*FContext, *FPeopleRepository, *FMediaRepository);
    if (!BuildSearchSQL(*FQuery, lookups, params)) {
        // Nothing can match: the caller still hears that the search is over.
        Deliver(packet);
        return;
    }

    TCollectionQuery query = FContext->NewQuery(cmRead);
    SetForwardOnly(*query);
    params.ApplyToDS(*query);
    // A stop noticed here ends the search without any packet, not even the closing empty one.
    if (!FThread.SynchronizedFormCheck() || FThread.StopRequested())
        return;
    OpenDataSet(*query);

    QElapsedTimer sinceDelivery;
    sinceDelivery.start();
    while (!query->Eof() && !FThread.StopRequested()) {
        // Item and thumbnail are both read from the query's current row, so Next has to wait until
        // the end of the loop body.
        std::unique_ptr<TMediaItem> item = TMediaItem::CreateFromDataSet(*query);
        item->SearchData = std::make_unique<TSearchDataExtension>();
        item->CheckFileExists();
        item->LoadThumbnail(*query);
        MakeResultPicture(*item, FQuery->ThumbnailSize);
        packet.Add(std::move(item));
        // The time is checked only after an item was added, so no empty packet leaves from inside
        // the loop. With quick reads, 23 rows arrive as 10, 10 and 3, and 20 rows as 10, 10 and an
        // empty last one.
        if (packet.Count() >= PacketSize || sinceDelivery.elapsed() > PacketIntervalMs) {
            Deliver(packet);
            sinceDelivery.restart();
        }
        query->Next();
    }
    // Also reached when a stop request broke the loop, so the rows read up to then are still
    // delivered.
    Deliver(packet);
}

void TDatabaseSearch::Deliver(TMediaItemCollection& packet) {
    if (OnPacket)
        OnPacket(this, packet);
    // Cleared even when no handler is set, otherwise the count would stay at the packet size and
    // items would pile up.
    packet.Clear();
}

void TDatabaseSearch::ReportError(const QString& message) {
    const QString text = message + u'\r' + TranslateTextAnyScope(QueryFailedText);
    // Logged before the handler is looked at, so a failure leaves a trace even when nobody
    // listens.
    EventLog(QStringLiteral("Search: ") + text);
    if (FOnError)
        FOnError(this, text);
}
