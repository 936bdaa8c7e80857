#pragma once
// "Custom Effect": a 5 x 5 integer matrix and a divider typed into edits, or loaded from the matrix
// presets or from configurations saved under "Editor\CustomEffect\" + name in the settings. GUI thread.

#include "ExEffects.h"

#include <array>

class QComboBox;
class QLineEdit;
class QPushButton;

class TCustomMatrixEffect : public TExEffect {
public:
    QString GetID() const override { return QStringLiteral("{84ABBC44-9F9D-4373-9676-6BD986B4464E}"); }
    QString GetName() const override { return TranslateEffectText(QStringLiteral("Custom Effect")); }
    QString GetProperties() override;
    void SetProperties(const QString& properties) override;
    bool Execute(const QImage& source, QGroupBox* panel, bool start) override;

    // "/", ":", ";" and "\" become "_": a configuration name is one key level.
    static QString ConfigurationName(const QString& text);
    static QString ConfigurationSection() { return QStringLiteral("Editor\\CustomEffect"); }

    // The controls, for the tests.
    QLineEdit* Cell(int row, int column) const { return FCells[5 * row + column]; } // 0-based
    QLineEdit* Divider() const { return FDivider; }
    QComboBox* Presets() const { return FPresets; }
    QLineEdit* NameEdit() const { return FName; }
    QComboBox* Saved() const { return FSaved; }
    void SaveClick();
    void LoadClick();
    void DeleteClick();

private:
    void Compute();
    void Changed();
    void PresetChosen(int index);
    void ReloadList();
    void UpdateButtons();

    std::array<QLineEdit*, 25> FCells{};
    QLineEdit* FDivider = nullptr;
    QComboBox* FPresets = nullptr;
    QLineEdit* FName = nullptr;
    QComboBox* FSaved = nullptr;
    QPushButton* FSave = nullptr;
    QPushButton* FLoad = nullptr;
    QPushButton* FDelete = nullptr;
    bool FFilling = false;
};
