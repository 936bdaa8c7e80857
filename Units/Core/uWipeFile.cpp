/*
 * Overwrites a file in place with random bytes, pass after pass, through an exclusively opened
 * handle. Failures to open, write or sync are logged and end the run with false; a negative size
 * or a cancel ends it without a log line.
 */
#include "uWipeFile.h"

#include "uLogger.h"
#include "uPlatformFileOperations.h"

#include <QRandomGenerator>

namespace {

constexpr qint64 WipeBlockSize = 4096;

void LogFailure(const QString& fileName, const QString& message) {
    EventLog(QStringLiteral(":WipeFile() ") + fileName + QStringLiteral(": ") + message);
}

} // namespace

bool WipeFile(const QString& fileName, int passes, const TWipeProgress& progress) {
    TPlatformExclusiveFile file;
    const TPlatformFileResult opened = file.Open(fileName);
    if (!opened.Ok()) {
        LogFailure(fileName, opened.Text);
        return false;
    }
    const qint64 size = file.Size();
    if (size < 0)
        return false;
    // May start uninitialized because each pass fills all 4096 bytes, as 1024 words, before its
    // first write. The same block is then repeated through the file.
    QByteArray block(WipeBlockSize, Qt::Uninitialized);
    for (int pass = 0; pass < passes; ++pass) {
        // Not a cryptographic need: the bytes only have to differ from what was there.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()),
                                              block.size() / qsizetype(sizeof(quint32)));
        for (qint64 position = 0; position < size;) {
            // The last write is cut to fit, so the file does not grow: 10000 bytes go as 4096,
            // 4096 and 1808.
            const qint64 count = qMin(WipeBlockSize, size - position);
            const TPlatformFileResult written = file.WriteAt(position, block.constData(), count);
            if (!written.Ok()) {
                LogFailure(fileName, written.Text);
                return false;
            }
            // Advanced before the callback, so progress reports bytes already written.
            position += count;
            bool cancel = false;
            if (progress)
                progress(fileName, cancel, position, size);
            if (cancel)
                return false;
        }
        const TPlatformFileResult synced = file.Sync();
        if (!synced.Ok()) {
            LogFailure(fileName, synced.Text);
            return false;
        }
    }
    return true;
}
