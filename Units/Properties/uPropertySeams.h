#pragma once
// Where the properties window meets the units that save edited information, fill the EXIF page and
// edit several items at once. Those units install themselves at start-up; until then the window
// hides the EXIF page, its Save changes nothing and a request for several items shows nothing.
// GUI thread only.

#include "uDateTime.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

class QWidget;
class TMediaItem;
class TMediaItemCollection;
class TPropertiesForm;

// What the user asked Save to write, one flag per value that changed.
struct TPropertySaveInput {
    QString KeyWords;
    QString Groups;
    bool CommentChanged = false;
    QString Comment;
    bool LinksChanged = false;
    QString Links;
    bool IncludeChanged = false;
    bool Include = false;
    bool RatingChanged = false;
    qint32 Rating = 0;
    bool DateChanged = false;
    bool IsDate = false;
    TDateTime Date = 0; // whole days
    bool TimeChanged = false;
    bool IsTime = false;
    TDateTime Time = 0; // the fraction of a day
};

class IPropertySaving {
public:
    virtual ~IPropertySaving() = default;
    // Blocking: writes the input to the record and announces the change.
    virtual void UpdateDBInfo(QWidget* sender, const TMediaItem& item, const TPropertySaveInput& input) = 0;
    virtual void BatchUpdateDBInfo(QWidget* sender, const TMediaItemCollection& items,
                                   const TPropertySaveInput& input) = 0;
    // The input's values into a new item that is about to be added to the collection.
    virtual void ApplyUserInputToMediaItem(const TPropertySaveInput& input, TMediaItem& item) = 0;
};
void SetPropertySaving(std::shared_ptr<IPropertySaving> saving);
std::shared_ptr<IPropertySaving> PropertySaving();

// Queues a new item for adding to the collection (the updater's queue at the user's priority unless
// replaced; tests replace it). The item is copied.
using TPropertyFileQueue = std::function<void(const TMediaItem& item)>;
void SetPropertyFileQueue(TPropertyFileQueue queue);
void QueuePropertyFile(const TMediaItem& item);

// The EXIF page's grid.
class IPropertyExifPage {
public:
    virtual ~IPropertyExifPage() = default;
    virtual QWidget* Widget() = 0;
    // Blocking on the file: the lines of the file's EXIF.
    virtual void Fill(const QString& fileName) = 0;
    // The row under a point of Widget(); -1 for none.
    virtual int RowAt(const QPoint& position) = 0;
    virtual int RowCount() = 0;
    virtual QString Key(int row) = 0;
    virtual QString Value(int row) = 0;
};
using TPropertyExifPageFactory = std::function<std::unique_ptr<IPropertyExifPage>(QWidget* parent)>;
void SetPropertyExifPageFactory(TPropertyExifPageFactory factory);
const TPropertyExifPageFactory& PropertyExifPageFactory();

// The window's part that loads and follows several items; the window makes one per window.
class IPropertiesSeveralItems {
public:
    virtual ~IPropertiesSeveralItems() = default;
    virtual void ExecuteIDs(const QList<qint32>& ids) = 0;
    virtual void ExecuteItems(const TMediaItemCollection& items, const QImage& picture) = 0;
};
using TPropertiesSeveralItemsFactory =
    std::function<std::unique_ptr<IPropertiesSeveralItems>(TPropertiesForm& window)>;
void SetPropertiesSeveralItemsFactory(TPropertiesSeveralItemsFactory factory);
const TPropertiesSeveralItemsFactory& PropertiesSeveralItemsFactory();
