#pragma once
// The face fixture of the detection tests: a portrait with one frontal face, and the cascade that finds it.

#include "uJPEGImage.h"
#include "uJpegUtils.h"

#include <QFile>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

inline const QString FrontalFace = QStringLiteral("haarcascade_frontalface_alt.xml");

inline QImage LoadAstronaut() {
    QFile file(QStringLiteral(FACE_TEST_DATA "/astronaut.jpg"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    TJPEGImage jpeg;
    EXPECT_TRUE(jpeg.LoadFromBytes(file.readAll()));
    QImage bitmap;
    AssignJpeg(bitmap, jpeg);
    return bitmap;
}
