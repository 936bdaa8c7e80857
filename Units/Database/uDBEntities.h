#pragma once
// The base of every entity read from a dataset row, and the collection's settings row (DBSettings).
// Plain in-memory values: a repository fills them from its dataset and owns the dataset.

#include "uDataSet.h"

#include <QString>

class TBaseEntity {
public:
    virtual ~TBaseEntity() = default;
    // Reads the current row; raises ESQLiteError when a column that is always read is missing.
    virtual void LoadFromDataSet(TDataSet& dataSet) = 0;
};

class TSettings : public TBaseEntity {
public:
    void LoadFromDataSet(TDataSet& dataSet) override;

    qint32 Version = 0;
    QString Name;
    QString Description;
    quint8 JpegCompressionQuality = 75; // the stored integer cut to its low 8 bits
    qint32 ThumbnailSize = 200;
};
