/*
 * Carries a file or folder request from a wrapper to whichever dialog service is installed and
 * brings the answer back. The wrappers fill in a request; Execute fetches the service, blocks
 * while it runs and keeps the answer for the getters. The Qt service builds a fresh dialog for
 * each request and adds a preview label or a filtering proxy when asked. Previews are read on pool
 * threads and return to the GUI thread as queued calls, through a shared state that outlives the
 * dialog if a read is still running. The folder helpers take the same path and settle the trailing
 * slash.
 */
#include "UnitDBFileDialogs.h"

#include "uImageLoading.h"
#include "uLogger.h"
#include "uMediaItem.h"
#include "uSQLiteConnection.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QLabel>
#include <QMimeDatabase>
#include <QPointer>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QThreadPool>

#include <atomic>
#include <mutex>

namespace {

// Guards only the Service pointer. Callers copy the pointer out, so the lock is not held while a
// dialog is open.
std::mutex ServiceLock;
std::shared_ptr<IFileDialogService> Service;

constexpr int PreviewSize = 200;

// Shows the current file of a Qt dialog, loaded on a worker; a result that arrives after the
// selection moved on is dropped.
class TPicturePreview {
public:
    explicit TPicturePreview(QFileDialog& dialog) : FState(std::make_shared<TState>()) {
        auto* label = new QLabel(&dialog);
        label->setFixedSize(PreviewSize, PreviewSize);
        label->setAlignment(Qt::AlignCenter);
        label->setFrameShape(QFrame::StyledPanel);
        FState->Label = label;
        // Takes a new column right of the existing ones, from row 1 down: in a grid of 3 columns
        // and 4 rows the label lands in column 3 and spans rows 1 to 3.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(label, 1, grid->columnCount(), grid->rowCount() - 1, 1);
        // The label is the context object, so the connection ends with it. The lambda holds the
        // state itself and does not need this object.
        QObject::connect(&dialog, &QFileDialog::currentChanged, label,
                         [state = FState](const QString& path) { Load(state, path); });
    }

private:
    // Shared by the dialog's side and the running loads. Generation is atomic because workers read
    // it while the GUI thread raises it; Label turns null when the dialog deletes its child.
    struct TState {
        QPointer<QLabel> Label;
        std::atomic<int> Generation{0};
    };

    static void Load(const std::shared_ptr<TState>& state, const QString& path) {
        // Raised before any early return, so moving to a folder also outdates a load still
        // running. If file A got 1 and file B then got 2, A's result finds 2 and is dropped.
        const int generation = ++state->Generation;
        if (state->Label)
            state->Label->clear();
        // A collection the program has open is no picture, and reading it here would drop its locks.
        if (!QFileInfo(path).isFile() || IsOpenDatabaseFile(path))
            return;
        // Everything is captured by value, since the dialog may close before the worker finishes.
        QThreadPool::globalInstance()->start([state, path, generation] {
            QImage bitmap;
            try {
                auto item = TMediaItem::CreateFromFile(path);
                std::shared_ptr<ILoadImageInfo> info;
                if (LoadImageFromPath(*item, 0, QString(), ilfGraphic | ilfEXIF | ilfPassword, info,
                                      PreviewSize, PreviewSize) &&
                    info)
                    bitmap = info->GenerateBitmap(*item, PreviewSize, PreviewSize, TPixelFormat::pf24bit,
                                                  clWhite, GenerateBitmapFreeGraphic | GenerateBitmapRotate);
            } catch (const std::exception& e) {
                // The bitmap stays null after a failure, so the label is left empty.
                EventLogFileFailure(path, e);
            }
            // Spares the GUI thread an outdated result. The selection can still change before the
            // queued call runs, so the same test is repeated there.
            if (state->Generation != generation)
                return;
            // The label is only looked at on the GUI thread, where it may have gone meanwhile.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [state, bitmap, generation] {
                    if (state->Generation == generation && state->Label)
                        state->Label->setPixmap(QPixmap::fromImage(bitmap));
                },
                Qt::QueuedConnection);
        });
    }

    std::shared_ptr<TState> FState;
};

// Qt's own provider reads every listed file to find its type and icon; a collection the program has
// open (or its -wal or -shm) is typed by its name instead, since closing that read would drop SQLite's
// locks on it and another program reading it would then delete its log under the open connections.
class TFileTypeIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    // The plain File icon is chosen without touching the file's contents. The using declaration
    // above keeps the base overload that takes an icon type visible beside this override.
    QIcon icon(const QFileInfo& info) const override {
        return IsOpenDatabaseFile(info.filePath()) ? icon(File) : QFileIconProvider::icon(info);
    }
    QString type(const QFileInfo& info) const override {
        if (!info.isFile() || !IsOpenDatabaseFile(info.filePath()))
            return QFileIconProvider::type(info);
        // MatchExtension looks at the name alone; the default mode could open the file to examine
        // its contents.
        const QMimeType mime = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }
};

