/*
 * Gives the wizard's controls one spelling for their object names, so code that sets a name and
 * code that looks it up share a constant instead of repeating the text. The constants are inline,
 * so the units that include them share one object for each. Qt compares object names exactly, so a
 * changed value no longer matches the old text wherever that is still written out.
 */
#pragma once
// The object names of the data-hiding wizard's controls, shared with its tests, and its translation
// scope.

#include <QString>

namespace SteganographyNames {
inline const QString Scope = QStringLiteral("Steganography");
// The window.
inline const QString Logo = QStringLiteral("ImStenoLogo");
inline const QString StepInfo = QStringLiteral("LbStepInfo");
inline const QString Working = QStringLiteral("LsWorking");
inline const QString Cancel = QStringLiteral("BtnCancel");
inline const QString Previous = QStringLiteral("BtnPrevious");
inline const QString Next = QStringLiteral("BtnNext");
inline const QString Finish = QStringLiteral("BtnFinish");
// The landing step.
inline const QString HideInImage = QStringLiteral("RbHideDataInImage");
inline const QString HideInJpeg = QStringLiteral("RbHideDataInJPEGFile");
inline const QString Extract = QStringLiteral("RbExtractDataFromImage");
inline const QString UseAnotherImage = QStringLiteral("CbUseAnotherImage");
// The hiding steps.
inline const QString RasterPreview = QStringLiteral("ImImageFile");
// The raster and JPEG steps have separate names for their previews and file sizes, so a lookup by
// name can tell the two apart.
inline const QString JpegPreview = QStringLiteral("ImJpegFile");
inline const QString RasterFileSize = QStringLiteral("LbImageFileSize");
inline const QString JpegFileSize = QStringLiteral("LbJpegFileSize");
inline const QString ImageSize = QStringLiteral("LbImageSize");
inline const QString DataFileName = QStringLiteral("EdDataFileName");
inline const QString ChooseFile = QStringLiteral("BtnChooseFile");
inline const QString DataFileSize = QStringLiteral("LbFileSize");
inline const QString ResultSize = QStringLiteral("LbResultImageSize");
inline const QString IncludeCRC = QStringLiteral("CbIncludeCRC");
// The value has a small d in "data", unlike the constant; the case counts in a lookup.
inline const QString EncryptData = QStringLiteral("CbEncryptdata");
inline const QString Password = QStringLiteral("EdPassword");
inline const QString PasswordConfirm = QStringLiteral("EdPasswordConfirm");
inline const QString Filter = QStringLiteral("CbFilter");
inline const QString ConvertImage = QStringLiteral("CbConvertImage");
inline const QString JpegOptions = QStringLiteral("WblJpegOptions");
inline const QString LoadingSign = QStringLiteral("LsImage");
} // namespace SteganographyNames
