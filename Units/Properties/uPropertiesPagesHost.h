#pragma once
// What the Groups and Additional pages of the properties window ask of the window: its collection,
// state, edited groups and links, the keyword memo and the change tracking. GUI thread only.

#include "UnitLinksSupport.h"
#include "uPropertyChanges.h"

#include <QString>

#include <memory>

class IDBContext;
class QPlainTextEdit;
class TDBForm;
class TMediaItemCollection;

class IPropertiesPagesHost {
public:
    virtual ~IPropertiesPagesHost() = default;
    // For captions, translations, message boxes and as the sender of requests.
    virtual TDBForm& PagesForm() = 0;
    virtual std::shared_ptr<IDBContext> PagesContext() = 0;
    virtual bool PagesBusy() const = 0;
    virtual TPropertyMode PagesMode() const = 0;
    virtual const TMediaItemCollection& PagesItems() const = 0;
    // The item's groups as edited and as loaded, as group strings.
    virtual QString CurrentGroupsText() const = 0;
    virtual void SetCurrentGroupsText(const QString& groups) = 0;
    virtual QString LoadedGroupsText() const = 0;
    virtual QPlainTextEdit* PagesKeyWordsMemo() = 0;
    virtual TLinksInfo& EditedLinks() = 0;
    // Bold captions and Save's state anew.
    virtual void PagesTrackChanges() = 0;
};
