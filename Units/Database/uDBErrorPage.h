#pragma once
// The web page that explains a collection error to the user.

#include <QString>

#include <exception>

// The home page in the current language + "?action=ole-exception&code=" + the SQLite result code of
// the first ESQLiteError in the exception's chain as 8 upper-case hexadecimal digits (0 when there is
// none) + "&msg=" + the message, percent-encoded so that it cannot add fields of its own, + "&" +
// GetSiteQueryParams(). May be made on any thread (it may wait for the language to load).
QString OleErrorReportPageAddress(const std::exception& e);
// Opens that address in the user's browser. GUI thread.
void OpenOleErrorReportPage(const std::exception& e);
