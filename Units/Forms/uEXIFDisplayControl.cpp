/*
 * Shows a picture's metadata as word-wrapped key and value rows. FillExifValueList empties the
 * grid, loads the file, appends one row per metadata line and only then measures the rows. The
 * delegate paints and AdjustRowHeight measures with the same text rectangle and wrap flags, so a
 * change to one without the other would cut text off or leave gaps. Heights depend on column
 * widths, so they are worked out again after each section resize and each resize of the grid.
 */
#include "uEXIFDisplayControl.h"

#include "uExceptions.h"
#include "uExifInfo.h"
#include "uImageLoading.h"
#include "uLogger.h"
#include "uMediaItem.h"
#include "uTranslate.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

const QString PropertiesScope = QStringLiteral("PropertiesForm");
constexpr int TopInset = 2;
constexpr int RowPadding = 4;
constexpr int WrapFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;

// The cell's text rectangle, as drawing and measuring share it.
QRect TextRect(const QRect& cell) {
    // Only the left and top edges move. A cell 100 wide at x = 0 with an inset of 2 gives text
    // from x = 2 that is 98 wide.
    return cell.adjusted(TEXIFDisplayControl::TextInset(), TopInset, 0, 0);
}

// Word-wrapped text over what the view painted as the cell's background.
class TWrappingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        // The text is taken out of the option before the style draws it, so the style paints the
        // background and selection alone. Left in, the text would appear twice, once in the
        // style's own layout.
        const QString text = background.text;
        background.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
        painter->save();
        painter->setFont(option.font);
        painter->setPen(option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                   : QPalette::Text));
        painter->drawText(TextRect(option.rect), WrapFlags, text);
        painter->restore();
    }
};

} // namespace

TEXIFDisplayControl::TEXIFDisplayControl(QWidget* parent) : QTableWidget(0, 2, parent) {
    setHorizontalHeaderLabels({TranslateText(QStringLiteral("Key"), PropertiesScope),
                               TranslateText(QStringLiteral("Value"), PropertiesScope)});
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(true);
    // The view does not take ownership of a delegate; the parent given here is what deletes it.
    setItemDelegate(new TWrappingDelegate(this));
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] { AdjustRowsHeight(); });
}

void TEXIFDisplayControl::InsertRow(const QString& key, const QString& value) {
    const int row = rowCount();
    insertRow(row);
    setItem(row, 0, new QTableWidgetItem(key));
    setItem(row, 1, new QTableWidgetItem(value));
}

QString TEXIFDisplayControl::Key(int row) const {
    // item() gives nullptr for a cell without an item and for a row outside the grid, so both read
    // as an empty string.
    const QTableWidgetItem* cell = item(row, 0);
    return cell ? cell->text() : QString();
}

QString TEXIFDisplayControl::Value(int row) const {
    const QTableWidgetItem* cell = item(row, 1);
    return cell ? cell->text() : QString();
}

int TEXIFDisplayControl::TextInset() {
    return qApp && !qApp->styleSheet().isEmpty() ? 4 : 2;
}

void TEXIFDisplayControl::AdjustRowHeight(int row) {
    if (row < 0 || row >= rowCount())
        return;
    // Measuring starts from the default height, not the row's present one, so a row can shrink
    // again when its column gets wider.
    int height = verticalHeader()->defaultSectionSize();
    const QFontMetrics metrics(font());
    for (int column = 0; column < 2; ++column) {
        const QRect cell(0, 0, columnWidth(column), height);
        const QRect text = TextRect(cell);
        // The rectangle is about a million pixels high, so only the width limits the layout and
        // the result is the full wrapped height.
        const int needed = metrics
                               .boundingRect(QRect(text.left(), text.top(), text.width(), 1 << 20), WrapFlags,
                                             column == 0 ? Key(row) : Value(row))
                               .height();
        // With a default of 30, a key needing 15 and a value needing 45, the row becomes 49. Text
        // needing exactly 30 leaves it at 30, as the padding is added only when the text outgrows
        // the height so far.
        if (needed > height)
            height = needed + RowPadding;
    }
    setRowHeight(row, height);
}

void TEXIFDisplayControl::AdjustRowsHeight() {
    for (int row = 0; row < rowCount(); ++row)
        AdjustRowHeight(row);
}

void TEXIFDisplayControl::resizeEvent(QResizeEvent* event) {
    QTableWidget::resizeEvent(event);
    AdjustRowsHeight();
}

void FillExifValueList(TEXIFDisplayControl& grid, const QString& fileName) {
    grid.setUpdatesEnabled(false);
    // The destructor turns painting on again however the function is left, also when an exception
    // gets out of it. It runs after the final height pass, so the grid is not repainted row by
    // row.
    struct TUpdatesOn {
        QWidget& Grid;
        ~TUpdatesOn() { Grid.setUpdatesEnabled(true); }
    } updatesOn{grid};
    grid.setRowCount(0);
    try {
        TMediaItem item;
        item.FileName = fileName;
        std::shared_ptr<ILoadImageInfo> info;
        if (LoadImageFromPath(item, -1, QString(), ilfICCProfile | ilfEXIF | ilfPassword | ilfDontUpdateInfo,
                              info) &&
            info) {
            // A null result adds no rows and is no error; the "Info:" row comes from an exception
            // alone.
            if (const std::shared_ptr<IExifInfo> exif = LoadExifInfo(info->GetExifData(), info->GetRAWExif()))
                for (const auto& line : *exif)
                    grid.InsertRow(line->GetName() + QStringLiteral(": "), line->GetValue());
        }
    } catch (const std::exception& e) {
        grid.InsertRow(TranslateText(QStringLiteral("Info:"), PropertiesScope),
                       TranslateText(QStringLiteral("Exif header not found."), PropertiesScope));
        EventLog(ExceptionMessage(e));
    }
    // InsertRow leaves a new row at its default height, so one pass here fits them all.
    grid.AdjustRowsHeight();
}
