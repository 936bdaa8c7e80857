#pragma once
// Small test videos made by ffmpeg (scripts/setup installs it): one colour, two seconds.

#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

// Writes an MP4 of `size` ("160x90") in `colour` ("0x3060C0") to `path`; a failure fails the test.
inline void MakeTestVideo(const QString& path, const QString& size, const QString& colour) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("color=c=%1:s=%2:d=2:r=10").arg(colour, size), QStringLiteral("-pix_fmt"),
                  QStringLiteral("yuv420p"), QStringLiteral("-y"), path});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000))
        << "ffmpeg did not run: " << ffmpeg.errorString().toStdString();
    ASSERT_EQ(ffmpeg.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
}
