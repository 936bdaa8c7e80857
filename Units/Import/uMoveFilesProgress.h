#pragma once
// The copy and move progress window as the import worker sees it: named rows of caption and value, a
// title and a bar. The window installs its factory at start-up; until then there is none and a job
// runs unseen. Every call but the factory's belongs to the GUI thread.

#include <QString>

#include <functional>
#include <memory>

class IMoveFilesProgress {
public:
    virtual ~IMoveFilesProgress() = default;
    // A row at the end; its name finds it again.
    virtual void AddRow(const QString& name, const QString& caption, const QString& value, bool bold) = 0;
    virtual void SetRowValue(const QString& name, const QString& value) = 0;
    virtual void SetRowVisible(const QString& name, bool visible) = 0;
    virtual void SetTitle(const QString& title) = 0;
    // A running bar without a position, while the size of the job is not known.
    virtual void SetMarquee(bool marquee) = 0;
    virtual void SetTotal(qint64 total) = 0;
    virtual void SetPosition(qint64 position) = 0;
    // The rows laid out again after rows came, went or changed their visibility.
    virtual void Rebuild() = 0;
    // The values drawn again.
    virtual void Refresh() = 0;
    virtual void Show() = 0;
    // Whether the user pressed Cancel.
    virtual bool Cancelled() const = 0;
    // Closes the window; nothing else is called afterwards.
    virtual void Release() = 0;
};

using TMoveFilesProgressFactory = std::function<std::shared_ptr<IMoveFilesProgress>()>;
// Start-up (tests too); an empty one removes it.
void SetMoveFilesProgressFactory(TMoveFilesProgressFactory factory);
// GUI thread: a new window, nullptr without a factory.
std::shared_ptr<IMoveFilesProgress> CreateMoveFilesProgress();
