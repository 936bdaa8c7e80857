#pragma once
// The grid that shows what a picture tells about itself: a two-column key and value list, titled "Key"
// and "Value", whose rows grow to show word-wrapped text in full. Windows fill it with the lines of a
// picture's metadata. GUI thread only.

#include <QString>
#include <QTableWidget>

class TEXIFDisplayControl : public QTableWidget {
    Q_OBJECT
public:
    explicit TEXIFDisplayControl(QWidget* parent = nullptr);

    // Appends a row.
    void InsertRow(const QString& key, const QString& value);
    QString Key(int row) const;
    QString Value(int row) const;
    // The text's left inset inside a cell: 4 under a style sheet, 2 without; the top inset is 2.
    static int TextInset();
    // The row as high as the taller of its wrapped key and value text plus 4, at least the default.
    void AdjustRowHeight(int row);
    void AdjustRowsHeight();

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// Blocking on the file: the grid's rows replaced by one per line of the file's metadata (caption + ": ",
// value); a file that cannot be read gives the one row "Info:" / "Exif header not found.", and the
// error goes to the log.
void FillExifValueList(TEXIFDisplayControl& grid, const QString& fileName);
