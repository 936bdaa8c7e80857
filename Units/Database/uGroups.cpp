/*
 * Makes group codes, copies and loads single groups, and turns lists of groups into group strings
 * and back. Text passes through CreateFromString into a TGroups, operations that match by code
 * change the list, and ToString writes it out again; the static string helpers wrap that round
 * trip. Groups parsed from text carry just a code and a name, their other fields keeping the
 * defaults. A list owns its groups through unique_ptr, so adding from another list clones rather
 * than shares.
 */
#include "uGroups.h"

#include "uCollectionColumns.h"
#include "uExceptions.h"
#include "uRandomSource.h"

#include <mutex>
#include <random>

namespace {

using namespace CollectionColumns;

// Keyboard order of the Russian and the Latin layouts, then the digits: 128 characters.
constexpr char GroupCodeAlphabet[] = "ЁЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮёйцукенгшщзхъфывапролджэячсмитьбю"
                                     "QWERTYUIOPASDFGHJKLZXCVBNMqwertyuiopasdfghjklzxcvbnm0123456789";
// Twelve picks of 7 bits each (128 characters) give 84 bits per code. The alphabet has none of the
// characters "$", "{", "}", "[", "]" and "#", so a generated code cannot upset the parsing of a
// group string.
constexpr int GroupCodeRuns = 3;
constexpr int GroupCodeRunLength = 4;

// Seeded once: reseeding per code from the clock repeats codes made within one tick, and groups are
// told apart by code alone.
class TGroupCodeGenerator {
public:
    // FPick takes its upper bound from FAlphabet, so FAlphabet must stay declared first: members
    // are built in declaration order. Both bounds are inclusive, hence 0 to 127.
    TGroupCodeGenerator() : FAlphabet(QString::fromUtf8(GroupCodeAlphabet)), FPick(0, FAlphabet.size() - 1) {
        std::uint32_t seed[8];
        QString error;
        if (!ReadSystemRandom(seed, sizeof(seed), &error))
            throw Exception(QStringLiteral("Cannot seed the group code generator: ") + error);
        // Spreads the 256 random bits over the engine's state, which is far larger than the seed.
        std::seed_seq sequence(std::begin(seed), std::end(seed));
        FEngine.seed(sequence);
    }

    QString Next() {
        // Each draw changes the engine, so the lock is held for the whole code.
        std::lock_guard lock(FMutex);
        QString code;
        // Reserves 3 * 5 = 15 characters; the code needs 14, as there are two dashes for three
        // runs.
        code.reserve(GroupCodeRuns * (GroupCodeRunLength + 1));
        for (int run = 0; run < GroupCodeRuns; ++run) {
            if (run > 0)
                code += QLatin1Char('-');
            for (int i = 0; i < GroupCodeRunLength; ++i)
                code += FAlphabet[FPick(FEngine)];
        }
        return code;
    }

private:
    const QString FAlphabet;
    std::mt19937_64 FEngine;
    std::uniform_int_distribution<qsizetype> FPick;
    std::mutex FMutex;
};

} // namespace

QString GenerateGroupCode() {
    // Built on the first call, once even when threads race for it. If the constructor throws, the
    // static stays unbuilt and the next call tries again.
    static TGroupCodeGenerator generator;
    return generator.Next();
}

void TGroup::Assign(const TGroup& group) {
    if (&group == this)
        return;
    // A field added to TGroup must be added here too: Clone, and through it AddGroup and
    // TGroups::Clone, copies by this method alone.
    ID = group.ID;
    GroupName = group.GroupName;
    GroupCode = group.GroupCode;
    // A source without a picture clears the one held here.
    GroupImage = group.GroupImage ? std::make_unique<TJPEGImage>(*group.GroupImage) : nullptr;
    GroupDate = group.GroupDate;
    GroupComment = group.GroupComment;
    GroupFaces = group.GroupFaces;
    GroupAccess = group.GroupAccess;
    GroupKW = group.GroupKW;
    GroupAddKW = group.GroupAddKW;
    RelatedGroups = group.RelatedGroups;
    IncludeInQuickList = group.IncludeInQuickList;
}

std::unique_ptr<TGroup> TGroup::Clone() const {
    auto group = std::make_unique<TGroup>();
    group->Assign(*this);
    return group;
}

void TGroup::LoadFromDataSet(TDataSet& dataSet) {
    ID = dataSet.FieldByName(IdColumn).AsInteger();
    GroupName = dataSet.FieldByName(GroupNameColumn).AsString().trimmed();
    GroupCode = dataSet.FieldByName(GroupCodeColumn).AsString().trimmed();
    // A query made without the picture has no such column; GroupImage then keeps what it held,
    // which is null for a new group.
    if (TField* image = dataSet.FindField(GroupImageColumn)) {
        GroupImage = std::make_unique<TJPEGImage>();
        const QByteArray bytes = image->AsBytes();
        if (!bytes.isEmpty())
            GroupImage->LoadFromBytes(bytes);
    }
    GroupDate = dataSet.FieldByName(GroupDateColumn).AsFloat();
    GroupComment = dataSet.FieldByName(GroupCommentColumn).AsString();
    GroupFaces = dataSet.FieldByName(GroupFacesColumn).AsString();
    GroupAccess = dataSet.FieldByName(GroupAccessColumn).AsInteger();
    GroupKW = dataSet.FieldByName(GroupKWColumn).AsString();
    GroupAddKW = dataSet.FieldByName(GroupAddKWColumn).AsBoolean();
    RelatedGroups = dataSet.FieldByName(RelatedGroupsColumn).AsString();
    IncludeInQuickList = dataSet.FieldByName(IncludeInQuickListColumn).AsBoolean();
}

