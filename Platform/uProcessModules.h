#pragma once
// Which running programs have some files mapped: a process's modules are the files its
// /proc/<pid>/maps names, its program the target of /proc/<pid>/exe. Blocks on /proc; any thread.

#include <QString>
#include <QStringList>

// The file a line of /proc/<pid>/maps names: the path column with a trailing " (deleted)" dropped;
// "" for an anonymous mapping, a pseudo name ("[heap]") or a line that is no mapping.
QString MapsLinePath(const QString& line);

// The programs (each path once, in the order met) of the processes that map one of the module paths,
// compared exactly. Processes whose maps or program we may not read are skipped, as is this process.
QStringList ProcessesUsingModules(const QStringList& modulePaths);
