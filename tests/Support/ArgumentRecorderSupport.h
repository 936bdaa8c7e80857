#pragma once
// A program that records the arguments of every run: a shell script in a folder of the test's, which
// appends one line per run, each argument in angle brackets. The tests start it the way the program
// starts applications and read back what arrived.

#include <QDeadlineTimer>
#include <QFile>
#include <QStringList>
#include <QThread>

#include <algorithm>

class TArgumentRecorder {
public:
    // The program is `folder`/`name`; false when it could not be written.
    bool Make(const QString& folder, const QString& name = QStringLiteral("record")) {
        Program = folder + u'/' + name;
        Record = folder + QStringLiteral("/runs.txt");
        QFile script(Program);
        if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        // One write per run, so runs in parallel never mix their lines.
        script.write(QStringLiteral("#!/bin/sh\nline=$(printf '<%s>' \"$@\")\necho \"$line\" >> '%1'\n")
                         .arg(Record)
                         .toUtf8());
        script.close();
        return QFile::setPermissions(Program, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner);
    }

    // The runs recorded so far, each as its arguments.
    QList<QStringList> Runs() const {
        QFile file(Record);
        QList<QStringList> runs;
        if (!file.open(QIODevice::ReadOnly))
            return runs;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            QStringList arguments;
            for (const QString& part : line.split(u'>', Qt::SkipEmptyParts))
                arguments << part.mid(1);
            runs << arguments;
        }
        return runs;
    }

    // Waits (without serving events: the runs are other processes) until `count` runs are recorded.
    bool WaitForRuns(int count, int timeoutMs = 10000) const {
        QDeadlineTimer deadline(timeoutMs);
        while (Runs().size() < count) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(5);
        }
        return true;
    }

    // Runs in parallel end in any order: compare them sorted.
    static QList<QStringList> Sorted(QList<QStringList> runs) {
        std::sort(runs.begin(), runs.end());
        return runs;
    }

    QString Program;
    QString Record;
};
