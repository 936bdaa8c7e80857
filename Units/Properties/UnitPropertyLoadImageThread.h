#pragma once
// Loads a file outside the collection for the properties window: its size, the password that opened
// it and the 104 x 104 preview with the marks of a new (and an encrypted) file. Frees itself when it
// ends. Each step reaches the window only while the window is a registered properties window whose
// state GUID is still the request's, so a reloaded or closed window drops the result.

#include "uDBThread.h"
#include "uGUIDUtils.h"

#include <QImage>
#include <QPointer>
#include <QString>

class TPropertiesForm;

struct TPropertyLoadImageThreadOptions {
    QString FileName;
    QPointer<TPropertiesForm> Owner;
    TGUID StateGUID;
};

class TPropertyLoadImageThread : public TDBThread {
public:
    static constexpr int PreviewSize = 100;

    explicit TPropertyLoadImageThread(const TPropertyLoadImageThreadOptions& options);
    QString GetThreadID() const override { return QStringLiteral("TPropertyLoadImageThread"); }

protected:
    void Execute() override;

private:
    // GUI thread: runs the step for the window when the request is still its current one.
    bool SynchronizeStep(const std::function<void(TPropertiesForm&)>& step);

    TPropertyLoadImageThreadOptions FOptions;
};

// True when the window is still registered and shows the load that the GUID stands for. GUI thread.
bool IsCurrentPropertyRequest(const QPointer<TPropertiesForm>& owner, const TGUID& stateGUID);
