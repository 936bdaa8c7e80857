#pragma once
// Names on mapped removable discs: a stored name "::" label "::" rest stands for the disc's present
// location. The tools layer installs the mapper at start-up; until then, names are used as stored,
// as the mapper itself does for every name not in that form.

#include <QString>

#include <memory>

class IPathProcessor {
public:
    virtual ~IPathProcessor() = default;
    // The present location of a mapped name, never asking for the disc; other names unchanged.
    virtual QString ProcessPath(const QString& path) const = 0;
    // A path inside a mapped disc's location becomes its mapped form; others unchanged.
    virtual void UnProcessPath(QString& path) const = 0;
};

// Any thread. nullptr uninstalls.
void SetPathProcessor(std::shared_ptr<IPathProcessor> processor);
// The installed mapper, or nullptr.
std::shared_ptr<IPathProcessor> PathProcessor();

// Through the installed mapper; the name as given when none is installed.
QString ProcessPath(const QString& path);
void UnProcessPath(QString& path);

// Installs the disc table of the running program (it never asks for a disc here). Start-up, once.
void InstallDiscPathProcessor();
