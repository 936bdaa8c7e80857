/*
 * Holds settings as a tree of keys and answers lookups, insertions and removals by name, ignoring
 * letter case. Sub-keys stay sorted so that a binary search finds them, while values sit in a
 * plain list in writing order. Paths enter either through SplitRegistryKeyPath, whose levels Find
 * and Make walk, or through FindPath, which applies the same checks without building a list.
 * Pointers and references handed out point into the vectors, so a later change of the owning key
 * can leave them dangling.
 */
#include "uRegistryTree.h"

#include <algorithm>
#include <bit>

namespace {

constexpr QChar Separator = u'\\';

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Control characters would break the file's lines, and an unpaired surrogate has no UTF-8 form, so
// neither may sit in a key name: the file could not give the name back.
bool ValidKeyName(QStringView name) {
    if (name.isEmpty())
        return false;
    // A high surrogate followed by a low one is a valid pair and both are skipped; a surrogate met
    // alone, high or low, refuses the name.
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return false;
    }
    return true;
}

// Finds the first sub-key not less than the name: where a match would sit, and where a new key
// must go. The keys must be sorted by this same case-insensitive comparison. Callers still have to
// test for the end and for equality.
template <typename TKeys> auto LowerBound(TKeys& keys, QStringView name) {
    return std::lower_bound(keys.begin(), keys.end(), name, [](const TRegistryKey& key, QStringView n) {
        return key.Name().compare(n, Qt::CaseInsensitive) < 0;
    });
}

} // namespace

bool TRegistryValue::operator==(const TRegistryValue& other) const {
    // The types must match first, or std::get<double> below would throw.
    if (Data.index() != other.Data.index())
        return false;
    if (const double* days = std::get_if<double>(&Data))
        return std::bit_cast<quint64>(*days) == std::bit_cast<quint64>(std::get<double>(other.Data));
    return Data == other.Data;
}

std::optional<QStringList> SplitRegistryKeyPath(const QString& path) {
    QStringView rest(path);
    if (rest.startsWith(Separator))
        rest = rest.mid(1);
    if (rest.endsWith(Separator))
        rest.chop(1);
    if (rest.isEmpty())
        return QStringList();
    QStringList levels;
    for (const QStringView level : rest.split(Separator)) {
        // The size is tested before appending, so 512 levels pass and a 513th refuses the path.
        if (levels.size() == MaxRegistryKeyDepth || !ValidKeyName(level))
            return std::nullopt;
        levels.append(level.toString());
    }
    return levels;
}

const TRegistryKey* TRegistryKey::SubKey(const QString& name) const {
    const auto it = LowerBound(FSubKeys, name);
    return it != FSubKeys.end() && SameName(it->FName, name) ? &*it : nullptr;
}

TRegistryKey* TRegistryKey::SubKey(const QString& name) {
    return const_cast<TRegistryKey*>(std::as_const(*this).SubKey(name));
}

TRegistryKey& TRegistryKey::AddSubKey(const QString& name) {
    const auto it = LowerBound(FSubKeys, name);
    if (it != FSubKeys.end() && SameName(it->FName, name))
        return *it;
    // Inserting at the lower bound keeps the vector sorted, which later searches depend on.
    return *FSubKeys.insert(it, TRegistryKey(name));
}

bool TRegistryKey::RemoveSubKey(const QString& name) {
    const auto it = LowerBound(FSubKeys, name);
    if (it == FSubKeys.end() || !SameName(it->FName, name))
        return false;
    FSubKeys.erase(it);
    return true;
}

const TRegistryKey* TRegistryKey::Find(const QStringList& levels) const {
    const TRegistryKey* key = this;
    for (const QString& level : levels)
        if (!(key = key->SubKey(level)))
            return nullptr;
    return key;
}

TRegistryKey* TRegistryKey::Find(const QStringList& levels) {
    return const_cast<TRegistryKey*>(std::as_const(*this).Find(levels));
}

// Walks the path in place: reads are the hot path of the settings, and splitting it into a list
// would allocate every level on every read.
const TRegistryKey* TRegistryKey::FindPath(QStringView path, bool& valid) const {
    valid = true;
    if (path.startsWith(Separator))
        path = path.mid(1);
    if (path.endsWith(Separator))
        path.chop(1);
    const TRegistryKey* key = this;
    if (path.isEmpty())
        return key;
    int depth = 0;
    for (const QStringView level : path.tokenize(Separator)) {
        if (++depth > MaxRegistryKeyDepth || !ValidKeyName(level)) {
            valid = false;
            return nullptr;
        }
        // After a missing key the loop goes on, only to check the remaining levels: a path with an
        // empty level is refused even when its first key does not exist.
        if (key) {
            const auto it = LowerBound(key->FSubKeys, level);
            key = it != key->FSubKeys.end() && it->FName.compare(level, Qt::CaseInsensitive) == 0 ? &*it
                                                                                                  : nullptr;
        }
    }
    return key;
}

// Going down with a bare pointer works because AddSubKey changes only the current key's own
// vector, not the one that holds that key.
TRegistryKey& TRegistryKey::Make(const QStringList& levels) {
    TRegistryKey* key = this;
    for (const QString& level : levels)
        key = &key->AddSubKey(level);
    return *key;
}

const TRegistryValue* TRegistryKey::Value(const QString& name) const {
    // Callers nearly always write a name as it was stored; the exact test is far cheaper than folding.
    for (const TRegistryNamedValue& value : FValues)
        if (value.Name == name)
            return &value.Value;
    // SetValue lets no two names differ only in case, so this pass cannot contradict the exact
    // one.
    for (const TRegistryNamedValue& value : FValues)
        if (SameName(value.Name, name))
            return &value.Value;
    return nullptr;
}

void TRegistryKey::SetValue(const QString& name, const TRegistryValue& value) {
    for (TRegistryNamedValue& existing : FValues)
        if (SameName(existing.Name, name)) {
            existing.Value = value;
            return;
        }
    FValues.push_back({name, value});
}

bool TRegistryKey::RemoveValue(const QString& name) {
    const auto it = std::find_if(FValues.begin(), FValues.end(), [&](const TRegistryNamedValue& value) {
        return SameName(value.Name, name);
    });
    if (it == FValues.end())
        return false;
    FValues.erase(it);
    return true;
}
