#pragma once
// The owning lists of a command's parameters and order entries, and the SQL fragments they render.
// Plain objects for one thread.

#include "uSqlParameters.h"

#include <memory>
#include <vector>

// An owning list of parameters. Each rendering is the joined items with one space before and after.
class FParameterCollection {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    // nullptr outside 0 .. Count - 1.
    TParameter* Items(int index) const;
    int Add(std::unique_ptr<TParameter> parameter);

    QString ConditionList() const;   // "[Name] op :Name" or the raw text, joined by " and "
    QString FieldList() const;       // "[Name]", "*" or the raw text, joined by ", "
    QString PlaceholderList() const; // ":Name", joined by ", "
    QString SetList() const;         // each GetSetText, joined by ", "

private:
    std::vector<std::unique_ptr<TParameter>> FItems;
};

class TOrderParameter {
public:
    TOrderParameter(const QString& fieldName, bool descending)
        : FFieldName(fieldName), FDescending(descending) {}
    const QString& FieldName() const { return FFieldName; }
    bool Descending() const { return FDescending; }

private:
    QString FFieldName;
    bool FDescending;
};

class TOrderParameterCollection {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    TOrderParameter* Items(int index) const;
    int Add(std::unique_ptr<TOrderParameter> order);
    // "" when empty, else "ORDER BY " and the field names as given (" DESC" after descending ones).
    QString Render() const;

private:
    std::vector<std::unique_ptr<TOrderParameter>> FItems;
};