// Applies the caller's filter to the rows of the dialog's file system model. Without a filter, or
// over another kind of model, every row stays.
class TFileItemFilterProxy : public QSortFilterProxyModel {
public:
    TFileItemFilterProxy(TFileItemFilter filter, QObject* parent)
        : QSortFilterProxyModel(parent), FFilter(std::move(filter)) {}

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override {
        auto* model = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!model || !FFilter)
            return true;
        const QModelIndex index = model->index(sourceRow, 0, sourceParent);
        // Folders pass without asking the filter, otherwise the user could not browse into them to
        // reach matching files.
        return model->isDir(index) || FFilter(model->fileInfo(index));
    }

private:
    TFileItemFilter FFilter;
};

class TQtFileDialogService : public IFileDialogService {
public:
    TFileDialogAnswer Execute(const TFileDialogRequest& request) override {
        TFileTypeIconProvider icons; // outlives the dialog, which does not own it
        QFileDialog dialog(request.Owner, request.Title, request.Directory);
        dialog.setIconProvider(&icons);
        const bool folders = request.Options & fdoPickFolders;
        if (request.Kind == TFileDialogKind::fdkSave) {
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            dialog.setOption(QFileDialog::DontConfirmOverwrite, request.Options & fdoCallerConfirmsOverwrite);
        } else if (folders) {
            // Picking folders wins over multiple selection: with both options set on an open
            // request, this mode is used and one folder is returned.
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly, true);
        } else {
            dialog.setFileMode((request.Options & fdoAllowMultiSelect) ? QFileDialog::ExistingFiles
                                                                       : QFileDialog::ExistingFile);
        }
        std::unique_ptr<TPicturePreview> preview;
        if (request.Options & fdoForcePreviewPaneOn) {
            // Must precede the preview: it makes Qt build its own widgets, and the preview puts
            // its label into their grid layout.
            dialog.setOption(QFileDialog::DontUseNativeDialog, true);
            preview = std::make_unique<TPicturePreview>(dialog);
        }
        if (request.ItemFilter && !folders) {
            // The proxy works on the model behind Qt's own widgets, which a desktop dialog does
            // not use. The dialog is the proxy's parent and deletes it.
            dialog.setOption(QFileDialog::DontUseNativeDialog, true);
            dialog.setProxyModel(CreateFileItemFilterProxy(request.ItemFilter, &dialog));
        }
        if (!folders && !request.NameFilters.isEmpty()) {
            dialog.setNameFilters(request.NameFilters);
            // Brings the 1-based index into the list: with 3 filters, 0 becomes 1 and 9 becomes 3.
            // The list is known not to be empty here, so the upper bound is at least 1.
            const int index = std::clamp(request.FilterIndex, 1, int(request.NameFilters.size()));
            dialog.selectNameFilter(request.NameFilters[index - 1]);
            // Each type is read whole ("Standard Windows bitmap images (*.bmp)"), not cut in its middle.
            if (auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
                types->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        }
        if (!request.FileName.isEmpty())
            dialog.selectFile(request.FileName);

        TFileDialogAnswer answer;
        // The nested event loop in exec also delivers the queued preview results.
        answer.Accepted = dialog.exec() == QDialog::Accepted;
        if (answer.Accepted) {
            answer.Files = dialog.selectedFiles();
            answer.FilterIndex = NameFilterIndex(request.NameFilters, dialog.selectedNameFilter());
        }
        return answer;
    }
};

