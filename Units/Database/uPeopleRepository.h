#pragma once
// Persons (Objects rows of type 1) and their face areas on photos (ObjectMapping rows), read and
// written through a context; the process-wide person cache is in uPersonCache.h. Made per use by
// IDBContext::PeopleRepository and used by one thread; every call blocks on the file. Where said, a
// failure is logged and shown in an error box (ShowRepositoryError) and the call gives false or 0.
// Names compare without regard to letter case, for every letter.

#include "uPersons.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

class IDBContext;

// Gets a person with its usage count; the callee owns it. Setting `stop` ends the walk.
using TPersonUsageCallback = std::function<void(std::unique_ptr<TPerson> person, bool& stop)>;

class IPeopleRepository {
public:
    virtual ~IPeopleRepository() = default;

    // Reloads `persons` with every Objects row (all types) by name; a failure is only logged.
    virtual void LoadPersonList(TPersonCollection& persons) = 0;
    // The persons named on at least one photo, most used first. Failures raise.
    virtual void LoadPersonsWithUsage(const TPersonUsageCallback& callback) = 0;
    // Copy the cached person into `person`; false when the cache has none of that ID or exact name.
    virtual bool FindPersonByIDInCache(qint32 id, TPerson& person) = 0;
    virtual bool FindPersonByNameInCache(const QString& name, TPerson& person) = 0;
    // Always a person; still IsNew when there is none (or on a failure, shown).
    virtual std::unique_ptr<TPerson> GetPersonByID(qint32 id, bool withImage) = 0;
    virtual std::unique_ptr<TPerson> GetPersonByName(const QString& name) = 0;
    // False when the cache lacks the old name or another person has the new one; shown failures.
    virtual bool RenamePerson(const QString& oldName, const QString& newName) = 0;
    // Inserts the person, which takes the new ID and unique ID, and caches it; 0 on a failure (shown).
    virtual qint32 CreatePerson(TPerson& person) = 0;
    // Deletes the person and, through the table's cascade, its areas; false on a failure (shown).
    virtual bool DeletePerson(qint32 id) = 0;
    // False when there is no person of that name.
    virtual bool DeletePersonByName(const QString& name) = 0;
    // Rewrites the person (the picture when asked; a unique ID when it has none) and the cached
    // copy; false on a failure (logged).
    virtual bool UpdatePerson(TPerson& person, bool withImage) = 0;
    // Shown failures give what was read so far.
    virtual std::unique_ptr<TPersonCollection> GetPersonsOnImage(qint32 imageId) = 0;
    virtual std::unique_ptr<TPersonCollection> GetPersonsByNames(const QStringList& names) = 0;
    virtual std::unique_ptr<TPersonAreaCollection> GetAreasOnImage(qint32 imageId) = 0;
    // Stores the area (which takes its new ID), adds the person's related groups, their keywords and
    // the person's name to the photo, raises {cfPersons} (with cfKeyWords and cfGroups when the photo
    // changed) and marks the person used. False for a person not in the cache, or on a failure
    // (shown; what was stored before it stays).
    virtual bool AddPersonToPhoto(QObject* sender, TPersonArea& area) = 0;
    // Raises {cfPersons}; false on a failure (logged).
    virtual bool RemovePersonFromPhoto(qint32 imageId, const TPersonArea& area) = 0;
    // Raises {cfPersons} and marks the person used; false on a failure (shown).
    virtual bool ChangeAreaPerson(TPersonArea& area, qint32 personId) = 0;
    // Fills an owning collection with copies of the cached persons most recently used, newest first.
    virtual void LoadLatestPersons(TPersonCollection& persons) = 0;
    virtual void MarkPersonUsed(qint32 personId) = 0;
    // False for an area without ID, or on a failure (logged).
    virtual bool UpdateArea(const TPersonArea& area) = 0;
    // Every area is tried; true when all were written (and for none).
    virtual bool UpdateAreas(const TPersonAreaCollection& areas) = 0;
};

class TPeopleRepository : public IPeopleRepository {
public:
    explicit TPeopleRepository(std::shared_ptr<IDBContext> context);
    ~TPeopleRepository() override;
    const std::shared_ptr<IDBContext>& Context() const { return FContext; }

    void LoadPersonList(TPersonCollection& persons) override;
    void LoadPersonsWithUsage(const TPersonUsageCallback& callback) override;
    bool FindPersonByIDInCache(qint32 id, TPerson& person) override;
    bool FindPersonByNameInCache(const QString& name, TPerson& person) override;
    std::unique_ptr<TPerson> GetPersonByID(qint32 id, bool withImage) override;
    std::unique_ptr<TPerson> GetPersonByName(const QString& name) override;
    bool RenamePerson(const QString& oldName, const QString& newName) override;
    qint32 CreatePerson(TPerson& person) override;
    bool DeletePerson(qint32 id) override;
    bool DeletePersonByName(const QString& name) override;
    bool UpdatePerson(TPerson& person, bool withImage) override;
    std::unique_ptr<TPersonCollection> GetPersonsOnImage(qint32 imageId) override;
    std::unique_ptr<TPersonCollection> GetPersonsByNames(const QStringList& names) override;
    std::unique_ptr<TPersonAreaCollection> GetAreasOnImage(qint32 imageId) override;
    bool AddPersonToPhoto(QObject* sender, TPersonArea& area) override;
    bool RemovePersonFromPhoto(qint32 imageId, const TPersonArea& area) override;
    bool ChangeAreaPerson(TPersonArea& area, qint32 personId) override;
    void LoadLatestPersons(TPersonCollection& persons) override;
    void MarkPersonUsed(qint32 personId) override;
    bool UpdateArea(const TPersonArea& area) override;
    bool UpdateAreas(const TPersonAreaCollection& areas) override;

private:
    // Raise instead of showing, for callers that must not show a box where they are.
    std::unique_ptr<TPerson> ReadPersonByName(const QString& name);
    // "FaceDetection\<collection file name>".
    QString LatestSection() const;

    std::shared_ptr<IDBContext> FContext;
};

// Logs the error with its chain and shows its message in an error box ("Error", OK). Any thread;
// blocks until the box is closed.
void ShowRepositoryError(const std::exception& error);
