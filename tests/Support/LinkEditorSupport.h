#pragma once
// Stands for the link-list dialog in the tests of its editors: the editing copy, the panel and the list.

#include "uLinkEditorTypes.h"
#include "uWindowInterfaces.h"

#include <QWidget>

class TFakeLinkEditorHost : public IFormLinkItemEditorData, public ILinkItemSelectForm {
public:
    void ApplyChanges() override { ++Applied; }
    TDataObject* GetEditingData() override { return Copy.get(); }
    QWidget* GetEditorPanel() override { return &Panel; }
    QWidget* GetTopPanel() override { return nullptr; }
    bool Execute(int, const QString&, std::shared_ptr<ILinkEditor>, TDataObjectList&) override {
        return false;
    }
    TDataObjectList& GetDataList() override { return List; }
    void Show() override {}
    void RestoreFromMinimized() override {}

    QWidget Panel;
    std::unique_ptr<TDataObject> Copy;
    TDataObjectList List;
    int Applied = 0;
};
