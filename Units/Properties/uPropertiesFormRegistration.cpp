#include "uPropertiesFormRegistration.h"

#include "PropertyForm.h"
#include "UnitEditGroupsForm.h"
#include "UnitNewGroupForm.h"
#include "UnitQuickGroupInfo.h"
#include "uExifInfo.h"
#include "uFormCreatePerson.h"
#include "uFormInterfaces.h"
#include "uFormSelectPerson.h"
#include "uPersonEditor.h"
#include "uPropertyManager.h"
#include "uPropertyWindows.h"

namespace {

// Every request goes through the manager, so a record or file that has a window is shown in it.
class TPropertyWindows : public IPropertyWindows {
public:
    void ShowForID(QWidget*, qint32 id) override { PropertyManager().NewIDProperty(id)->ExecuteID(id); }
    void ShowForIDs(QWidget*, const QList<qint32>& ids) override {
        PropertyManager().NewSimpleProperty()->ExecuteIDs(ids);
    }
    void ShowForFile(QWidget*, const QString& fileName) override {
        PropertyManager().NewFileProperty(fileName)->ExecuteFile(fileName);
    }
    void ShowForItems(QWidget*, const TMediaItemCollection& items, const QImage& picture) override {
        PropertyManager().NewSimpleProperty()->ExecuteItems(items, picture);
    }
};

} // namespace

void RegisterPropertiesFormInterfaces() {
    SetPropertyWindows(std::make_shared<TPropertyWindows>());
    SetLoadExifInfoHook(BuildExifInfoLines);
    // The person picker and the person dialog; registering twice (tests) keeps the first.
    if (!FormInterfaces().IsRegistered<IFindPersonForm>())
        FormInterfaces().RegisterFormInterface<IFindPersonForm, TFormFindPerson>();
    SetPersonEditor(&TFormCreatePerson::EditPerson);
    SetPersonCreator(&TFormCreatePerson::CreatePerson);
    RegisterGroupInfoForm();
    RegisterGroupCreateForm();
    RegisterGroupsSelectForm();
}
