#pragma once
// What the link-list editor dialog and the single-item editor window share with the editors of
// each list: the row elements, the editor's operations, the host's operations, the list, the
// lookup of an editor's controls and the change-icon question. GUI thread only.

#include "uDBClasses.h"
#include "uExceptions.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QLabel;

namespace Zarvik {
class TWebLink;
}
class ILinkItemSelectForm;

// The two controls of a row.
enum class TListElementType { leWebLink, leInfoLabel };
using TListElements = std::map<TListElementType, QWidget*>;

// The caller's list; the dialog reorders, adds and removes in place.
using TDataObjectList = std::vector<std::unique_ptr<TDataObject>>;

// Sets an action link's text and icon.
using TProcessActionLinkProcedure = std::function<void(const QString& actionName, Zarvik::TWebLink* link)>;
// Declares the actions, in order, and the procedure that dresses each one's link.
using TAddActionProcedure =
    std::function<void(const QStringList& actionNames, const TProcessActionLinkProcedure& processLink)>;

// The host of an editor: the dialog, or the single-item window.
class IFormLinkItemEditorData {
public:
    virtual ~IFormLinkItemEditorData() = default;
    // Applies the open edit as the Apply link would.
    virtual void ApplyChanges() = 0;
    // The editing copy of the open row's object (the object itself in the single-item window).
    virtual TDataObject* GetEditingData() = 0;
    // Where the editor puts its controls.
    virtual QWidget* GetEditorPanel() = 0;
    // A panel above the rows for a header; nullptr when the host has none.
    virtual QWidget* GetTopPanel() = 0;
};

// The editor of one kind of list. sender is the dialog, nullptr from the single-item window.
class ILinkEditor {
public:
    virtual ~ILinkEditor() = default;
    // The host when it opens, nullptr when it closes.
    virtual void SetForm(IFormLinkItemEditorData* editorData) = 0;
    // With an object and elements: fills the row's controls from it and returns nullptr. With no
    // object: performs the action and returns the new object to add, if any.
    virtual std::unique_ptr<TDataObject> CreateNewItem(ILinkItemSelectForm* sender, TDataObject* data,
                                                       const QString& actionName,
                                                       const TListElements& elements) = 0;
    // Builds (once) and fills the editor's controls for the object.
    virtual void CreateEditorForItem(ILinkItemSelectForm* sender, TDataObject* data,
                                     IFormLinkItemEditorData* editorData) = 0;
    // Copies the editing copy and the controls' values into the object.
    virtual void UpdateItemFromEditor(ILinkItemSelectForm* sender, TDataObject* data,
                                      IFormLinkItemEditorData* editorData) = 0;
    // Whether the open edit may be applied; when not, the editor has told the user why and the edit
    // stays open with what was typed.
    virtual bool CanApplyEdit(IFormLinkItemEditorData* /*editorData*/) { return true; }
    virtual void FillActions(const TAddActionProcedure& addActions) = 0;
    // Whether the row may go.
    virtual bool OnDelete(ILinkItemSelectForm* sender, TDataObject* data, QWidget* editor) = 0;
    // Whether the dialog may close with OK.
    virtual bool OnApply(ILinkItemSelectForm* sender) = 0;
};

// Controls an editor puts on a panel carry their number in the "Tag" property.
inline constexpr const char* TagProperty = "Tag";

// The first child of the container whose Tag is the value, when it is a T; nullptr when no child has
// that Tag. A child of another class raises Exception "Invalid class typecast".
template <class T> T* FindChildByTag(QWidget* container, int tag) {
    if (!container)
        return nullptr;
    for (QObject* child : container->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget)
            continue;
        const QVariant value = widget->property(TagProperty);
        if (!value.isValid() || value.toInt() != tag)
            continue;
        if (auto* found = dynamic_cast<T*>(widget))
            return found;
        throw Exception(QStringLiteral("Invalid class typecast"));
    }
    return nullptr;
}

// Asks for an icon location ("file,index"); installed at start-up by the unit that shows it.
class IChangeIconDialog {
public:
    virtual ~IChangeIconDialog() = default;
    // Blocking: the location goes in as the current one and comes out as the chosen one.
    virtual bool Execute(QWidget* owner, QString& location) = 0;
};

// Installs the question (nullptr: none) and returns the one before. Until one is installed the
// editors show their icon link disabled.
std::shared_ptr<IChangeIconDialog> SetChangeIconDialog(std::shared_ptr<IChangeIconDialog> dialog);
std::shared_ptr<IChangeIconDialog> ChangeIconDialog();

namespace Zarvik {
class TWatermarkedEdit;
}

// Shared pieces of the editors' rows and panels.
// Moves the widget vertically so that its middle is the other's.
void CentreVertically(QWidget& widget, const QWidget& other);
// A row: the link shows the text and is dressed (its icon) by `dressLink`; the info label shows the
// info with an ellipsis in the middle. Missing elements are skipped.
void FillRowElements(const TListElements& elements, const QString& text, const QString& info,
                     const std::function<void(Zarvik::TWebLink&)>& dressLink);
// The panel's edit of that Tag, made at (left, top) and `width` wide the first time; Enter runs onEnter.
Zarvik::TWatermarkedEdit* EnsureApplyingEdit(QWidget* panel, int tag, int left, int top, int width,
                                             const std::function<void()>& onEnter);
// The panel's link of that Tag with the "NAVIGATE" icon, made the first time at `left`, centred on
// `centreOn`; a click runs onClick.
Zarvik::TWebLink* EnsureNavigateLink(QWidget* panel, int tag, const QString& text, int left,
                                     const QWidget& centreOn, const std::function<void()>& onClick);
// The panel's folder-icon link of that Tag, `size` square at the left edge, centred on `centreOn`, made
// the first time; `made` runs once on a new link (to wire its click).
Zarvik::TWebLink* EnsureIconLink(QWidget* panel, int tag, int size, const QWidget& centreOn,
                                 const std::function<void(Zarvik::TWebLink&)>& made = {});
// The panel's path label of that Tag below the edit, made the first time.
QLabel* EnsurePathLabel(QWidget* panel, int tag);
