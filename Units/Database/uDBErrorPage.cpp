/*
 * Turns an exception into the address of a help page and opens it: the chain of nested exceptions
 * is searched for an SQLite result code, which joins the encoded message in the query.
 */
#include "uDBErrorPage.h"

#include "uExceptions.h"
#include "uProgramStatistics.h"
#include "uSQLiteError.h"
#include "uSiteLinks.h"

#include <QUrl>

namespace {

const QString ErrorAction = QStringLiteral("?action=ole-exception&code=");

// The result code of the first SQLite error in the chain, outermost first.
int ResultCodeOf(const std::exception& e) {
    if (const auto* sqlite = dynamic_cast<const ESQLiteError*>(&e))
        return sqlite->ResultCode();
    try {
        // Does nothing when the exception holds no nested one, so the search then ends at the 0
        // below.
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        return ResultCodeOf(inner);
    } catch (...) {
    }
    return 0;
}

} // namespace

QString OleErrorReportPageAddress(const std::exception& e) {
    // Result code 2067 is 813 in hexadecimal and becomes "00000813".
    const QString code =
        QStringLiteral("%1").arg(static_cast<quint32>(ResultCodeOf(e)), 8, 16, QChar(u'0')).toUpper();
    const QString message = QString::fromLatin1(QUrl::toPercentEncoding(ExceptionMessage(e)));
    return GetHomePageAddress() + ErrorAction + code + QStringLiteral("&msg=") + message + u'&' +
           GetSiteQueryParams();
}

void OpenOleErrorReportPage(const std::exception& e) {
    OpenSiteAddress(OleErrorReportPageAddress(e));
}
