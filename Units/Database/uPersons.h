#pragma once
// Persons of the collection (Objects table) with their cached preview, and the face areas that tie a
// person to a picture (ObjectMapping table). Plain values, one thread at a time; the preview maker is
// the one process-wide service here.

#include "uDBClasses.h"
#include "uDBEntities.h"
#include "uDateTime.h"
#include "uJPEGImage.h"

#include <QImage>
#include <QString>

#include <memory>
#include <vector>

// Draws a person's picture as a size x size ARGB32 square, the picture shrunk to fit and centred, the
// rest white with alpha 0 (an empty picture gives the blank square). Raises when the picture cannot
// be drawn. Called on the thread that asks for the preview.
class IPersonPreviewMaker {
public:
    virtual ~IPersonPreviewMaker() = default;
    virtual QImage MakePreview(const TJPEGImage& image, int size) = 0;
};

// Installed once at start-up; null removes it (previews are then empty). Safe from any thread.
void SetPersonPreviewMaker(std::shared_ptr<IPersonPreviewMaker> maker);
std::shared_ptr<IPersonPreviewMaker> PersonPreviewMaker();

class TPerson : public TBaseEntity {
public:
    TPerson() = default;
    TPerson(const TPerson&) = delete;
    TPerson& operator=(const TPerson&) = delete;

    // Copies the stored fields, the picture as a copy of its own; the preview of another picture is
    // dropped.
    void Assign(const TPerson& person);
    std::unique_ptr<TPerson> Clone() const;
    // Keeps a copy; null leaves the person without a picture.
    void SetImage(const TJPEGImage* image);
    // After the insert: the person is no longer new.
    void SetID(qint32 id);
    // Every column; "Image" and "ObjectsCount" only when the row has them.
    void LoadFromDataSet(TDataSet& dataSet) override;
    // The picture as a width x width square, made once per (width, height) and kept by the person.
    // Null while no maker is installed. A maker's exception passes, the old preview gone.
    const QImage& GetPreview(int width, int height);

    bool IsNew = true;
    qint32 ID = 0;
    QString Name;
    std::unique_ptr<TJPEGImage> Image; // none when null
    QString RelatedGroups;             // a group string
    TDateTime BirthDate = 0.0;
    QString Comment;
    QString Phone;
    QString Address;
    QString Company;
    QString JobTitle;
    QString IMNumber;
    QString Email;
    qint32 Sex = 0;
    TDateTime CreateDate = 0.0;
    QString UniqID;
    QImage Preview; // a cache of Image; null when none
    qint32 PreviewWidth = 0;
    qint32 PreviewHeight = 0;
    qint32 Count = 0; // how many areas name the person, when the query counted them
};

// Persons in their order. An owning collection keeps copies of what it is given; a borrowing one keeps
// the persons themselves, which stay their owner's. Persons the collection loads are always its own.
class TPersonCollection : public TBaseEntity {
public:
    explicit TPersonCollection(bool ownsItems = true) : OwnsItems(ownsItems) {}
    TPersonCollection(const TPersonCollection&) = delete;
    TPersonCollection& operator=(const TPersonCollection&) = delete;

    const bool OwnsItems;

    void Add(TPerson& person);
    // Frees the persons the collection holds as its own; borrowed ones are only let go.
    void Clear();
    void DeleteAt(int index);
    // As Clear: a borrowed person belongs to someone else, who frees it.
    void FreeItems();
    int Count() const { return static_cast<int>(FItems.size()); }
    // Raise Exception for an index out of range.
    TPerson& GetPersonByIndex(int index) const;
    TPerson& Items(int index) const { return GetPersonByIndex(index); }
    // -1 when absent.
    int IndexOf(const TPerson* person) const;
    // The first match, or null. Names compare exactly.
    TPerson* GetPersonByName(const QString& name) const;
    TPerson* GetPersonByID(qint32 id) const;
    void RemoveByID(qint32 id);
    // Clear, then one person per record from the first.
    void LoadFromDataSet(TDataSet& dataSet) override;

private:
    struct TEntry {
        TPerson* Person;
        std::unique_ptr<TPerson> Owned; // null for a borrowed person
    };
    void CheckIndex(int index) const;

    std::vector<TEntry> FItems;
};

// One face found by the face detection (uFaceDetection.h).
class TFaceDetectionResultItem;

// A person's face rectangle on a picture, in pixels of the picture at FullWidth x FullHeight.
// Arithmetic on stored values wraps at 32 bits, so damaged rows give odd numbers, never a fault.
class TPersonArea : public TClonableObject {
public:
    TPersonArea() = default;
    // ID 0; the rectangle, picture size and page from the face when there is one.
    static std::unique_ptr<TPersonArea> CreateFromFace(qint32 imageId, const TFaceDetectionResultItem* face,
                                                       qint32 personId);
    std::unique_ptr<TClonableObject> Clone() const override;
    void LoadFromDataSet(TDataSet& dataSet);
    // The picture turned 90 degrees counter-clockwise, and clockwise.
    void RotateLeft();
    void RotateRight();

    qint32 ID = 0;
    qint32 X = 0;
    qint32 Y = 0;
    qint32 Width = 0;
    qint32 Height = 0;
    qint32 FullWidth = 0;
    qint32 FullHeight = 0;
    qint32 ImageID = 0;
    qint32 PersonID = 0;
    qint32 Page = 0;
    // Read from a picture's people XML, which names the person across collections; not copied by
    // Clone and not stored in the collection.
    QString PersonUniqID;
    QString PersonName;
};

class TPersonAreaCollection {
public:
    TPersonAreaCollection() = default;
    TPersonAreaCollection(const TPersonAreaCollection&) = delete;
    TPersonAreaCollection& operator=(const TPersonAreaCollection&) = delete;

    void Add(std::unique_ptr<TPersonArea> area);
    void Clear();
    // Removes without freeing: the caller gets the area. Raises Exception for an index out of range.
    std::unique_ptr<TPersonArea> Extract(int index);
    int Count() const { return static_cast<int>(FItems.size()); }
    // Raise Exception for an index out of range.
    TPersonArea& GetAreaByIndex(int index) const;
    TPersonArea& Items(int index) const { return GetAreaByIndex(index); }
    // Clear, then one area per record from the first.
    void LoadFromDataSet(TDataSet& dataSet);
    void RotateLeft();
    void RotateRight();

private:
    void CheckIndex(int index) const;

    std::vector<std::unique_ptr<TPersonArea>> FItems;
};
