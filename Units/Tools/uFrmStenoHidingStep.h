#pragma once
// What the two hiding steps of the data-hiding wizard share: the picture loaded on a worker (preview,
// size, full bitmap, the password it opened with), the file to hide, the encryption choice with its
// password pair and cipher chooser, and the check of the input. A step is busy from the start of a
// load until its reply; a reply for an older load is dropped. GUI thread only.

#include "uFrameWizardBase.h"
#include "uStenoLoadImageThread.h"

#include <QImage>

#include <algorithm>
#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class TPasswordMethodChanger;
namespace Zarvik {
class TLoadingSign;
class TWatermarkedEdit;
class TWebLink;
} // namespace Zarvik

class TFrmStenoHidingStep : public TFrameWizardBase {
    Q_OBJECT
public:
    ~TFrmStenoHidingStep() override;

    void LoadLanguage() override;
    void Init(TWizardManagerBase* manager, bool firstInitialization) override;
    void Unload() override;
    bool IsFinal() override { return true; }
    bool IsBusy() override { return Busy(); }
    bool ValidateStep(bool silent) override;

    // An open-picture dialog; the chosen picture replaces the wizard's and the step loads it.
    void LoadOtherImage();
    // The landing step's picture.
    QString ImageFileName() const;
    const QImage& FullBitmap() const { return FFullBitmap; }
    // The password the picture opened with; "" for a plain one.
    const QString& ImagePassword() const { return FImagePassword; }
    // The password to hide with; "" without encryption.
    QString DataPassword() const;
    QString DataFileName() const;

protected:
    // previewName, fileSizeName: the object names of this step's preview and image-size label.
    TFrmStenoHidingStep(QWidget* parent, const QString& previewName, const QString& fileSizeName);

    // The file chooser of the step.
    virtual void ChooseDataFile() = 0;
    // Whether the data file is set as this step needs it.
    virtual bool DataFileReady() const = 0;
    // Called once a load has been taken.
    virtual void ImageLoaded() {}
    // Called at every load's start.
    virtual void ImageLoading() {}

    // The "Information in the file will not be encrypted!" box when not encrypting.
    void WarnWhenPlain();
    void ShowError(const QString& text);
    // Runs the work; a false answer or an exception shows the error box with its reason.
    bool Attempt(const std::function<bool(QString& error)>& work);
    void ShowInformation(const QString& text);
    // The data file is in the picture written as fileName: said once it is.
    void ShowDone(const QString& fileName);
    // Preset for a save dialog: the picture's path with the extension replaced.
    QString ImagePathWithExtension(const QString& extension) const;
    qint64 ImageFileSize() const { return std::max<qint64>(0, FImageFileSize); }
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QLabel* FPreview = nullptr;
    QLabel* FLbFileInfo = nullptr;
    QLabel* FLbImageFileSize = nullptr;
    QLabel* FLbImageSize = nullptr;
    QLabel* FLbSelectFile = nullptr;
    Zarvik::TWatermarkedEdit* FEdDataFileName = nullptr;
    QPushButton* FBtnChooseFile = nullptr;
    QLabel* FLbFileSize = nullptr;
    QGroupBox* FGbOptions = nullptr;
    QCheckBox* FCbIncludeCRC = nullptr;
    QCheckBox* FCbEncryptdata = nullptr;
    QLabel* FLbPassword = nullptr;
    QLabel* FLbPasswordConfirm = nullptr;
    Zarvik::TWatermarkedEdit* FEdPassword = nullptr;
    Zarvik::TWatermarkedEdit* FEdPasswordConfirm = nullptr;
    Zarvik::TWebLink* FWblMethod = nullptr;
    QMenu* FPmCryptMethod = nullptr;
    Zarvik::TLoadingSign* FLsImage = nullptr;

private:
    void StartLoad();
    void OnImageLoaded(int request, const TStenoLoadedImage& image);
    void OnLoadError(int request);

    std::unique_ptr<TPasswordMethodChanger> FMethodChanger;
    QImage FFullBitmap;
    QString FImagePassword;
    qint64 FImageFileSize = 0;
    bool FPreviewLoaded = false;
    int FRequest = 0;

protected:
    std::shared_ptr<ILoadImageInfo> FLoadInfo;
};
