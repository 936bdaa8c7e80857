// The explorer's view modes as the View button offers them: a large folder in the List view settles
// once drawn and scrolls, the Tile view shows photos with their pictures and detail lines, and the
// Table view has a header whose columns sort the list.
#include "ExplorerWindowSupport.h"

#include "uDBListView.h"

#include <QBuffer>
#include <QHeaderView>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QWheelEvent>

using namespace Scenario;

namespace {

class ExplorerViewScenario : public TScenario {};

// `count` tiny JPEGs pic_0001.jpg … in the folder: a large folder that is quick to make and to read.
void MakeTinyPictures(const QString& folder, int count) {
    QDir().mkpath(folder);
    QImage picture(16, 12, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 80);
    for (int i = 1; i <= count; ++i) {
        QFile file(folder + QStringLiteral("/pic_%1.jpg").arg(i, 4, 10, QChar(u'0')));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
}

// Drags the splitter's first handle by dx pixels with the left button, as the user does.
void DragHandle(QSplitter& splitter, int dx) {
    QSplitterHandle* handle = splitter.handle(1);
    ASSERT_NE(handle, nullptr);
    const QPoint from = handle->rect().center();
    auto send = [handle](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, handle->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step)
        send(QEvent::MouseMove, from + QPoint(dx * step / 4, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, from + QPoint(dx, 0), Qt::NoButton);
    Pause(200);
}

// What the list does on its own while the user waits: listings started, model resets and row changes,
// and changes of the scroll range (a layout that starts over).
struct TListActivity : QObject {
    int Listings = 0;
    int Resets = 0;
    int RowChanges = 0;
    int RangeChanges = 0;

    void Watch(TExplorer& explorer, int ms) {
        QAbstractItemView& list = explorer.List();
        QAbstractItemModel* model = list.model();
        QList<QMetaObject::Connection> links{
            connect(model, &QAbstractItemModel::modelReset, this, [this] { ++Resets; }),
            connect(model, &QAbstractItemModel::rowsInserted, this, [this] { ++RowChanges; }),
            connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { ++RowChanges; }),
            connect(list.horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { ++RangeChanges; }),
            connect(list.verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { ++RangeChanges; })};
        bool listing = false;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            Pause(20);
            const bool now = explorer.Form().ThreadCount() > 0;
            if (now && !listing)
                ++Listings;
            listing = now;
        }
        for (const auto& link : links)
            disconnect(link);
    }
};

// The scroll bar the list moves along in its mode: sideways for the column-wise List view only.
QScrollBar* ScrollBarOf(QAbstractItemView& list, const QString& view) {
    return view == QStringLiteral("List") ? list.horizontalScrollBar() : list.verticalScrollBar();
}

// Whether the screen shows something in the part of the item's cell.
bool DrawnIn(TExplorer& explorer, const QString& name, const std::function<QRect(const QRect& cell)>& part) {
    return ListDrawsIn(explorer, part(explorer.ItemRect(name)));
}

TEST_F(ExplorerViewScenario, AFolderOfTwoThousandPicturesSettlesInEveryViewAndScrollsToItsEnd) {
    // Beside the collection's Pictures, so that it is not added to the collection meanwhile.
    MakePhotos(HomePath(QStringLiteral("Pictures")), 1);
    const QString folder = HomePath(QStringLiteral("Big"));
    MakeTinyPictures(folder, 2000);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        // A wide list: the first hundred names of the List view fit across it, the rest do not.
        explorer.Form().resize(1600, 700);
        DragHandle(*explorer.Form().Frame().SplRightPanel, 400);
        explorer.Open(folder);
        // The Tile view's pictures and lines are the next scenario's, on a few photos: painting 2,000
        // of them with their texts takes minutes in a sanitizer build.
        for (const QString& view : {QStringLiteral("List"), QStringLiteral("Table"), QStringLiteral("Grid"),
                                    QStringLiteral("Icons"), QStringLiteral("Thumbnail")}) {
            SCOPED_TRACE(view.toStdString());
            ChooseView(explorer, view);
            if (HasFatalFailure())
                return;
            ASSERT_EQ(explorer.Names().size(), 2000);
            Pause(1000);
            TListActivity quiet;
            quiet.Watch(explorer, 2000);
            EXPECT_EQ(quiet.Listings, 0) << "the folder was listed again while nobody touched it";
            EXPECT_EQ(quiet.Resets, 0) << "the list was emptied and filled again";
            EXPECT_EQ(quiet.RowChanges, 0);
            EXPECT_EQ(quiet.RangeChanges, 0) << "the list keeps laying itself out again";

            QAbstractItemView& list = explorer.List();
            QScrollBar* bar = ScrollBarOf(list, view);
            ASSERT_GT(bar->maximum(), 0) << "2,000 names fit without scrolling?";
            EXPECT_TRUE(bar->isVisible()) << "no scroll bar to reach the rest";
            QScrollBar* other = bar == list.verticalScrollBar() ? list.horizontalScrollBar()
                                                                : list.verticalScrollBar();
            EXPECT_EQ(other->maximum(), 0) << "the list scrolls both ways";
            // A notch of the wheel moves the list on.
            bar->setValue(0);
            const QPoint middle = list.viewport()->rect().center();
            QWheelEvent notch(middle, list.viewport()->mapToGlobal(middle), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(list.viewport(), &notch);
            EXPECT_GT(bar->value(), 0) << "the wheel did not scroll the list";

            explorer.Select(QStringLiteral("pic_0001.jpg"));
            explorer.Key(Qt::Key_End);
            Pause(300);
            const QModelIndex current = list.currentIndex();
            ASSERT_TRUE(current.isValid());
            EXPECT_EQ(explorer.Names().value(current.row()), QStringLiteral("pic_2000.jpg"));
            EXPECT_TRUE(list.visualRect(current).intersects(list.viewport()->rect()))
                << "the last item is not shown";
            TListActivity afterEnd;
            afterEnd.Watch(explorer, 1000);
            EXPECT_EQ(afterEnd.Listings + afterEnd.Resets + afterEnd.RangeChanges, 0);
        }
    });
    EXPECT_EQ(code, 0);
}

