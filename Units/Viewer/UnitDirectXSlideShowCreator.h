#pragma once
// The slide show's frames: one thread per prepared picture loads its file, turns it by the item's
// rotation, fits it into a black frame of the show window's size, waits until the window's current id
// is its own and hands the frame over. A coordinator per show window knows which ids are being made,
// so no id gets two threads; window and threads share it, and the last holder frees it.

#include "uDBThread.h"
#include "uGUIDUtils.h"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <memory>
#include <mutex>
#include <vector>

class TGraphic;

// What the threads use of the show window, on the GUI thread only.
class ISlideShowFrameTarget {
public:
    virtual ~ISlideShowFrameTarget() = default;
    virtual bool IsCurrentOrNextId(const TGUID& id) const = 0;
    virtual bool IsCurrentId(const TGUID& id) const = 0;
    // Takes the frame as the new picture (starts the fade).
    virtual void NewImage(const QImage& frame) = 0;
    // The same for a picture that animates: the frame shows its first picture, the graphic plays on,
    // each of its frames fitted as the first was with the rotation code.
    virtual void NewAnimatedImage(const QImage& frame, std::shared_ptr<TGraphic> graphic, int rotation) {
        Q_UNUSED(graphic);
        Q_UNUSED(rotation);
        NewImage(frame);
    }
};

class TDirectXSlideShowCreatorManager;

struct TDirectXSlideShowCreatorInfo {
    QString FileName;
    int Rotation = 0; // its three low bits: 0 none, 1 90° clockwise, 2 180°, 3 270° clockwise
    TGUID SID;
    std::shared_ptr<TDirectXSlideShowCreatorManager> Manager;
    QObject* Form = nullptr; // the show window, owner of the thread
    ISlideShowFrameTarget* Target = nullptr;
};

// The frame of a picture (pure): W x H Format_RGB32, black, the picture fitted in (never enlarged),
// turned by the rotation code. Pictures shrunk below 0.4 and turned ones are area-averaged while
// drawn, the others resampled bilinearly.
QImage MakeSlideFrame(QImage& bitmap, int rotation, int width, int height);
// W x H black, the message in white centred horizontally from the top edge.
QImage MakeSlideErrorFrame(const QString& message, int width, int height);
// Which routine MakeSlideFrame takes for an unturned picture of that size (the tests' view).
bool SlideFrameShrinksWhileDrawing(int bitmapWidth, int bitmapHeight, int width, int height);

class TDirectXSlideShowCreatorCustomThread : public TDBThread {
public:
    const TGUID& SID() const { return FSID; }

protected:
    TDirectXSlideShowCreatorCustomThread(QObject* owner, const TGUID& sid) : TDBThread(owner), FSID(sid) {}

private:
    TGUID FSID;
};

class TDirectXSlideShowCreator : public TDirectXSlideShowCreatorCustomThread {
public:
    // Starts a thread for the info unless its coordinator already runs one under that id; frees itself.
    // width x height: the window's size.
    static bool Start(const TDirectXSlideShowCreatorInfo& info, int width, int height);

    TDirectXSlideShowCreator(const TDirectXSlideShowCreatorInfo& info, int width, int height);
    ~TDirectXSlideShowCreator() override;
    QString GetThreadID() const override { return QStringLiteral("Viewer"); }

protected:
    void Execute() override;

private:
    // The frame; an animated picture's graphic goes to `animation`.
    QImage LoadFrame(std::unique_ptr<TGraphic>& animation);
    void HandOver(const QImage& frame, std::unique_ptr<TGraphic> animation);

    TDirectXSlideShowCreatorInfo FInfo;
    int FWidth;
    int FHeight;
};

class TDirectXSlideShowCreatorManager {
public:
    void AddThread(TDirectXSlideShowCreatorCustomThread* thread);
    void RemoveThread(TDirectXSlideShowCreatorCustomThread* thread);
    int ThreadCount() const;
    bool IsIdRunning(const TGUID& id) const;
    // Live coordinators in the process (the tests' view of freeing).
    static int LiveCount();

    TDirectXSlideShowCreatorManager();
    ~TDirectXSlideShowCreatorManager();
    TDirectXSlideShowCreatorManager(const TDirectXSlideShowCreatorManager&) = delete;
    TDirectXSlideShowCreatorManager& operator=(const TDirectXSlideShowCreatorManager&) = delete;

private:
    mutable std::mutex FLock;
    std::vector<TDirectXSlideShowCreatorCustomThread*> FThreads;
    QStringList FIds;
};
