#pragma once
// The collection's groups (Groups table) read and written through a context. Made per use by
// IDBContext::GroupsRepository and used by one thread; every call blocks on the file. It raises no
// change events: the windows that change groups announce that themselves. Names compare without
// regard to letter case (every letter, through the Unicode collation of the connection); codes
// compare exactly. Failures of the commands raise unless said otherwise.

#include "uDBContext.h"
#include "uGroups.h"

#include <memory>

class IGroupsRepository {
public:
    virtual ~IGroupsRepository() = default;

    // Every group, the picture always read (`includeImage` changes nothing); only those of the quick
    // list when asked; sorted by name (locale-aware, case-sensitive) when asked.
    virtual TGroups GetAll(bool includeImage, bool sortByName, bool quickListOnly) = 0;
    // False without writing when a group of that name or code exists; otherwise inserts it (a date of
    // 0 stored as now, an empty picture left out) and tells whether a new ID came back.
    virtual bool Add(const TGroup& group) = 0;
    // Rewrites the group with the same code (the code itself never changes); false when there is none
    // or the lookup failed (logged). A date of 0 is stored as now; a picture object, empty or not, is
    // written.
    virtual bool Update(const TGroup& group) = 0;
    // Deletes the group with the group's code; true.
    virtual bool Delete(const TGroup& group) = 0;
    // The group, with its picture when asked; nullptr when there is none.
    virtual std::unique_ptr<TGroup> GetByCode(const QString& code, bool withImage) = 0;
    virtual std::unique_ptr<TGroup> GetByName(const QString& name, bool withImage) = 0;
    // Empty when there is no such group.
    virtual void GetCodeByName(const QString& name, QString& code) = 0;
    virtual void GetNameByCode(const QString& code, QString& name) = 0;
    virtual bool HasGroupWithCode(const QString& code) = 0;
    virtual bool HasGroupWithName(const QString& name) = 0;
};

class TGroupsRepository : public TBaseRepository<TGroup>, public IGroupsRepository {
public:
    using TBaseRepository<TGroup>::TBaseRepository;

    TGroups GetAll(bool includeImage, bool sortByName, bool quickListOnly) override;
    bool Add(const TGroup& group) override;
    bool Update(const TGroup& group) override;
    bool Delete(const TGroup& group) override;
    std::unique_ptr<TGroup> GetByCode(const QString& code, bool withImage) override;
    std::unique_ptr<TGroup> GetByName(const QString& name, bool withImage) override;
    void GetCodeByName(const QString& name, QString& code) override;
    void GetNameByCode(const QString& code, QString& name) override;
    bool HasGroupWithCode(const QString& code) override;
    bool HasGroupWithName(const QString& name) override;
};
