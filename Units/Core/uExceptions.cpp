/*
 * Fixes the text, its UTF-8 bytes and the stack at construction, so what() can return a pointer
 * valid for the exception's lifetime.
 */
#include "uExceptions.h"

Exception::Exception(const QString& message)
    : FMessage(message), FWhat(message.toUtf8()), FStack(TStackFrames::Capture(1)) {}

QString ExceptionMessage(const std::exception& e) {
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}

QString ExceptionStackTrace(const std::exception& e) {
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        return own->StackTrace();
    return QString();
}
