#pragma once
// Counts the histogram of the properties window's file on an 800 x 800 reduction, then hands the
// counts over and calls the window's DrawHistogram with itself as sender (also after a failed count,
// which delivers empty data). Frees itself when it ends; each step runs only for the window's current
// state GUID.

#include "uBitmapUtils.h"
#include "uDBThread.h"
#include "uGUIDUtils.h"

#include <QPointer>
#include <QString>

class TPropertiesForm;

struct TPropertyLoadGistogrammThreadOptions {
    QString FileName;
    QString Password; // that opened the file or its thumbnail; "" for none
    QPointer<TPropertiesForm> Owner;
    TGUID StateGUID;
};

class TPropertyLoadGistogrammThread : public TDBThread {
public:
    static constexpr int CountingSize = 800;

    explicit TPropertyLoadGistogrammThread(const TPropertyLoadGistogrammThreadOptions& options);
    QString GetThreadID() const override { return QStringLiteral("TPropertyLoadGistogrammThread"); }

protected:
    void Execute() override;

private:
    void Count();

    TPropertyLoadGistogrammThreadOptions FOptions;
    THistogramData FData;
};
