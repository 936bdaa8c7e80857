// The hand-written program the explorer's start-up is measured against: it opens the collection file
// on a plain SQLite connection, reads the folder's records with one query (by the folder checksum the
// bench passes), decodes their stored thumbnails into a plain QListView (icon mode, uniform cells of
// the thumbnail size) in a 1032 x 782 window, and at its first paint prints the line the explorer logs.
// Usage: PlainExplorerStartup <collection> <folder checksum> <cell size>
#include <QApplication>
#include <QEvent>
#include <QListView>
#include <QPixmap>
#include <QStandardItemModel>
#include <QTimer>

#include <cstdio>
#include <sqlite3.h>

namespace {

class TFirstPaint : public QObject {
public:
    explicit TFirstPaint(int count) : FCount(count) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !FDone) {
            FDone = true;
            QTimer::singleShot(0, [count = FCount] {
                std::fprintf(stderr, "Explorer: first paint with all %d visible thumbnails\n", count);
                std::fflush(stderr);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int FCount;
    bool FDone = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 4)
        return 2;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return 1;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT Name, Thum FROM ImageTable WHERE FolderCRC = ?1", -1, &statement,
                           nullptr) != SQLITE_OK)
        return 1;
    sqlite3_bind_int64(statement, 1, QByteArray(argv[2]).toLongLong());
    const int cell = QByteArray(argv[3]).toInt();

    QStandardItemModel model;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        const auto* bytes = static_cast<const uchar*>(sqlite3_column_blob(statement, 1));
        QImage thumbnail;
        thumbnail.loadFromData(bytes, sqlite3_column_bytes(statement, 1), "JPEG");
        model.appendRow(new QStandardItem(QIcon(QPixmap::fromImage(thumbnail)), QString::fromUtf8(name)));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);

    QListView view;
    view.setViewMode(QListView::IconMode);
    view.setUniformItemSizes(true);
    view.setIconSize(QSize(cell, cell));
    view.setGridSize(QSize(cell + 10, cell + 30));
    view.setModel(&model);
    TFirstPaint firstPaint(model.rowCount());
    view.viewport()->installEventFilter(&firstPaint);
    view.resize(1032, 782);
    view.show();
    return application.exec();
}
