#pragma once
// The visual style is read once, in the background, while the program starts: from the style file
// named in the settings or, in a portable copy, from the copy's own store. The thread only reads the
// text; the GUI thread checks it and makes it the active style once the first window waits for the
// style (the thread may end before the application object exists). A text that is no style leaves
// the system look, logged, without a message.

#include "uDBThread.h"
#include "uStartupLoaders.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>

inline const QString StyleSection = QStringLiteral("Style");
inline const QString StyleFileNameKey = QStringLiteral("FileName");
inline const QString DefaultStyleFileName = QStringLiteral("LumoriaDark.qss");
inline const QString PortableStyleType = QStringLiteral("VCLSTYLE");
inline const QString PortableStyleName = QStringLiteral("MOBILE_STYLE");
// A style is a sheet of a few kilobytes; anything bigger is refused unread.
constexpr qint64 MaxStyleFileSize = 1 << 20;

struct TStyleSources {
    bool Portable = false;
    QString ProgramFile;   // the program whose appended store a portable copy reads
    QString DataDirectory; // with trailing "/"; relative names are looked for in its "Styles/"
};
// Those of the running program.
TStyleSources RunningProgramStyleSources();

// The file a style name stands for: an absolute name as it is; a relative one in the data folder's
// "Styles/" when it is there, else among the built-in styles (":/Styles/").
QString ResolveStyleFileName(const QString& name, const QString& dataDirectory);

// The style file the settings name now, resolved as above; "" for the system look and in a portable
// copy (whose style lives in its own store).
QString CurrentStyleFileName();

// What the thread read, for the GUI step; the thread writes it before it ends.
struct TStyleLoadResult {
    std::mutex Lock;
    std::optional<QString> Sheet;
    QString Source; // where it came from, for the log
};

class TLoadStyleThread : public TDBThread {
public:
    TLoadStyleThread(TStyleSources sources, std::shared_ptr<TStyleLoadResult> result);
    QString GetThreadID() const override { return QStringLiteral("TLoadStyleThread"); }

protected:
    void Execute() override;

private:
    TStyleSources FSources;
    std::shared_ptr<TStyleLoadResult> FResult;
};

// GUI thread: the read style becomes the active one when it is valid; nothing happens without one.
void ActivateLoadedStyle(TStyleLoadResult& result);

// Start-up, before the loaders start: the loader of `load`'s style, and the message box's question
// whether a custom style is active.
void InstallStyleLoader(TLoad& load = TLoad::Instance(),
                        TStyleSources sources = RunningProgramStyleSources());
