#pragma once
// The table of supported picture extensions: which picture class reads each, how they group in open
// and save dialogs, which the converter writes; and the program's file associations for them. The
// lookups are safe from any thread; the association routines block on the desktop's files and belong
// to the thread that calls them (start-up, the options window, the uninstaller).
//
// Rows name their picture class by its C++ class name ("TJPEGImage", "TPNGImage", "TRAWImage", ...); the
// class is taken from the picture-format registry when it is looked up, so classes registered after
// the table was made are found, and a class nobody registered reads as none.

#include "uGraphicClass.h"
#include "uNeighbourServices.h"

#include <QString>
#include <Qt>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// Registers the picture classes of this layer (JPEG, PNG, bitmap, multi-picture JPEG) with the
// picture-format registry. Part of the start-up routine.
void RegisterBasicPictureFormats();

class TAssociation {
public:
    virtual ~TAssociation() = default;
};

class TFileAssociation : public TAssociation {
public:
    QString Extension;   // lower case, with its dot
    QString Description; // untranslated; shown through GetDescription
    int Group = 0;
    quint8 State = 0; // the association state wanted for the extension
    TGraphicClass GraphicClass;
    bool CanSave = false;

    // The description translated in the scope "Associations".
    QString GetDescription() const;
};

// Extra filter lines in their order: a key of one extension or several joined by ",", and its
// description.
using TFilterEntries = std::vector<std::pair<QString, QString>>;
// Called before each row; setting `cancel` stops the loop.
using TAssociationProgress = std::function<void(int index, int count, bool& cancel)>;

class TFileAssociations : public IFileAssociations {
    struct TKey {
        explicit TKey() = default;
    };

public:
    static TFileAssociations& Instance();
    // The same table, for SetFileAssociations.
    static std::shared_ptr<TFileAssociations> SharedInstance();
    explicit TFileAssociations(TKey);

    // Extensions with their dot, any case unless said otherwise.
    TGraphicClass GetGraphicClass(const QString& extension);
    bool IsConvertableExt(const QString& extension);
    bool IsRAWImageFile(const QString& fileName);
    static bool IsVideoExtension(const QString& fileName);
    // The extension (with its dot) to save a class with; "" when neither the table nor the registry
    // knows the class.
    QString GetGraphicClassExt(const TGraphicClass& graphicClass);
    // Exact text, no lower-casing; nullptr when none. Rows live as long as the table.
    TFileAssociation* GetAssociationByExt(const QString& extension);
    TFileAssociation* GetAssociations(int index);
    int GetCount();
    void AddFileExtension(const QString& extension, const QString& description, int group,
                          const TGraphicClass& graphicClass, bool canSave);

    // "|.jfif|.jpg|...|": a copy of the cached list.
    QString GetExtensionList() override;
    // Open-dialog filters: "description (patterns)|patterns" lines joined by "|".
    QString GetFullFilter();
    QString GetFilter(const QString& extensions, bool wholeGroups, const TFilterEntries& additional,
                      bool allLine);
    QString GetExtendedFullFilter(const TFilterEntries& additional);

    // 0 no handler, 1 another program's, 2 our View entry beside it, 3 opened by us.
    static quint8 GetCurrentAssociationState(const QString& extension);
    // Applies every row's wanted state for the program file; true.
    bool InstallGraphicFileAssociations(const QString& programPath, const TAssociationProgress& callback);
    // An "/installExt" list: every row's wanted state from it (rows not named: 0), then all applied.
    // Raises "Invalid State" for an unknown letter before anything changes.
    void InstallGraphicFileAssociationsFromParams(const QString& programPath, const QString& list);
    static void RemoveFileAssociation(const QString& extension, bool removeUserChoice);

    // Conversions for the options window's check list; each raises for a value it does not know.
    static Qt::CheckState AssociationStateToCheckboxState(int state, bool defaultFlag);
    // The state as the item's check-state role holds it: any number may be stored there, and only the
    // three of Qt::CheckState may ever be held in that type.
    static QString CheckboxStateToCode(int state);
    static quint8 CodeToAssociationState(const QString& code);

private:
    void FillList();
    void AddRow(const QString& extension, const QString& description, int group,
                const TGraphicClass& graphicClass, bool canSave);
    TFileAssociation* FindExact(const QString& extension) const;
    TFileAssociation* FindLower(const QString& extension) const;
    QString BuildFilter(const QString& extensions, bool wholeGroups, const TFilterEntries& additional,
                        bool allLine) const;
    QString GroupLeaders() const;
    void UpdateCache();

    mutable std::mutex FLock;
    std::vector<std::unique_ptr<TFileAssociation>> FRows;
    bool FChanged = true;
    QString FExtensionList;
    QString FFullFilter;
};
