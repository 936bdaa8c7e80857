#pragma once
// One image record in memory (a row of the image table, or a file not yet in the collection) and an
// owning list of them with a current item, a selection and the values several items share. The
// explorer derives its file record and list from these, so every operation works on derived objects.
// Not shared between threads while changed: workers make their own items and hand copies over.

#include "UnitLinksSupport.h"
#include "uDBClasses.h"
#include "uDBEntities.h"
#include "uDateTime.h"
#include "uExceptions.h"
#include "uImageTableAdapter.h"
#include "uJPEGImage.h"

#include <array>
#include <memory>
#include <span>
#include <vector>

struct TEventValues;
class TChangedFields;

// The error of a misused list (an index out of range).
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

// The file name of an image held only in memory, with no file behind it.
inline const QString InMemoryImageFileName = QStringLiteral("?.JPEG");

// A record's histogram block: all zero until something is written, and only then kept, so that an
// item carries no 4,104 bytes that most lists never read.
class THistogramBlock {
public:
    quint8 operator[](std::size_t index) const { return FBytes ? (*FBytes)[index] : 0; }
    quint8& operator[](std::size_t index) { return Bytes()[index]; }
    // The whole block, made zero when there was none.
    std::span<quint8, HistogramBlockSize> Bytes();

private:
    std::unique_ptr<std::array<quint8, HistogramBlockSize>> FBytes;
};

class TMediaItem : public TBaseEntity {
public:
    TMediaItem();
    ~TMediaItem() override;
    TMediaItem(const TMediaItem&) = delete;
    TMediaItem& operator=(const TMediaItem&) = delete;

    // The current row, InfoLoaded and Selected set; no thumbnail, search data or location.
    static std::unique_ptr<TMediaItem> CreateFromDataSet(TDataSet& dataSet);
    static std::unique_ptr<TMediaItem> CreateFromFile(const QString& path);

    // Reads every field of the current row but the thumbnail; raises ESQLiteError for a missing column
    // ("thum" included).
    void LoadFromDataSet(TDataSet& dataSet) override;
    // The same through an adapter the caller keeps across the rows of one open dataset.
    void LoadFromRow(const TImageTableAdapter& row);
    // A new empty item of this object's class.
    virtual std::unique_ptr<TMediaItem> CreateEmpty() const;
    // CreateEmpty, Assign from this item, and a clone of the search data; no thumbnail.
    virtual std::unique_ptr<TMediaItem> Copy() const;

    // Copies the record's values (Histogram excepted; IsCurrent and SearchData stay) and the location;
    // images are untouched. Assigning an item to itself changes nothing.
    void Assign(const TMediaItem& source);
    // With `takeImage` the thumbnail also moves over: this item's is dropped, the source has none after.
    void Assign(TMediaItem& source, bool takeImage);

    // True for an in-memory image; else whether the file exists. Blocks on the file system.
    bool FileExists() const;
    bool IsInMemoryImage() const { return FileName == InMemoryImageFileName; }
    bool HasThumbnail() const { return Image && !Image->Empty(); }
    // Exists := 1 when the file exists, else -1.
    void CheckFileExists();
    void SetGeoLocation(double latitude, double longitude);
    // A new thumbnail from the "thum" blob of the current row. An encrypted blob is opened through the
    // installed decrypter; without a password that fits the picture is empty and ImageDecrypted false.
    void LoadThumbnail(TDataSet& dataSet);
    // Into the current row of a dataset in edit or insert state: every stored column but ID, "thum",
    // FolderCRC, StrThCrc, PreviewSize and Histogram.
    void SaveToDataSet(TDataSet& dataSet) const;
    // The record fields of a change event; NewName, Links, JPEGImage and Data stay as they were. The
    // path keeps its letter case: real paths are compared exactly.
    void ToEventValues(TEventValues& values) const;
    // The record fields a collection event changed: rotation, rating, comment, key words, links, access,
    // date and time with their flags, groups and the encrypted mark (not the file name or the picture).
    void TakeEventValues(const TChangedFields& params, const TEventValues& values);

