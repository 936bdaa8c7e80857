// A thumbnail list of 100,000 items over 400 different 160 x 120 pictures paged through offscreen: our
// TDBListView drawn by DrawListViewItemThumbnail (attributes and captions) from a TBitmapImageList,
// side by side with a bare QListView in icon mode with the same cells, captions and pictures as
// QPixmaps under the default delegate. Each page is the viewport rendered into a QImage. Counters:
// ours_ms and bare_ms per page, and ratio (ours / bare), for pages seen the first time and for pages
// seen again. Goal: ratio at most 1.2. The item count comes
// from LUMORIA_BENCH_ITEMS (100,000 by default). Run in Release, through LumoriaSandboxRun.
#include "../BenchPictures.h"
#include "UnitBitmapImageList.h"
#include "uDBIcons.h"
#include "uDBListView.h"
#include "uListViewDrawing.h"
#include "uMediaItem.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int PictureCount = 400;
constexpr int ImageSize = 160;

int ItemCount() {
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("LUMORIA_BENCH_ITEMS", &ok);
    return ok && count > 0 ? count : 100000;
}

// Captions, picture indexes and (for the bare list) the pictures as pixmaps, computed per row.
class TItemsModel : public QAbstractListModel {
public:
    TItemsModel(int count, const std::vector<QPixmap>* pixmaps) : FCount(count), FPixmaps(pixmaps) {}
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : FCount; }
    QVariant data(const QModelIndex& index, int role) const override {
        switch (role) {
        case Qt::DisplayRole:
            return QStringLiteral("IMG_%1.jpg").arg(index.row(), 6, 10, QLatin1Char('0'));
        case Qt::DecorationRole:
            return FPixmaps ? QVariant((*FPixmaps)[size_t(index.row() % PictureCount)]) : QVariant();
        case LVImageIndexRole:
            return index.row() % PictureCount;
        default:
            return {};
        }
    }

private:
    int FCount;
    const std::vector<QPixmap>* FPixmaps;
};

struct TLists {
    TLists() {
        Icons().LoadIcons();
        const QImage photo = PhotoLike(ImageSize * 20, ImageSize * 20 * 3 / 4);
        for (int i = 0; i < PictureCount; ++i) {
            const QImage picture = photo.copy((i % 20) * ImageSize, (i / 20) * ImageSize * 3 / 4, ImageSize,
                                              ImageSize * 3 / 4);
            Pictures.AddBitmap(picture, true);
            Pixmaps.push_back(QPixmap::fromImage(picture));
            auto item = std::make_unique<TMediaItem>();
            item->ID = i % 7 == 0 ? 0 : i + 1;
            item->Rating = i % 6;
            item->Rotation = i % 4;
            item->Access = i % 9 == 0 ? 1 : 0;
            item->Encrypted = i % 11 == 0;
            item->HasExif = i % 2 == 0;
            item->Exists = 1;
            item->Include = true;
            Items.push_back(std::move(item));
        }
        Ours = std::make_unique<TItemsModel>(ItemCount(), nullptr);
        Bare = std::make_unique<TItemsModel>(ItemCount(), &Pixmaps);

        OurView.setModel(Ours.get());
        OurView.resize(1000, 800);
        SetListViewSelectionOptions(OurView, true, Qt::LeftButton);
        SetListViewThumbnailSize(OurView, ImageSize);
        OurView.SetItemPaint([this](QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) {
            TItemRects rects;
            ComputeItemRects(OurView, index, painter.fontMetrics().height(), rects, false);
            int imageTop = 0;
            DrawListViewItemThumbnail(OurView, painter, index, rects.Image, Pictures, imageTop, true,
                                      Items[size_t(index.row() % PictureCount)].get(), true,
                                      index.data().toString(), LV_DRAW_SHOW_EXIF);
            SetItemFontColor(painter, option.state & QStyle::State_Selected, true);
            painter.drawText(rects.Text, Qt::AlignHCenter | Qt::AlignTop, index.data().toString());
        });
        OurView.show();

        BareView.setViewMode(QListView::IconMode);
        BareView.setMovement(QListView::Static);
        BareView.setResizeMode(QListView::Adjust);
        BareView.setUniformItemSizes(true);
        BareView.setLayoutMode(QListView::Batched);
        BareView.setBatchSize(1000);
        BareView.setModel(Bare.get());
        BareView.resize(OurView.size());
        BareView.setGridSize(OurView.CellSize());
        BareView.setIconSize(QSize(ImageSize, ImageSize * 3 / 4));
        BareView.show();
        // Every item laid out before the timing, so paging reaches the whole list.
        for (QListView* view : {static_cast<QListView*>(&OurView), &BareView})
            view->setLayoutMode(QListView::SinglePass);
        OurView.doItemsLayout();
        BareView.doItemsLayout();
        QApplication::processEvents();
    }

