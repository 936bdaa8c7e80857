#pragma once
// Fixtures of the collection tests: a collection file made from the built-in empty one in a folder of
// its own, and a way to run a statement and read one value back.

#include "LogTestSupport.h"
#include "uDBConnection.h"
#include "uDBFiles.h"
#include "uLogger.h"
#include "uSQLiteConnection.h"
#include "uSQLiteQuery.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// A collection "Photos.lumoria" in a temporary folder; every pool entry of it is freed at the end, so
// tests never see each other's idle connections.
class TCollectionTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FFolder.isValid());
        FFile = FFolder.filePath(QStringLiteral("Photos.lumoria"));
        WriteSampleCollection(FFile);
    }
    void TearDown() override { RemoveConnectionsForFile(FFile, true); }

    QString Path(const QString& name) const { return FFolder.filePath(name); }

    QTemporaryDir FFolder;
    QString FFile;
};

// The first column of the first row of a statement run on its own connection ("" for no row).
inline QVariant ReadValue(const QString& fileName, const QString& sql) {
    TSQLiteConnection connection(fileName);
    TSQLiteQuery query(connection);
    query.SetSQL(sql);
    query.Open();
    return query.Eof() ? QVariant() : query.Fields(0).Value();
}

// Runs statements without results on a connection of their own.
inline void Execute(const QString& fileName, const QStringList& statements) {
    TSQLiteConnection connection(fileName);
    for (const QString& sql : statements)
        connection.ExecuteSQL(sql);
}