    QString StoredFileName; // FFileName exactly as stored
    std::unique_ptr<TGeoLocation> GeoLocation;
    QString Name;     // without folder
    QString FileName; // full path
    QString Comment;
    qint64 FileSize = 0;
    qint32 Rotation = 0;
    qint32 Rating = 0;
    qint32 ID = 0; // 0: not in the collection
    bool IsCurrent = false;
    bool Selected = false;
    qint32 Access = 0;
    TDateTime Date = 0.0; // whole days
    TDateTime Time = 0.0; // the fraction of a day
    bool IsDate = false;
    bool IsTime = false;
    QString Groups; // group string
    QString KeyWords;
    bool Encrypted = false; // the stored thumbnail is
    qint32 Attr = 0;
    bool InfoLoaded = false; // read from the collection
    bool Include = false;
    qint32 Width = 0;
    qint32 Height = 0;
    QString Links;
    qint32 Exists = 0; // 0 not tested, 1 exists, -1 missing
    QString ImageHash;
    std::unique_ptr<TSearchDataExtension> SearchData;
    std::unique_ptr<TJPEGImage> Image; // thumbnail
    qint32 Tag = 0;                    // the caller's
    bool ImageDecrypted = false;
    bool HasExif = false;
    QString Colors;
    qint32 ViewCount = 0;
    TDateTime DateUpdated = 0.0;
    THistogramBlock Histogram;
};

class TMediaItemCollection {
public:
    TMediaItemCollection() = default;
    virtual ~TMediaItemCollection() = default;
    TMediaItemCollection(const TMediaItemCollection&) = delete;
    TMediaItemCollection& operator=(const TMediaItemCollection&) = delete;

    // Takes ownership; nullptr is ignored.
    void Add(std::unique_ptr<TMediaItem> item);
    // A new included item of the file with the size of the opened file (-1 when it cannot be opened).
    TMediaItem& AddFile(const QString& path);
    // The same with a size the caller knows already.
    TMediaItem& AddFile(const QString& path, qint64 fileSize);
    // Copies of the other's items (each of its own class), the same current index and list item, and
    // whether that item may be renamed.
    void Assign(const TMediaItemCollection& other);
    void Clear();
    // Empties the list and hands the items to the caller.
    std::vector<std::unique_ptr<TMediaItem>> ClearWithoutFree();
    // Bad indexes raise EInvalidOperation, as GetValueByIndex does.
    void Delete(int index);
    std::unique_ptr<TMediaItem> Extract(int index);
    void Exchange(int index1, int index2);
    int Count() const { return static_cast<int>(FItems.size()); }
    TMediaItem& GetValueByIndex(int index) const;
    // Replaces (and frees) the item at the index; nullptr is ignored.
    void SetValueByIndex(int index, std::unique_ptr<TMediaItem> item);
    TMediaItem& Items(int index) const { return GetValueByIndex(index); }

    // -1 when empty; else the highest index above 0 flagged current, or 0.
    int CurrentIndex() const;
    TMediaItem& SetCurrentIndex(int index);
    // The next selected item after the current one becomes current, wrapping round to the current one.
    void NextSelected();
    void PreviousSelected();
    int SelectedCount() const;
    bool HasItemsWithoutID() const;
    qint64 TotalFileSize() const;
    qint64 TotalViewCount() const;

    // False for fewer than 2 items; else whether some item differs from item 0.
    bool CommentsDiffer() const;
    bool DatesDiffer() const;
    bool TimesDiffer() const;
    bool WidthsDiffer() const;
    bool HeightsDiffer() const;
    bool IncludeDiffers() const;
    bool FoldersDiffer() const; // the folder parts of FileName

    QString SharedComment() const;
    // The group string of the groups every item (every selected item) has.
    QString SharedGroups() const;
    QString SharedGroupsOfSelected() const;
    QString SharedKeyWords() const;
    // Tagged LinkTagDiffering where the items hold another value.
    TLinksInfo SharedLinks() const;
    // The value met most often, the first met on a tie; zero or false for no items.
    TDateTime MostFrequentDate() const;
    TDateTime MostFrequentTime() const;
    qint32 MostFrequentRating() const;
    bool MostFrequentInclude() const;
    bool MostFrequentIsDate() const;
    bool MostFrequentIsTime() const;

    bool ListItemEditable = false; // context menus may rename ListItem in place
    void* ListItem = nullptr;      // the view's list item the collection was built for; not owned

private:
    void CheckIndex(int index) const;

    std::vector<std::unique_ptr<TMediaItem>> FItems;
};
