/*
 * Exercises a collection of file names that counts the jobs working on each name: adding tells
 * whether the name was already in it, and a name stays in until it was removed as often as it was
 * added. The first two tests use a collection of their own. The last one uses the shared instance
 * from several threads at once and expects it to hold none of its names afterwards.
 */
#include "uProcessedFiles.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <thread>
#include <vector>

TEST(ProcessedFiles, CountsTheJobsOfAFile) {
    TProcessedFilesCollection files;
    const QString name = QStringLiteral("/home/ann/Photos/IMG_0001.JPG");
    EXPECT_FALSE(files.Contains(name));
    EXPECT_FALSE(files.AddFile(name)) << "the first job";
    EXPECT_TRUE(files.AddFile(name)) << "a second job shares the entry";
    files.RemoveFile(name);
    EXPECT_TRUE(files.Contains(name)) << "one job is still at work";
    files.RemoveFile(name);
    EXPECT_FALSE(files.Contains(name));
    // The count is down to zero already, so this call has to leave no entry at all; the AddFile
    // below would answer true if one had stayed.
    files.RemoveFile(name);
    EXPECT_FALSE(files.AddFile(name)) << "a remove too many left no count behind";
}

TEST(ProcessedFiles, NamesCompareExactly) {
    TProcessedFilesCollection files;
    files.AddFile(QStringLiteral("/p/IMG.jpg"));
    EXPECT_FALSE(files.Contains(QStringLiteral("/p/img.jpg")));
    EXPECT_FALSE(files.AddFile(QStringLiteral("/p/img.jpg"))) << "another case is another file";
    files.RemoveFile(QStringLiteral("/p/IMG.jpg"));
    EXPECT_FALSE(files.Contains(QStringLiteral("/p/IMG.jpg")));
    EXPECT_TRUE(files.Contains(QStringLiteral("/p/img.jpg")));

    files.RemoveFile(QStringLiteral("/p/other.jpg")); // unknown: nothing happens
    EXPECT_TRUE(files.Contains(QStringLiteral("/p/img.jpg")));
    EXPECT_FALSE(files.Contains(QString()));
}

TEST(ProcessedFiles, JobsOnSeveralThreadsLeaveNothingBehind) {
    TProcessedFilesCollection& files = ProcessedFilesCollection();
    EXPECT_EQ(&files, &ProcessedFilesCollection());
    // Filled before the threads start and only read by them, so it needs no lock. Six jobs add the
    // same eight names, so a name's count moves between 0 and 6, and a lost update would show as a
    // leftover at the end.
    QStringList names;
    for (int i = 0; i < 8; ++i)
        names << QStringLiteral("/p/shared/%1.jpg").arg(i);

    std::vector<std::thread> jobs;
    for (int job = 0; job < 6; ++job)
        jobs.emplace_back([&files, &names, job] {
            const QString own = QStringLiteral("/p/own/%1.jpg").arg(job);
            for (int round = 0; round < 200; ++round) {
                files.AddFile(own);
                for (const QString& name : names)
                    files.AddFile(name);
                // No other thread uses this name, so it has to be found whatever the others do
                // meanwhile.
                EXPECT_TRUE(files.Contains(own));
                for (const QString& name : names)
                    files.RemoveFile(name);
                files.RemoveFile(own);
            }
        });
    for (std::thread& job : jobs)
        job.join();

    for (const QString& name : names)
        EXPECT_FALSE(files.Contains(name)) << name.toStdString();
    for (int job = 0; job < 6; ++job)
        EXPECT_FALSE(files.Contains(QStringLiteral("/p/own/%1.jpg").arg(job)));
}
