#pragma once
// Small classes shared by the whole collection layer and the windows above it: the copyable bases, a
// registered collection's descriptor, a geographic position, the extra picture data of a search
// result and the data of a list-view item. Plain values; pictures are QImage so that results made on
// worker threads can cross to the GUI thread.

#include <QImage>
#include <QString>

#include <memory>

class TClonableObject {
public:
    virtual ~TClonableObject() = default;
    // A new object of the same class with the same values.
    virtual std::unique_ptr<TClonableObject> Clone() const = 0;
};

class TDataObject {
public:
    virtual ~TDataObject() = default;
    virtual std::unique_ptr<TDataObject> Clone() const = 0;
    // Null changes nothing; a source of another class raises Exception "Invalid class typecast".
    virtual void Assign(const TDataObject* source) = 0;
};

// One registered collection as the collection list keeps it.
class TDatabaseInfo : public TDataObject {
public:
    TDatabaseInfo(const QString& title, const QString& path, const QString& icon, const QString& description,
                  qint32 order);
    // Made anew from the present values, so its OldTitle is the present title.
    std::unique_ptr<TDataObject> Clone() const override;
    // Copies title, path, icon, description and order; OldTitle stays.
    void Assign(const TDataObject* source) override;

    void SetTitle(const QString& title) { Title = title; }

    QString OldTitle; // the title when made, so that the list notices a rename
    QString Title;
    QString Path;
    QString Icon;
    QString Description;
    qint32 Order;
};

// Decimal degrees; south and west negative.
class TGeoLocation {
public:
    TGeoLocation() = default;
    TGeoLocation(double latitude, double longitude) : Latitude(latitude), Longitude(longitude) {}
    void Assign(const TGeoLocation& source) { *this = source; }
    std::unique_ptr<TGeoLocation> Clone() const { return std::make_unique<TGeoLocation>(*this); }

    double Latitude = 0.0;
    double Longitude = 0.0;
};

// A null image means "none".
class TSearchDataExtension : public TClonableObject {
public:
    // Keeps the value and the bitmap; the icon is not copied.
    std::unique_ptr<TClonableObject> Clone() const override;

    QImage Bitmap;
    QImage Icon;
    qint16 Value = 0; // carried over from an earlier result list for the same record
};

// The data of one list-view item.
class TLVDataObject {
public:
    bool Include = false; // drawn with the highlight colour when set
    std::unique_ptr<TDataObject> Data;
};