// The list lays itself out again after a zoom, a hundred items at a time: End pressed meanwhile still
// goes to the last item and shows it.
TEST_F(ExplorerViewScenario, EndWhileTheListIsLaidOutAgainReachesTheLastItem) {
    MakePhotos(HomePath(QStringLiteral("Pictures")), 1);
    const QString folder = HomePath(QStringLiteral("Big"));
    MakeTinyPictures(folder, 1000);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Form().resize(1200, 700);
        explorer.Open(folder);
        bool listed = false;
        for (int wait = 0; wait < 4 && !listed; ++wait)
            listed = explorer.WaitUntilListed();
        ASSERT_TRUE(listed);
        QAbstractItemView& list = explorer.List();
        for (const char* zoom : {"TbZoomOut", "TbZoomIn"}) {
            SCOPED_TRACE(zoom);
            explorer.Select(QStringLiteral("pic_0001.jpg"));
            Pause(500);
            Click(explorer.Button(QString::fromLatin1(zoom)));
            explorer.Key(Qt::Key_End);
            const QModelIndex current = list.currentIndex();
            ASSERT_TRUE(current.isValid());
            EXPECT_EQ(explorer.Names().value(current.row()), QStringLiteral("pic_1000.jpg"));
            Pause(500);
            EXPECT_TRUE(list.visualRect(list.currentIndex()).intersects(list.viewport()->rect()))
                << "the last item is not shown";
        }
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ExplorerViewScenario, TheTileViewShowsEachPhotoWithItsPictureAndDetailLines) {
    const QString folder = HomePath(QStringLiteral("Pictures"));
    MakePhoto(folder + QStringLiteral("/wide.jpg"), 1, 900, 400);
    MakePhoto(folder + QStringLiteral("/tall.jpg"), 1, 300, 600);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        ChooseView(explorer, QStringLiteral("Tile"));
        ASSERT_TRUE(WaitFor([&] { return ShowsAPicture(explorer, QStringLiteral("wide.jpg")); }, 10000))
            << "the photo shows the icon of its kind, not its picture";
        ASSERT_TRUE(WaitFor([&] { return ShowsAPicture(explorer, QStringLiteral("tall.jpg")); }, 10000));
        Pause(300);
        const int line = QFontMetrics(explorer.List().font()).height();
        for (const QString& name : {QStringLiteral("wide.jpg"), QStringLiteral("tall.jpg")}) {
            SCOPED_TRACE(name.toStdString());
            // The picture in the square at the left, whole: a wide photo's top and bottom stay empty.
            EXPECT_TRUE(DrawnIn(explorer, name, [](const QRect& cell) {
                return QRect(cell.left() + 2 + 16, cell.top() + 2 + 16, 16, 16);
            })) << "nothing drawn in the middle of the picture's square";
            // The two detail lines under the caption.
            for (int detail = 1; detail <= 2; ++detail)
                EXPECT_TRUE(DrawnIn(explorer, name,
                                    [&](const QRect& cell) {
                                        return QRect(cell.left() + 56, cell.top() + 2 + detail * line, 60,
                                                     line);
                                    }))
                    << "detail line " << detail << " is empty";
        }
        EXPECT_FALSE(DrawnIn(explorer, QStringLiteral("wide.jpg"), [](const QRect& cell) {
            return QRect(cell.left() + 2, cell.top() + 2, 48, 8);
        })) << "the wide photo is stretched over its whole square";
    });
    EXPECT_EQ(code, 0);
}

