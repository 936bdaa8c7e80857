#pragma once
// Splitting a command line into parameters and finding switches in it. A "line" is one text as a
// second start hands it over: parameter 0 (the program) and parameters 1 to n after it. The process
// line is the list of this process's arguments, stored once by main. Switches compare as whole
// parameters with only the ASCII letters folded. Safe from any thread once the arguments are stored.

#include <QString>
#include <QStringList>

// Splits off the parameter that starts at or after position: separators are the characters 1 to 32,
// double quotes enclose blanks and are dropped, an empty pair "" between parameters counts as nothing.
// Returns the position after the parameter; an empty parameter means the line has ended.
qsizetype GetNextParam(const QString& line, qsizetype position, QString& parameter);
// All parameters of a line, parameter 0 included.
QStringList SplitCommandLine(const QString& line);

// Parameter index of the line; index 0 is the running program file whatever the line says.
QString GetCommandLineParam(const QString& line, int index);
// Parameter index of the line as written, index 0 included; "" past the end.
QString GetCommandLineParamRaw(const QString& line, int index);
// The number of parameters after parameter 0.
int GetCommandLineParamCount(const QString& line);

// The text with "a" to "z" in upper case and every other character unchanged.
QString UpperCaseAscii(const QString& text);

// Whether one of the parameters 1 to n is the switch.
bool IsParamPresentIn(const QString& line, const QString& switchName);
bool IsParamPresentIn(const QStringList& params, const QString& switchName);
// The parameter after the first one that is the switch; "" when the switch is empty, missing or last.
QString GetParamValueIn(const QString& line, const QString& switchName);
QString GetParamValueIn(const QStringList& params, const QString& switchName);
// The value of the first parameter of the form key + ":" + value, in upper case (ASCII letters);
// "" when the key is empty or no parameter has that form with a value.
QString GetParamKeyValue(const QString& line, const QString& key);

// Stores this process's arguments (argv, parameter 0 the program file). Called once by main before
// any other thread starts; a later call is ignored and logged.
void SetProcessParams(const QStringList& params);
QStringList ProcessParams();
// The process's arguments joined into one line for a hand-over: an argument holding a blank is
// quoted; one holding a double quote cannot be written in that syntax and is left out (logged).
QString ProcessCommandLineText();
// The lookups above on the process's arguments.
bool IsParamPresent(const QString& switchName);
QString GetParamValue(const QString& switchName);
