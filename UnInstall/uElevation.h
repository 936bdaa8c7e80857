#pragma once
// Rights: whether this user may delete the installation's program files, the elevated copy ("/admin")
// that deletes them when not, and starting programs as the user. The elevated copy has no window, takes
// nothing from its caller (it finds its installation from its own file), deletes only what its manifest
// lists and prints its progress on standard output, one line "PROGRESS <done> <count>" per object.

#include "uInstallManifest.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

inline const QString SwitchAdmin = QStringLiteral("/admin");
inline const QString AdminRightsText =
    QStringLiteral("Please start this program using account with administrator rights!");
inline const QString AdminProgressPrefix = QStringLiteral("PROGRESS ");

// Runs a program with administrator rights; the test's runs it as it is.
class IElevation {
public:
    virtual ~IElevation() = default;
    // Blocking: runs program with the arguments elevated and hands each line it prints to onLine. The
    // program's exit code; -1 when it could not be started.
    virtual int Run(const QString& program, const QStringList& arguments,
                    const std::function<void(const QString& line)>& onLine) = 0;
};
// pkexec: the desktop's own prompt asks for the password, never our window.
std::shared_ptr<IElevation> PkexecElevation();
std::shared_ptr<IElevation> SetElevation(std::shared_ptr<IElevation> elevation);
std::shared_ptr<IElevation> Elevation();

// The administrator tests: this user may delete every listed file of the running installation.
bool IsUserAnAdminEx();
bool IsTokenInAdminGroup();

// Runs "<program> /admin" elevated, waits for it and reports its progress lines (done, count). True
// when it ended with 0.
bool RunAsAdminAndWait(const QString& program, const std::function<void(int done, int count)>& progress);

// Starts the program with the parameters (split like a command line) in the folder, as this user (the
// uninstaller runs as the user). With wait, waits 30 s at most. An address (the three texts equal) opens
// with the user's browser. 0 when started (or opened), -1 when not.
int RunAsUser(const QString& program, const QString& parameters, const QString& folder, bool wait);

// The "/admin" run; the process's exit code. Writes to the given streams (standard output and error).
int RunAdminMode(const std::function<void(const QString&)>& out,
                 const std::function<void(const QString&)>& err);
