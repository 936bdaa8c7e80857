#include "uSmbShares.h"

#include <QUrl>

#ifdef LUMORIA_HAVE_SMBCLIENT
#include <libsmbclient.h>
#endif

#include <cerrno>
#include <memory>
#include <mutex>

#ifdef LUMORIA_HAVE_SMBCLIENT
namespace {

constexpr int RequestTimeoutMs = 5000;

// No prompt here: the user's own name and ticket, or the server's anonymous access.
void KeepDefaultCredentials(SMBCCTX*, const char*, const char*, char*, int, char*, int, char*, int) {}

struct TContextDeleter {
    // The 1 has the library close what is still open, so early returns need no cleanup of their
    // own.
    void operator()(SMBCCTX* context) const { smbc_free_context(context, 1); }
};

TSmbEntryKind KindOf(unsigned int type) {
    switch (type) {
    case SMBC_FILE_SHARE:
        return TSmbEntryKind::FileShare;
    case SMBC_PRINTER_SHARE:
        return TSmbEntryKind::PrinterShare;
    default:
        return TSmbEntryKind::Other;
    }
}

std::mutex& LibraryLock() {
    static std::mutex lock;
    return lock;
}

} // namespace
#endif

int ReadSmbComputer(const QString& host, std::vector<TSmbEntry>& entries) {
    entries.clear();
    // The host goes through the URL's own checks, so a name cannot reach into a path or another server.
    QUrl url;
    url.setScheme(QStringLiteral("smb"));
    url.setHost(host, QUrl::StrictMode);
    url.setPath(QStringLiteral("/"));
    if (host.isEmpty() || !url.isValid() || url.host().isEmpty())
        return EINVAL;
#ifndef LUMORIA_HAVE_SMBCLIENT
    return ENOSYS;
#else
    const QByteArray address = url.toString(QUrl::FullyEncoded).toUtf8();
    // Taken before the context is made and released after it is freed, since locals go in reverse
    // order, so the library's setup and teardown both stay inside the lock.
    const std::lock_guard<std::mutex> lock(LibraryLock());
    std::unique_ptr<SMBCCTX, TContextDeleter> context(smbc_new_context());
    if (!context)
        return errno ? errno : ENOMEM;
    smbc_setFunctionAuthDataWithContext(context.get(), KeepDefaultCredentials);
    smbc_setTimeout(context.get(), RequestTimeoutMs);
    if (!smbc_init_context(context.get()))
        return errno ? errno : EIO;
    SMBCFILE* directory = smbc_getFunctionOpendir(context.get())(context.get(), address.constData());
    if (!directory)
        return errno ? errno : EIO;
    std::vector<TSmbEntry> found;
    while (const smbc_dirent* entry = smbc_getFunctionReaddir(context.get())(context.get(), directory))
        found.push_back({QString::fromUtf8(entry->name), KindOf(entry->smbc_type)});
    smbc_getFunctionClosedir(context.get())(context.get(), directory);
    // Filled only here, so the earlier returns leave the caller's list empty.
    entries = std::move(found);
    return 0;
#endif
}