// Code "AB" and name "Cats" give "${AB}[#Cats#]", the form CreateFromString reads.
QString TGroup::ToString() const {
    return QStringLiteral("${") + GroupCode + QStringLiteral("}[#") + GroupName + QStringLiteral("#]");
}

QString TGroup::NameSearchPattern(const QString& name) {
    // "Cats" gives "%#Cats#%"; the "#" on both sides keeps it from matching a group named "Cats
    // 2".
    return QStringLiteral("%#") + name + QStringLiteral("#%");
}

TGroups TGroups::CreateFromString(const QString& text) {
    // 0-based form of the 1-based scan: "${" may start anywhere up to the fifth character from the
    // end, and the code's "}" may not be the last character.
    TGroups groups;
    const qsizetype length = text.size();
    for (qsizetype i = 0; i + 4 < length; ++i) {
        if (text[i] != QLatin1Char('$') || text[i + 1] != QLatin1Char('{'))
            continue;
        // The search starts at the "{", so j is at least i + 2 and the code's length, j - i - 2,
        // cannot be negative.
        const qsizetype j = text.indexOf(QLatin1Char('}'), i + 1);
        // Also keeps text[j + 1] below within the text.
        if (j < 0 || j > length - 2)
            continue;
        if (text[j + 1] != QLatin1Char('['))
            continue;
        const qsizetype k = text.indexOf(QLatin1Char(']'), j + 1);
        if (k < 0)
            continue;
        // Between the brackets, less its first and last characters (normally the two "#").
        const qsizetype bracketed = k - j - 2;
        // In "${AB}[#Cats#]" j is 4 and k is 12, so bracketed is 6 and mid(7, 4) yields "Cats". An
        // entry with "[##]" has bracketed 2, gives an empty name and is dropped.
        const QString name = bracketed > 2 ? text.mid(j + 3, bracketed - 2) : QString();
        if (name.isEmpty())
            continue;
        auto group = std::make_unique<TGroup>();
        group->GroupCode = text.mid(i + 2, j - i - 2);
        group->GroupName = name;
        groups.FItems.push_back(std::move(group));
    }
    return groups;
}

void TGroups::CheckIndex(int index) const {
    if (index < 0 || index >= Count())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
}

// Const covers the list, not its groups: the caller may change the group it gets.
TGroup& TGroups::Items(int index) const {
    CheckIndex(index);
    return *FItems[index];
}

void TGroups::Add(std::unique_ptr<TGroup> group) {
    if (group)
        FItems.push_back(std::move(group));
}

TGroups& TGroups::AddGroup(const TGroup& group) {
    // On a duplicate code the group already present stays, name included.
    if (!HasGroup(group))
        FItems.push_back(group.Clone());
    return *this;
}

TGroups& TGroups::AddGroups(const TGroups& list) {
    // By index: the list may be this one.
    for (int i = 0; i < list.Count(); ++i)
        AddGroup(*list.FItems[i]);
    return *this;
}

void TGroups::RemoveGroup(const TGroup* group) {
    if (!group)
        return;
    const QString code = group->GroupCode; // the group may be the one removed
    // Add does not check codes, so a list may hold one code twice; a single call takes out just
    // the later one.
    for (int i = Count() - 1; i >= 0; --i) {
        if (FItems[i]->GroupCode == code) {
            FItems.erase(FItems.begin() + i);
            return;
        }
    }
}

TGroups& TGroups::RemoveGroups(const TGroups& list) {
    for (int i = list.Count() - 1; i >= 0; --i) {
        if (i < list.Count()) // removing from this very list shortens it
            RemoveGroup(list.FItems[i].get());
    }
    return *this;
}

bool TGroups::HasGroup(const TGroup& group) const {
    for (const auto& item : FItems) {
        if (item->GroupCode == group.GroupCode)
            return true;
    }
    return false;
}

// Order and names do not count. When the codes in this list are distinct, equal counts and a check
// in one direction are enough.
bool TGroups::IsEqual(const TGroups& list) const {
    if (Count() != list.Count())
        return false;
    for (const auto& item : FItems) {
        if (!list.HasGroup(*item))
            return false;
    }
    return true;
}

TGroups TGroups::Clone() const {
    TGroups groups;
    groups.FItems.reserve(FItems.size());
    for (const auto& item : FItems)
        groups.FItems.push_back(item->Clone());
    return groups;
}

void TGroups::Delete(int index) {
    CheckIndex(index);
    FItems.erase(FItems.begin() + index);
}

QString TGroups::ToString() const {
    QString text;
    for (const auto& item : FItems)
        text += item->ToString();
    return text;
}

void TGroups::MergeGroupStrings(QString& target, const QString& source) {
    // Target's entries come first and win: "${A}[#x#]" merged with "${A}[#y#]${B}[#z#]" becomes
    // "${A}[#x#]${B}[#z#]".
    TGroups groups = CreateFromString(target);
    groups.AddGroups(CreateFromString(source));
    target = groups.ToString();
}

bool TGroups::SameGroupStrings(const QString& a, const QString& b) {
    return CreateFromString(a).IsEqual(CreateFromString(b));
}

bool TGroups::CodeInGroupString(const QString& code, const QString& text) {
    // Parsed rather than searched as text, so a code that merely occurs inside a name is not
    // found.
    const TGroups groups = CreateFromString(text);
    for (const auto& item : groups.FItems) {
        if (item->GroupCode == code)
            return true;
    }
    return false;
}

void TGroups::SwapGroupsInString(const QString& remove, const QString& add, QString& target) {
    TGroups groups = CreateFromString(target);
    // Removing comes before adding, so a group in both `remove` and `add` ends up present, at the
    // end of the text and with the name from `add`.
    groups.RemoveGroups(CreateFromString(remove));
    groups.AddGroups(CreateFromString(add));
    target = groups.ToString();
}
