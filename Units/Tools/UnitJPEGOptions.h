#pragma once
// The JPEG options window: quality, progressive scans, or a target size instead, kept per purpose in
// a settings section of its own ("ConvertImage", "ImageEditor", ..., "" for the program's defaults).
// One window for the program (opened through IJpegOptionsForm); closing hides it. The reading and
// writing of the four keys are plain routines below the window. GUI thread only.

#include "uDBForm.h"
#include "uWindowInterfaces.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

// The four keys as this window shows them; its defaults differ from the writer's (85 and 250).
struct TJpegOptionsValues {
    int Quality = 75; // a multiple of 5, 0..100
    bool Progressive = false;
    int OptimizeSize = 100; // kilobytes
    bool OptimizeMode = false;
};

TJpegOptionsValues ReadJpegOptions(const QString& section);
void WriteJpegOptions(const QString& section, const TJpegOptionsValues& values);
// The track bar position of a quality (quality div 5, held to 0..20).
int JpegQualityPosition(int quality);
// The edit's text as kilobytes; 100 when it is no number.
int JpegSizeFromText(const QString& text);

namespace JpegOptionsNames {
inline const QString Picture = QStringLiteral("Image1");
inline const QString Compression = QStringLiteral("TbCompressionRate");
inline const QString CompressionLabel = QStringLiteral("lbCompressionRate");
inline const QString Progressive = QStringLiteral("CbProgressiveMove");
inline const QString OptimizeToSize = QStringLiteral("CbOptimizeToSize");
inline const QString Size = QStringLiteral("Edit1");
inline const QString Ok = QStringLiteral("BtOK");
inline const QString Cancel = QStringLiteral("BtCancel");
} // namespace JpegOptionsNames

class TFormJpegOptions : public TDBForm, public IJpegOptionsForm {
    Q_OBJECT
public:
    TFormJpegOptions();
    QString GetFormID() const override { return QStringLiteral("JPEG"); }

    void Execute(const QString& section) override;
    // Fills the controls from the section and updates the enabling, without showing the window.
    void LoadSection(const QString& section);
    // OK's work: stores the controls into the section and closes.
    void Store();

protected:
    void FormCreate() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateEnabling();
    void UpdateLabel();
    // The label's text for a slider position.
    QString CompressionText(int position) const;

    QString FSection;
    QLabel* FLbCompressionRate = nullptr;
    QSlider* FTbCompressionRate = nullptr;
    QCheckBox* FCbProgressive = nullptr;
    QCheckBox* FCbOptimizeToSize = nullptr;
    QLineEdit* FEdit1 = nullptr;
    QPushButton* FBtOK = nullptr;
    QPushButton* FBtCancel = nullptr;
};
