#include "uDBEntities.h"

void TSettings::LoadFromDataSet(TDataSet& dataSet) {
    Version = dataSet.FieldByName(QStringLiteral("Version")).AsInteger();
    Name = dataSet.FieldByName(QStringLiteral("DBName")).AsString().trimmed();
    Description = dataSet.FieldByName(QStringLiteral("DBDescription")).AsString().trimmed();
    // The column is wider than the field: keep the low byte, as the file format always has.
    JpegCompressionQuality =
        static_cast<quint8>(dataSet.FieldByName(QStringLiteral("DBJpegCompressionQuality")).AsInt64() & 0xFF);
    ThumbnailSize = dataSet.FieldByName(QStringLiteral("ThImageSize")).AsInteger();
}
