#pragma once
// The settings tree in memory: keys with sub-keys and typed values. Names of keys and values ignore
// letter case and keep the case they were first written with. Plain values without I/O or locks; the
// store (uRegistryStore.h) guards them.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

enum class TRegistryValueType { String, Integer, DateTime, Binary };

// One typed value. A date-time is a double of days since 1899-12-30.
struct TRegistryValue {
    std::variant<QString, qint32, double, QByteArray> Data;

    static TRegistryValue FromString(const QString& text) { return {text}; }
    static TRegistryValue FromInteger(qint32 number) { return {number}; }
    static TRegistryValue FromDateTime(double days) { return {days}; }
    static TRegistryValue FromBinary(const QByteArray& bytes) { return {bytes}; }

    TRegistryValueType Type() const { return static_cast<TRegistryValueType>(Data.index()); }
    // Equal type and content; date-times compare by their bits, so NaN equals itself and -0 is not 0.
    bool operator==(const TRegistryValue& other) const;
};

struct TRegistryNamedValue {
    QString Name;
    TRegistryValue Value;
};

// Deepest key path accepted, as on the original platform; it also bounds recursion over the tree.
constexpr int MaxRegistryKeyDepth = 512;

// Splits a key path like "Software\Lumoria\Options" into its levels. One leading and one trailing "\"
// are dropped; an empty remainder is the root (no levels). Refused (nothing) when a level is empty
// ("a\\b"), holds a control character or an unpaired surrogate, or the path is deeper than the limit.
std::optional<QStringList> SplitRegistryKeyPath(const QString& path);

class TRegistryKey {
public:
    explicit TRegistryKey(const QString& name = QString()) : FName(name) {}

    const QString& Name() const { return FName; }

    // Sub-keys, in case-insensitive name order.
    const std::vector<TRegistryKey>& SubKeys() const { return FSubKeys; }
    const TRegistryKey* SubKey(const QString& name) const;
    TRegistryKey* SubKey(const QString& name);
    // The existing sub-key of that name, or a new one. References die with the next change of this key.
    TRegistryKey& AddSubKey(const QString& name);
    bool RemoveSubKey(const QString& name);

    // The key at the end of `levels` below this one; nothing when a level is missing.
    const TRegistryKey* Find(const QStringList& levels) const;
    TRegistryKey* Find(const QStringList& levels);
    // The key at the end of a key path (as SplitRegistryKeyPath reads it); `valid` false when the path
    // is refused.
    const TRegistryKey* FindPath(QStringView path, bool& valid) const;
    // Like Find, making the missing levels.
    TRegistryKey& Make(const QStringList& levels);

    // Values, in the order first written; "" names the unnamed value.
    const std::vector<TRegistryNamedValue>& Values() const { return FValues; }
    const TRegistryValue* Value(const QString& name) const;
    // Replaces a value in its place and keeps its name's case, or appends a new one.
    void SetValue(const QString& name, const TRegistryValue& value);
    bool RemoveValue(const QString& name);

private:
    QString FName;
    std::vector<TRegistryKey> FSubKeys;
    std::vector<TRegistryNamedValue> FValues;
};
