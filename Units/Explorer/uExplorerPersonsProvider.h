#pragma once
// The collection's persons as places: "Persons" below the home item and "Persons\<name>" for each person
// (the years of their photos come from the calendar provider under it). The provider deletes and renames
// persons and opens the person window. Listings run on any thread; features on the GUI thread.

#include "uExplorerPathProvider.h"

class TPerson;

inline const QString PersonsPlace = QStringLiteral("Persons");
inline const QString PersonsPathPrefix = QStringLiteral("Persons\\");

class TPersonsItem : public TCollectionPlaceRootItem {
public:
    TPersonsItem() = default;
    TPersonsItem(const QString& path, int options, int imageSize);

protected:
    QString IconName() const override { return QStringLiteral("PERSONS"); }
    std::unique_ptr<Zarvik::TPathItem> InternalCreateNewInstance() const override;
};

class TPersonItem : public Zarvik::TPathItem {
public:
    TPersonItem() = default;
    // The name is the path after "Persons\", exactly as written.
    TPersonItem(const QString& path, int options, int imageSize);

    // Reads the person of the current collection; false (name kept, no picture) when it is gone.
    bool LoadImage(int options, int imageSize) override;
    // Name, comment and ID from the person; its picture as the thumbnail when it has one and size > 0.
    void ReadFromPerson(TPerson& person, int options, int imageSize);
    void Assign(const Zarvik::TPathItem& other) override;
    bool GetCanHaveChildren() const override { return true; }

    const QString& PersonName() const { return FPersonName; }
    qint32 PersonID() const { return FPersonID; }
    const QString& Comment() const { return FComment; }

protected:
    std::unique_ptr<Zarvik::TPathItem> InternalGetParent() const override;
    std::unique_ptr<Zarvik::TPathItem> InternalCreateNewInstance() const override;

private:
    QString FPersonName;
    qint32 FPersonID = 0;
    QString FComment;
};

class TPersonProvider : public TNamedPlacesProvider {
public:
    TPersonProvider() : TNamedPlacesProvider(PersonsPlace) {}
    QString GetTranslateID() const override { return QStringLiteral("PersonsProvider"); }
    // The home item gets "Persons"; "Persons" gets every person by name, with its thumbnail. Nothing
    // (not even the final call) with PATH_LOAD_ONLY_FILE_SYSTEM. Always true.
    bool InternalFillChildList(QObject* sender, Zarvik::TPathItem* item, Zarvik::TPathItemCollection& list,
                               int options, int imageSize, int packetSize,
                               const Zarvik::TLoadListCallBack& callBack) override;
    // The cached person's picture shrunk to fit; false when there is none.
    bool ExtractPreview(Zarvik::TPathItem* item, int width, int height, QImage& bitmap) override;
    bool SupportsItem(Zarvik::TPathItem* item) override;
    std::unique_ptr<Zarvik::TPathItem> CreateFromPath(const QString& path) override;

protected:
    // Each asks through the message boxes and answers false for anything refused.
    bool DeletePlace(QObject* sender, Zarvik::TPathItemCollection& items) override;
    bool RenamePlace(QObject* sender, Zarvik::TPathItemCollection& items, const QString& newName) override;
    bool ShowPlaceProperties(Zarvik::TPathItemCollection& items) override;
};

// The photos the person is marked on, each once; read them before the person is deleted.
QList<qint32> PhotosOfPerson(IDBContext& context, qint32 personID);
// Tells that the people on these photos changed (a person renamed or deleted), so that each photo's own
// list of people follows through the write-back.
void AnnouncePeopleOfPhotos(const QList<qint32>& photos);
// Tells every explorer that the persons its folder tree lists changed (a person renamed or deleted):
// the tree is read again, as for a change of the groups. Raised once the caller's own handling is
// done, so a list renaming in its own editor is left first.
void AnnouncePersonsOfTheTree(QObject* sender);