    TBitmapImageList Pictures;
    std::vector<QPixmap> Pixmaps;
    std::vector<std::unique_ptr<TMediaItem>> Items;
    std::unique_ptr<TItemsModel> Ours, Bare;
    TDBListView OurView;
    QListView BareView;
};

// Seconds to render the page at `value` of the list's scroll range.
double RenderPage(QListView& view, int value, QImage& page) {
    using TClock = std::chrono::steady_clock;
    view.verticalScrollBar()->setValue(value);
    const auto start = TClock::now();
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        view.viewport()->render(&painter);
    }
    return std::chrono::duration<double>(TClock::now() - start).count();
}

// Made on first use; freed before the application, as widgets must be.
std::unique_ptr<TLists>& Lists() {
    static std::unique_ptr<TLists> lists;
    return lists;
}

// Renders `pages` pages per iteration from the page nextPage() names; both lists see the same pages.
template <class TNextPage> void PageThrough(benchmark::State& state, TNextPage nextPage) {
    if (!Lists())
        Lists() = std::make_unique<TLists>();
    TLists& lists = *Lists();
    QImage ourPage(lists.OurView.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QImage barePage(lists.BareView.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const int step = lists.OurView.viewport()->height();
    const int pages = 20;
    double ourTotal = 0, bareTotal = 0;
    for (auto _ : state) {
        double ours = 0, bare = 0;
        for (int i = 0; i < pages; ++i) {
            const int page = nextPage(i);
            const int maximum = lists.OurView.verticalScrollBar()->maximum();
            const int value = maximum > 0 ? (page * step) % (maximum + 1) : 0;
            ours += RenderPage(lists.OurView, value, ourPage);
            bare += RenderPage(lists.BareView, value, barePage);
        }
        benchmark::DoNotOptimize(ourPage.constBits());
        benchmark::DoNotOptimize(barePage.constBits());
        ourTotal += ours;
        bareTotal += bare;
        state.SetIterationTime(ours);
    }
    const double pagesDone = double(state.iterations()) * pages;
    state.counters["ours_ms"] = benchmark::Counter(ourTotal * 1000 / pagesDone);
    state.counters["bare_ms"] = benchmark::Counter(bareTotal * 1000 / pagesDone);
    state.counters["ratio"] = benchmark::Counter(bareTotal > 0 ? ourTotal / bareTotal : 0);
    state.counters["list_pages"] = benchmark::Counter(lists.OurView.verticalScrollBar()->maximum() / double(step));
}

// Every page a first view, as scrolling through a new folder is: pages are never shown twice (until the
// list wraps), also across the runs the library makes.
void PageThroughThumbnails(benchmark::State& state) {
    static int page = 0;
    PageThrough(state, [](int) { return page++; });
}

// The same 20 pages again and again, as paging back and forth in a folder seen before.
void PageThroughThumbnailsAgain(benchmark::State& state) {
    PageThrough(state, [](int i) { return 2000 + i; });
}

} // namespace

BENCHMARK(PageThroughThumbnails)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PageThroughThumbnailsAgain)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Lists().reset();
    benchmark::Shutdown();
    return 0;
}
