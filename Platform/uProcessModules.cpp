/*
 * Finds programs that have given files mapped by walking the numeric folders of /proc. For each
 * process it resolves the program path first, then reads the maps text and passes it line by line
 * through MapsLinePath until one path matches. Processes may end during the walk; their entries
 * then read as empty or fail and are skipped.
 */
#include "uProcessModules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <unistd.h>

namespace {

// The kernel adds this to the path of a file unlinked while in use; dropping it lets a process
// that still maps the old file match by its former path.
const QString DeletedSuffix = QStringLiteral(" (deleted)");
constexpr int MapsColumnsBeforePath = 5;

// The maps of a process, read whole; false when it may not be read.
bool ReadMaps(const QString& pid, QByteArray& bytes) {
    QFile file(QStringLiteral("/proc/") + pid + QStringLiteral("/maps"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

} // namespace

QString MapsLinePath(const QString& line) {
    // address perms offset dev inode, then blanks, then the path (which may hold blanks itself)
    qsizetype position = 0;
    // For "7f00-7f01 r-xp 0 08:01 42   /opt/a b.so" the five columns end after 42, and the rest is
    // taken whole, blanks included.
    for (int column = 0; column < MapsColumnsBeforePath; ++column) {
        while (position < line.size() && line[position] == u' ')
            ++position;
        const qsizetype start = position;
        while (position < line.size() && line[position] != u' ')
            ++position;
        if (position == start)
            return QString();
    }
    while (position < line.size() && line[position] == u' ')
        ++position;
    QString path = line.mid(position);
    while (path.endsWith(u'\n') || path.endsWith(u'\r'))
        path.chop(1);
    if (!path.startsWith(u'/'))
        return QString();
    if (path.endsWith(DeletedSuffix))
        path.chop(DeletedSuffix.size());
    return path;
}

QStringList ProcessesUsingModules(const QStringList& modulePaths) {
    QStringList programs;
    if (modulePaths.isEmpty())
        return programs;
    const QSet<QString> modules(modulePaths.begin(), modulePaths.end());
    const QString self = QString::number(::getpid());
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : entries) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        if (!numeric || pid == self)
            continue;
        QString program = QFileInfo(QStringLiteral("/proc/") + pid + QStringLiteral("/exe")).symLinkTarget();
        if (program.endsWith(DeletedSuffix))
            program.chop(DeletedSuffix.size());
        QByteArray maps;
        if (program.isEmpty() || !ReadMaps(pid, maps))
            continue;
        for (const QByteArray& raw : maps.split('\n')) {
            const QString path = MapsLinePath(QString::fromUtf8(raw));
            if (!path.isEmpty() && modules.contains(path)) {
                if (!programs.contains(program))
                    programs << program;
                // One mapped module is enough to list the program, so the remaining lines are not
                // parsed.
                break;
            }
        }
    }
    return programs;
}