// The names in the list's order, pictures only.
QStringList PictureOrder(TExplorer& explorer) {
    QStringList names = explorer.Names();
    names.removeIf([](const QString& name) { return !name.endsWith(QStringLiteral(".jpg")); });
    return names;
}

void ClickColumn(QHeaderView& header, int column) {
    Click(header.viewport(), QPoint(header.sectionViewportPosition(column) + header.sectionSize(column) / 2,
                                    header.height() / 2));
    Pause(200);
}

TEST_F(ExplorerViewScenario, TheTableViewHasAHeaderWhoseColumnsSortTheList) {
    const QString folder = HomePath(QStringLiteral("Pictures"));
    // Names, sizes and dimensions in three different orders.
    MakePhoto(folder + QStringLiteral("/a_big.jpg"), 1, 1200, 900);
    MakePhoto(folder + QStringLiteral("/b_small.jpg"), 1, 200, 150);
    MakePhoto(folder + QStringLiteral("/c_middle.jpg"), 1, 640, 480);
    QDir().mkpath(folder + QStringLiteral("/Sub"));
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        ChooseView(explorer, QStringLiteral("Table"));
        auto* header = explorer.Form().findChild<QHeaderView*>(QStringLiteral("ColumnHeader"));
        ASSERT_NE(header, nullptr) << "the Table view has no header";
        ASSERT_TRUE(header->isVisible()) << "the Table view's header is hidden";
        QStringList captions;
        for (int column = 0; column < header->count(); ++column)
            captions << header->model()->headerData(column, Qt::Horizontal).toString();
        EXPECT_EQ(captions, (QStringList{"Name", "Size", "Date", "Type", "Dimensions"}));
        // The header sits over the items, not on them.
        EXPECT_LE(header->geometry().bottom(), explorer.List().viewport()->geometry().top());
        EXPECT_LE(header->length(), explorer.List().viewport()->width()) << "columns out of sight";
        // The cells under the columns show what their captions say.
        ASSERT_TRUE(WaitFor(
            [&] {
                return DrawnIn(explorer, QStringLiteral("a_big.jpg"), [&](const QRect& cell) {
                    return QRect(header->sectionViewportPosition(4), cell.top(), header->sectionSize(4),
                                 cell.height());
                });
            },
            10000))
            << "the Dimensions column is empty";
        EXPECT_TRUE(DrawnIn(explorer, QStringLiteral("a_big.jpg"), [&](const QRect& cell) {
            return QRect(header->sectionViewportPosition(1), cell.top(), header->sectionSize(1),
                         cell.height());
        })) << "the Size column is empty";

        const int size = captions.indexOf(QStringLiteral("Size"));
        const int dimensions = captions.indexOf(QStringLiteral("Dimensions"));
        const int name = captions.indexOf(QStringLiteral("Name"));
        ASSERT_GE(size, 0);
        ASSERT_GE(dimensions, 0);
        ClickColumn(*header, size);
        EXPECT_EQ(PictureOrder(explorer), (QStringList{"b_small.jpg", "c_middle.jpg", "a_big.jpg"}));
        EXPECT_EQ(header->sortIndicatorSection(), size);
        ClickColumn(*header, size);
        EXPECT_EQ(PictureOrder(explorer), (QStringList{"a_big.jpg", "c_middle.jpg", "b_small.jpg"}))
            << "a second click did not turn the order round";
        EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
        ClickColumn(*header, name);
        EXPECT_EQ(explorer.Names(), (QStringList{"Sub", "a_big.jpg", "b_small.jpg", "c_middle.jpg"}));
        ClickColumn(*header, dimensions);
        EXPECT_EQ(PictureOrder(explorer), (QStringList{"b_small.jpg", "c_middle.jpg", "a_big.jpg"}));
    });
    EXPECT_EQ(code, 0);
}

} // namespace
