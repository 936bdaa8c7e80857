#pragma once
// Names of pictures on exported removable discs. The collection keeps such a file as
// "::" + disc label + "::" + its path below the disc's root with "\" separators
// ("::holiday 2011::\rome\img_0001.jpg"); the mapping table says in which folder each disc is
// mounted now. Mappings live for this run only.
//
// Safe from any thread: one lock guards the table and is never held while the ask callback runs.
// Resolving with Ask set belongs to the GUI thread (the callback shows a window).

#include <QList>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

// The routines live in a namespace of their own: the data layer's path hook (uPathProcessing.h)
// uses the same names for the calls it forwards here.
namespace DiscMapping {

// False for a name in the disc form: "::" at the start and again at index 2 or later.
bool IsStaticPath(const QString& fileName);
// A disc-form name of a mapped disc becomes mount folder + the path below it with "/" separators.
// An unmapped one stays as it is, its label becomes a known disc, and with `ask` the callback is
// asked for it unless the user chose never to be asked.
void DoProcessPath(QString& fileName, bool ask);
QString ProcessPath(const QString& fileName, bool ask);
// A path inside a mapped disc's mount folder becomes "::" + lower-cased label + "::" + the rest with
// "\" separators. The path keeps its letter case; the folder must match exactly and end at a "/".
void UnProcessPath(QString& fileName);

} // namespace DiscMapping

struct TCDClass {
    QString CDName;      // the label in the letter case it was first met in
    QString Path;        // the disc's mount folder, ending with "/"; "" when known but not mapped
    qint32 NoQuestion{}; // 1: never ask for this disc again in this run
};

class TCDDBMapping {
public:
    // Maps the label to the folder (a missing trailing "/" is added). A new mapping is counted once
    // in the usage statistics (blocks on the settings store) and makes the label a known disc.
    void AddCDMapping(const QString& label, const QString& location);
    // The label stays a known disc.
    void RemoveCDMapping(const QString& label);
    // Labels compare case-insensitively. Copies: the table may change as soon as the call returns.
    std::optional<TCDClass> GetCDMappingByLabel(const QString& label) const;
    std::optional<TCDClass> GetCDByLabel(const QString& label) const;
    // Every disc met in this run, in the order first met.
    QList<TCDClass> GetCDList() const;
    // Stops questions for a known disc; does nothing for an unknown one.
    void SetCDNoQuestion(const QString& label);

private:
    friend void DiscMapping::DoProcessPath(QString& fileName, bool ask);
    friend void DiscMapping::UnProcessPath(QString& fileName);

    mutable std::mutex FLock;
    QList<TCDClass> FMappings;
    QList<TCDClass> FKnownDiscs;
};

// The process's table, made on first use.
TCDDBMapping& CDMapper();

// Asks the user to insert the disc of the label; true only after it has mapped that very label.
using TAskForCDCallback = std::function<bool(const QString& label)>;
// Set once at start-up to the insert-disc dialog; an empty one asks nothing.
void SetAskForCDCallback(TAskForCDCallback callback);
TAskForCDCallback AskForCDCallback();
