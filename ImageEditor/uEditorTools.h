#pragma once
// The registry of the editor's tools: each tool's unit registers its kind, ID, link and factory once
// at start-up (its Register…Tool(), called from RegisterImageEditorUnits). The editor enables the
// links of registered kinds only; a replayed step of an unregistered or not replayable tool is
// skipped. Registration happens before the first editor opens; lookups are from the GUI thread.

#include "uEditorTypes.h"

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

class QWidget;
class TToolsPanelClass;

struct TEditorToolInfo {
    TEditorToolKind Kind = ekNone;
    QString ToolID;      // braced GUID, as GetID answers
    QString LinkCaption; // translated in the scope "Editor"
    QImage Icon;         // the link's icon; null for none
    // A new panel, parented to `parent`.
    std::function<TToolsPanelClass*(QWidget* parent)> Create;
    // Whether its recorded steps are replayed.
    bool Replayable = false;
    // The actions window's text of an action; empty: the tool's caption.
    std::function<QString(const QString& action)> ActionCaption;
};

// A second registration of a kind replaces the first.
void RegisterEditorTool(const TEditorToolInfo& info);
// Removes a kind (tests).
void UnregisterEditorTool(TEditorToolKind kind);
std::optional<TEditorToolInfo> EditorToolByKind(TEditorToolKind kind);
std::optional<TEditorToolInfo> EditorToolByID(const QString& toolID);
// The tool ID of an action string: the 38 characters after the first; "" when it is too short.
QString ActionToolID(const QString& action);
