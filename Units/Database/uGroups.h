#pragma once
// Groups of the collection (Groups table) and the group string, the text form of a set of groups kept
// in one column: each group written as "${" + code + "}[#" + name + "#]", entries back to back. A
// group is identified by its code alone (compared exactly); names play no part in identity.
// Plain values, one thread at a time.

#include "uDBEntities.h"
#include "uDateTime.h"
#include "uJPEGImage.h"

#include <QString>

#include <memory>
#include <vector>

// A new code: three runs of 4 characters from a 128-character alphabet joined by "-". Safe from any
// thread; raises Exception when the kernel refuses the seed of the generator.
QString GenerateGroupCode();

class TGroup : public TBaseEntity {
public:
    TGroup() = default;
    TGroup(const TGroup&) = delete;
    TGroup& operator=(const TGroup&) = delete;

    // Copies every field; the picture as a copy of its own.
    void Assign(const TGroup& group);
    std::unique_ptr<TGroup> Clone() const;
    // Every column; the picture only when the row has a "GroupImage" column, and then always made
    // (left empty for an empty or unreadable blob).
    void LoadFromDataSet(TDataSet& dataSet) override;
    // The group's entry in a group string.
    QString ToString() const;
    // The LIKE pattern of the group's entry in a Groups column; the caller escapes it for the search.
    static QString NameSearchPattern(const QString& name);

    qint32 ID = 0;
    QString GroupName;
    QString GroupCode;
    std::unique_ptr<TJPEGImage> GroupImage; // none when null
    TDateTime GroupDate = 0.0;
    QString GroupComment;
    QString GroupFaces;
    qint32 GroupAccess = 0;
    QString GroupKW; // keywords
    bool GroupAddKW = false;
    QString RelatedGroups; // a group string
    bool IncludeInQuickList = true;
};

// An owning list of groups in their order.
class TGroups {
public:
    TGroups() = default;
    TGroups(TGroups&&) = default;
    TGroups& operator=(TGroups&&) = default;

    // The well-formed entries of a group string, in order; broken ones are skipped, nothing raises.
    static TGroups CreateFromString(const QString& text);

    int Count() const { return static_cast<int>(FItems.size()); }
    // Raises Exception for an index out of range.
    TGroup& Items(int index) const;
    // Takes the group as it is, like any list append (no check of its code).
    void Add(std::unique_ptr<TGroup> group);

    // A copy of the group unless one with its code is present.
    TGroups& AddGroup(const TGroup& group);
    TGroups& AddGroups(const TGroups& list);
    // Removes the last group with the same code; null or absent changes nothing.
    void RemoveGroup(const TGroup* group);
    // RemoveGroup for each group of the list, last first.
    TGroups& RemoveGroups(const TGroups& list);
    bool HasGroup(const TGroup& group) const;
    // Same count and every group of this list present in the other.
    bool IsEqual(const TGroups& list) const;
    TGroups Clone() const;
    // Raises Exception for an index out of range.
    void Delete(int index);
    QString ToString() const;

    // On group strings: each parses its texts and writes the result anew, broken entries dropped.
    static void MergeGroupStrings(QString& target, const QString& source);
    static bool SameGroupStrings(const QString& a, const QString& b);
    static bool CodeInGroupString(const QString& code, const QString& text);
    // target := target's groups without those of `remove`, then with those of `add`.
    static void SwapGroupsInString(const QString& remove, const QString& add, QString& target);

private:
    void CheckIndex(int index) const;

    std::vector<std::unique_ptr<TGroup>> FItems;
};
