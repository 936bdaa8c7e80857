/*
 * Translates file names between a disc form, such as ::photos::\2004\a.jpg, and the real path of
 * the folder where that disc is mapped. DoProcessPath resolves a name through the mapping table
 * and, if the disc is not mapped, may ask through a process-wide callback and try once more;
 * UnProcessPath goes the other way. Current mappings are kept apart from the list of known discs,
 * which also remembers which discs not to ask about. One lock guards both lists.
 */
#include "uDiscMapping.h"

#include "uProgramStatistics.h"

#include <algorithm>

namespace {

const QString DiscMarker = QStringLiteral("::");
constexpr QChar DiscSeparator = u'\\';
constexpr QChar PathSeparator = u'/';

bool SameLabel(const QString& a, const QString& b) {
    // Labels match in any case, which the round trip needs: UnProcessPath writes the label in
    // lower case.
    return a.toLower() == b.toLower();
}

// The iterator points into a guarded list, so callers keep the table's lock until they have
// finished with it or copied the entry.
template <class TList> auto FindByLabel(TList& list, const QString& label) {
    return std::find_if(list.begin(), list.end(),
                        [&](const TCDClass& cd) { return SameLabel(cd.CDName, label); });
}

// The position of the closing marker of a disc-form name, or -1 for a static name.
qsizetype ClosingMarker(const QString& fileName) {
    if (!fileName.startsWith(DiscMarker))
        return -1;
    // The search starts behind the opening marker: ::photos::\a gives 8, while ::photos without a
    // closing marker gives -1 and counts as static.
    return fileName.indexOf(DiscMarker, DiscMarker.size());
}

struct TAskState {
    std::mutex Lock;
    TAskForCDCallback Callback;
};

TAskState& AskState() {
    static TAskState state;
    return state;
}

} // namespace

void TCDDBMapping::AddCDMapping(const QString& label, const QString& location) {
    QString path = location;
    // An empty location stays empty; a separator added to it would turn it into the root folder.
    if (!path.isEmpty() && !path.endsWith(PathSeparator))
        path += PathSeparator;
    {
        std::lock_guard guard(FLock);
        if (auto mapping = FindByLabel(FMappings, label); mapping != FMappings.end()) {
            mapping->Path = path;
            return;
        }
        FMappings.append({label, path, 0});
        if (FindByLabel(FKnownDiscs, label) == FKnownDiscs.end())
            FKnownDiscs.append({label, path, 0});
    }
    // Outside the lock: it waits for the settings store's file lock.
    TProgramStatInfo::CDMappingUsed();
}

void TCDDBMapping::RemoveCDMapping(const QString& label) {
    std::lock_guard guard(FLock);
    // Only the mapping goes; the known-disc entry stays, and its NoQuestion with it.
    if (auto mapping = FindByLabel(FMappings, label); mapping != FMappings.end())
        FMappings.erase(mapping);
}

std::optional<TCDClass> TCDDBMapping::GetCDMappingByLabel(const QString& label) const {
    std::lock_guard guard(FLock);
    const auto mapping = FindByLabel(FMappings, label);
    return mapping != FMappings.end() ? std::optional(*mapping) : std::nullopt;
}

std::optional<TCDClass> TCDDBMapping::GetCDByLabel(const QString& label) const {
    std::lock_guard guard(FLock);
    const auto cd = FindByLabel(FKnownDiscs, label);
    return cd != FKnownDiscs.end() ? std::optional(*cd) : std::nullopt;
}

QList<TCDClass> TCDDBMapping::GetCDList() const {
    std::lock_guard guard(FLock);
    return FKnownDiscs;
}

void TCDDBMapping::SetCDNoQuestion(const QString& label) {
    std::lock_guard guard(FLock);
    if (auto cd = FindByLabel(FKnownDiscs, label); cd != FKnownDiscs.end())
        cd->NoQuestion = 1;
}

TCDDBMapping& CDMapper() {
    static TCDDBMapping mapper;
    return mapper;
}

void SetAskForCDCallback(TAskForCDCallback callback) {
    auto& state = AskState();
    std::lock_guard guard(state.Lock);
    state.Callback = std::move(callback);
}

TAskForCDCallback AskForCDCallback() {
    auto& state = AskState();
    std::lock_guard guard(state.Lock);
    // A copy, so that the caller can run it after the lock is released.
    return state.Callback;
}

namespace DiscMapping {

bool IsStaticPath(const QString& fileName) {
    return ClosingMarker(fileName) < 0;
}

void DoProcessPath(QString& fileName, bool ask) {
    TCDDBMapping& mapper = CDMapper();
    for (;;) {
        const qsizetype marker = ClosingMarker(fileName);
        if (marker < 0)
            return;
        const QString label = fileName.mid(DiscMarker.size(), marker - DiscMarker.size());
        bool mayAsk = false;
        {
            std::lock_guard guard(mapper.FLock);
            if (const auto mapping = FindByLabel(mapper.FMappings, label);
                mapping != mapper.FMappings.end()) {
                QString rest = fileName.mid(marker + DiscMarker.size());
                // Only the separator that starts the path on the disc goes; a name written without
                // one keeps its first character.
                if (rest.startsWith(DiscSeparator) || rest.startsWith(PathSeparator))
                    rest.remove(0, 1);
                rest.replace(DiscSeparator, PathSeparator);
                // With photos mapped to /media/PHOTOS/, the name ::photos::\2004\a.jpg leaves rest
                // as 2004/a.jpg and gives /media/PHOTOS/2004/a.jpg; Path supplies the separator
                // that was removed from rest.
                fileName = mapping->Path + rest;
                return;
            }
            auto cd = FindByLabel(mapper.FKnownDiscs, label);
            // An unknown disc is recorded before anyone is asked, so that SetCDNoQuestion, which
            // ignores unknown labels, can already find it while the callback runs.
            if (cd == mapper.FKnownDiscs.end())
                cd = mapper.FKnownDiscs.insert(mapper.FKnownDiscs.end(), {label, QString(), 0});
            mayAsk = ask && cd->NoQuestion != 1;
        }
        // The callback shows a window and maps the disc itself, so the table must be free meanwhile.
        const TAskForCDCallback callback = mayAsk ? AskForCDCallback() : TAskForCDCallback();
        // Without a callback, or when it declines, fileName keeps its disc form.
        if (!callback || !callback(label))
            return;
        // Once per call: a callback that says yes without mapping the disc must not ask forever.
        ask = false;
    }
}

QString ProcessPath(const QString& fileName, bool ask) {
    QString result = fileName;
    DoProcessPath(result, ask);
    return result;
}

void UnProcessPath(QString& fileName) {
    TCDDBMapping& mapper = CDMapper();
    std::lock_guard guard(mapper.FLock);
    for (const TCDClass& mapping : std::as_const(mapper.FMappings)) {
        if (mapping.Path.isEmpty())
            continue;
        QString folder = mapping.Path;
        // The trailing separator goes so that the folder itself matches too: /media/PHOTOS becomes
        // ::photos:: with an empty rest.
        folder.chop(1);
        // The folder must end at a separator of the name: /media/DISC is not inside /media/DIS.
        if (!fileName.startsWith(folder) ||
            (fileName.size() > folder.size() && fileName.at(folder.size()) != PathSeparator))
            continue;
        QString rest = fileName.mid(folder.size());
        rest.replace(PathSeparator, DiscSeparator);
        // The name now starts with ::, which no later mapping with an absolute path matches, so
        // among those the earliest match in the list wins.
        fileName = DiscMarker + mapping.CDName.toLower() + DiscMarker + rest;
    }
}

} // namespace DiscMapping
