/*
 * Keeps one process-wide list of editor tools, at most one entry per kind, which the tools fill by
 * registering and the editor reads by kind or by ID. Every function that touches the list holds
 * the same mutex for its whole run. Lookups hand out copies, so what a caller got stays valid
 * after the entry is replaced or removed.
 */
#include "uEditorTools.h"

#include <mutex>
#include <vector>

namespace {

struct TToolRegistry {
    std::mutex Lock;
    std::vector<TEditorToolInfo> Tools;
};

TToolRegistry& Registry() {
    static TToolRegistry registry;
    return registry;
}

} // namespace

void RegisterEditorTool(const TEditorToolInfo& info) {
    TToolRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    for (TEditorToolInfo& tool : r.Tools)
        if (tool.Kind == info.Kind) {
            // Overwritten in place, so the kind keeps its position and EditorToolByID's
            // front-to-back scan meets it where it was.
            tool = info;
            return;
        }
    r.Tools.push_back(info);
}

void UnregisterEditorTool(TEditorToolKind kind) {
    TToolRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    std::erase_if(r.Tools, [kind](const TEditorToolInfo& tool) { return tool.Kind == kind; });
}

std::optional<TEditorToolInfo> EditorToolByKind(TEditorToolKind kind) {
    TToolRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    for (const TEditorToolInfo& tool : r.Tools)
        if (tool.Kind == kind)
            return tool;
    return std::nullopt;
}

std::optional<TEditorToolInfo> EditorToolByID(const QString& toolID) {
    TToolRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    for (const TEditorToolInfo& tool : r.Tools)
        if (tool.ToolID.compare(toolID, Qt::CaseInsensitive) == 0)
            return tool;
    return std::nullopt;
}

QString ActionToolID(const QString& action) {
    // 39 is the leading character plus the 38 of a braced GUID, so a string of exactly 39 still
    // gives a whole ID.
    return action.size() < 39 ? QString() : action.mid(1, 38);
}
