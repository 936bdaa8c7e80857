/*
 * Holds the parameters of a command in the order they were added and renders them as the pieces of
 * a statement: conditions, columns, placeholders, SET items and sort order. The first four share
 * one loop and differ in separator and in how an item is written. Values never enter the condition
 * or placeholder text, only ":name", which the command binds later.
 */
#include "uSqlParameterLists.h"

#include "uFormatEx.h"

#include <QStringList>

namespace {

// Items written one after the other into one text: commands are made by the thousand, so no format
// strings and no list of parts.
template <class TRender>
QString Render(const std::vector<std::unique_ptr<TParameter>>& items, QStringView separator,
               TRender&& render) {
    QString text;
    // A guess of 24 characters an item plus the two outer blanks, 74 for three items; longer text
    // just grows the string.
    text.reserve(static_cast<qsizetype>(items.size()) * 24 + 2);
    // The blanks at both ends keep the list apart from the keywords around it; an empty list gives
    // two blanks, not an empty text.
    text += u' ';
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += separator;
        render(*items[i], text);
    }
    text += u' ';
    return text;
}

void AppendBracketed(const QString& name, QString& text) {
    text += u'[';
    text += name;
    text += u']';
}

constexpr QStringView AndSeparator = u" and ";
constexpr QStringView CommaSeparator = u", ";

} // namespace

TParameter* FParameterCollection::Items(int index) const {
    if (index < 0 || index >= Count())
        return nullptr;
    return FItems[static_cast<std::size_t>(index)].get();
}

// The parameter must not be null, as rendering dereferences every item.
int FParameterCollection::Add(std::unique_ptr<TParameter> parameter) {
    FItems.push_back(std::move(parameter));
    return Count() - 1;
}

// Custom text goes in as it is, so one containing "or" needs its own parentheses beside other
// conditions. Column and placeholder share the name: two tests of one column would get one value,
// so a range needs custom text with bindings.
QString FParameterCollection::ConditionList() const {
    return Render(FItems, AndSeparator, [](const TParameter& item, QString& text) {
        if (const auto* custom = dynamic_cast<const TCustomConditionParameter*>(&item)) {
            text += custom->Text();
            return;
        }
        AppendBracketed(item.Name(), text);
        text += u' ';
        text += SqlOperatorText(item.Operator());
        text += QStringLiteral(" :");
        text += item.Name();
    });
}

QString FParameterCollection::FieldList() const {
    return Render(FItems, CommaSeparator, [](const TParameter& item, QString& text) {
        if (dynamic_cast<const TAllParameter*>(&item))
            text += u'*';
        else if (const auto* custom = dynamic_cast<const TCustomFieldParameter*>(&item))
            text += custom->Text();
        else
            AppendBracketed(item.Name(), text);
    });
}

QString FParameterCollection::PlaceholderList() const {
    return Render(FItems, CommaSeparator, [](const TParameter& item, QString& text) {
        text += u':';
        text += item.Name();
    });
}

QString FParameterCollection::SetList() const {
    return Render(FItems, CommaSeparator,
                  [](const TParameter& item, QString& text) { text += item.GetSetText(); });
}

TOrderParameter* TOrderParameterCollection::Items(int index) const {
    if (index < 0 || index >= Count())
        return nullptr;
    return FItems[static_cast<std::size_t>(index)].get();
}

int TOrderParameterCollection::Add(std::unique_ptr<TOrderParameter> order) {
    FItems.push_back(std::move(order));
    return Count() - 1;
}

// Field names are written without brackets: Rating descending, then ID, gives "ORDER BY Rating
// DESC, ID". No entries give an empty text, so no bare ORDER BY is left.
QString TOrderParameterCollection::Render() const {
    if (FItems.empty())
        return QString();
    QStringList entries;
    for (const auto& item : FItems) {
        entries.append(
            FormatEx(QStringLiteral("{0}{1}"),
                     {item->FieldName(), item->Descending() ? QStringLiteral(" DESC") : QString()}));
    }
    return QStringLiteral("ORDER BY ") + entries.join(CommaSeparator.toString());
}
