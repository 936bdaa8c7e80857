#pragma once
// The program's base exception: a message in our string type and the stack where it was made.
// Chains are made the standard way: std::throw_with_nested(Exception(...)) inside a handler
// makes the exception being handled the inner one.

#include "uStackTrace.h"

#include <QString>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(const QString& message);

    const QString& Message() const noexcept { return FMessage; }
    // Symbolised on demand; empty when no frames could be taken.
    QString StackTrace() const { return FStack.ToText(); }
    const char* what() const noexcept override { return FWhat.constData(); }

private:
    QString FMessage;
    QByteArray FWhat;
    TStackFrames FStack;
};

// Message of any exception: ours as it is, any other what() read as UTF-8.
QString ExceptionMessage(const std::exception& e);
// Stack trace of our exceptions; empty for others.
QString ExceptionStackTrace(const std::exception& e);