// "/photos//" becomes "/photos". The length test stops at one character, so "/" survives.
QString WithoutTrailingSlash(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString WithTrailingSlash(const QString& path) {
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

} // namespace

// The swap leaves the former service in the parameter, which is returned. If the caller discards
// it, it is destroyed after the lock is released.
std::shared_ptr<IFileDialogService> SetFileDialogService(std::shared_ptr<IFileDialogService> service) {
    const std::lock_guard lock(ServiceLock);
    std::swap(Service, service);
    return service;
}

// The returned copy keeps the service alive for its user even if another one is installed
// meanwhile.
std::shared_ptr<IFileDialogService> FileDialogService() {
    const std::lock_guard lock(ServiceLock);
    return Service;
}

QSortFilterProxyModel* CreateFileItemFilterProxy(TFileItemFilter filter, QObject* parent) {
    return new TFileItemFilterProxy(std::move(filter), parent);
}

std::shared_ptr<IFileDialogService> CreateQtFileDialogService() {
    return std::make_shared<TQtFileDialogService>();
}

// Takes the parts in pairs of name and masks: "Pictures (*.jpg)|*.jpg; *.png" gives "Pictures
// (*.jpg *.png)". Qt reads the masks from the brackets, separated by spaces.
QStringList FilterToNameFilters(const QString& filter) {
    // Matches just the last bracketed group at the end of the name, so "Raw (12 MP) (*.raw)" keeps
    // "Raw (12 MP)".
    static const QRegularExpression TrailingList(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    if (filter.isEmpty())
        return result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        name.remove(TrailingList);
        QStringList masks = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // "*.*" is every file where these filters come from; here a name without a dot is a file too.
        for (QString& mask : masks)
            if (mask = mask.trimmed(); mask == QStringLiteral("*.*"))
                mask = QStringLiteral("*");
        result.append(name + QStringLiteral(" (") + masks.join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
    return result;
}

int NameFilterIndex(const QStringList& nameFilters, const QString& nameFilter) {
    // indexOf gives -1 for a missing filter, which the addition turns into 0.
    return static_cast<int>(nameFilters.indexOf(nameFilter)) + 1;
}

TDBFileDialogBase::TDBFileDialogBase(TFileDialogKind kind, QWidget* owner) {
    FRequest.Kind = kind;
    FRequest.Owner = owner;
}

bool TDBFileDialogBase::Execute() {
    // Cleared first, so that a run without a service does not leave the files of an earlier one to
    // be read.
    FAnswer = {};
    const std::shared_ptr<IFileDialogService> service = FileDialogService();
    if (!service) {
        EventLog(QStringLiteral("No file dialog service: the dialog counts as cancelled"));
        return false;
    }
    FAnswer = service->Execute(FRequest);
    // A cancelled dialog hands out no files, whatever the service filled in. The filter index is
    // kept.
    if (!FAnswer.Accepted)
        FAnswer.Files.clear();
    return FAnswer.Accepted;
}

QString TDBFileDialogBase::FileName() const {
    return FAnswer.Files.isEmpty() ? QString() : FAnswer.Files.first();
}

// "/photos/a.jpg" gives the folder "/photos" and the name "a.jpg". A path ending in "/" gives an
// empty name, so nothing is proposed.
void TDBFileDialogBase::SetFileName(const QString& path) {
    const QFileInfo info(path);
    FRequest.Directory = info.path();
    FRequest.FileName = info.fileName();
}

void TDBFileDialogBase::SetFilter(const QString& filter) {
    // The original text is kept for Filter(), as the Qt form cannot be turned back into it
    // reliably.
    FFilter = filter;
    FRequest.NameFilters = FilterToNameFilters(filter);
}

void TDBFileDialogBase::SetFilterIndex(int index) {
    FFilterIndex = index;
    FRequest.FilterIndex = index;
}

DBOpenPictureDialog::DBOpenPictureDialog(QWidget* owner)
    : TDBFileDialogBase(TFileDialogKind::fdkOpen, owner) {
    AddOptions(fdoForcePreviewPaneOn);
}

DBSavePictureDialog::DBSavePictureDialog(QWidget* owner)
    : TDBFileDialogBase(TFileDialogKind::fdkSave, owner) {
    AddOptions(fdoForcePreviewPaneOn);
}

// An answer of 0 means the chosen filter is unknown, or that no dialog has run yet; the index set
// beforehand then stands.
int DBSavePictureDialog::GetFilterIndex() const {
    return ChosenFilterIndex() > 0 ? ChosenFilterIndex() : FilterIndex();
}

QString SelectFolder(QWidget* owner, const QString& title) {
    return SelectFolderEx(owner, title, QString());
}

QString SelectFolderEx(QWidget* owner, const QString& title, const QString& initialFolder) {
    DBOpenDialog dialog(owner);
    dialog.SetTitle(title);
    // Without its slash the folder itself becomes the proposed name: "/data/photos/" opens "/data"
    // with "photos" proposed. A folder that does not exist is ignored.
    if (!initialFolder.isEmpty() && QFileInfo(initialFolder).isDir())
        dialog.SetFileName(WithoutTrailingSlash(initialFolder));
    dialog.AddOptions(fdoPickFolders);
    if (!dialog.Execute())
        return QString();
    return WithoutTrailingSlash(dialog.FileName());
}

QString SelectDirectorySimple(QWidget* owner, const QString& title, const QString& initialFolder) {
    DBOpenDialog dialog(owner);
    dialog.SetTitle(title);
    if (!initialFolder.isEmpty() && QFileInfo(initialFolder).isDir())
        dialog.SetFileName(WithoutTrailingSlash(initialFolder));
    dialog.AddOptions(fdoPickFolders | fdoForceFileSystem);
    // An accepted but empty answer counts as cancelled too; WithTrailingSlash would otherwise turn
    // it into "/", the root.
    if (!dialog.Execute() || dialog.FileName().isEmpty())
        return initialFolder;
    return WithTrailingSlash(dialog.FileName());
}
