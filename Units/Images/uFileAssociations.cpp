/*
 * Builds the table of picture extensions once, from a static list, and answers from it: the class
 * that reads an extension, the extension to save a class with, dialog filters and desktop
 * associations. Rows hold a class by name, and the registry filled by RegisterBasicPictureFormats
 * supplies the usable class at lookup. One mutex guards the rows and the two cached strings;
 * public methods take it, while the private helpers expect it to be held already. Since that mutex
 * is not recursive, a public method must release it before calling another one that locks.
 */
#include "uFileAssociations.h"

#include "uAnimatedJPEG.h"
#include "uBitmap.h"
#include "uDesktopAssociations.h"
#include "uExceptions.h"
#include "uJPEGImage.h"
#include "uPNGImage.h"
#include "uPathUtils.h"
#include "uTranslate.h"

#include <QStringList>

namespace {

const QString AssociationsScope = QStringLiteral("Associations");
const QString SystemScope = QStringLiteral("System");
// The dialog and menu texts stay untranslated here and pass through TranslateText at each use; the
// "Invalid" ones are thrown as they stand.
const QString AllSupportedFormatsText = QStringLiteral("All supported formats");
const QString ViewWithLumoriaText = QStringLiteral("View with Lumoria");
const QString InvalidStateText = QStringLiteral("Invalid State");
const QString InvalidCheckBoxStateText = QStringLiteral("Invalid CheckBoxState");
const QString InvalidAssociationStateText = QStringLiteral("Invalid AssociationState");
const QString RAWImageClassName = QStringLiteral("TRAWImage");
const QStringList VideoExtensions{".3gp2", ".3gpp", ".3gp",   ".3g2", ".avi", ".mov",
                                  ".mp4",  ".mpeg", ".mpeg4", ".asf", ".wmv"};

struct TTableGroup {
    int Group;
    const char* Description;
    const char* Extensions; // "*" after the row the converter writes
    const char* ClassName;
};

// Row order matters. Rows of one group must stand together, and the first row of a group gives its
// filter line the description: group 20 is headed by .exr, so .iff appears under "HDR Images".
// Among rows of one class, the first marked "*" is the extension used for saving.
const TTableGroup Table[] = {
    {0, "JPEG Images", ".jfif .jpg* .jpe .jpeg .thm", "TJPEGImage"},
    {1, "TIFF images", ".tiff* .tif", "TTiffImage"},
    {2, "Photoshop Images", ".psd .pdd", "TPSDGraphic"},
    {3, "Animated images", ".gif*", "TGIFImage"},
    {4, "Portable network graphic images", ".png*", "TPNGImage"},
    {5, "Standard Windows bitmap images", ".bmp* .rle .dib", "TBitmap"},
    {6, "Camera RAW Images",
     ".3fr .arw .bay .cap .cine .cr2 .crw .cs1 .dc2 .dcr .drf .dsc .dng .erf .fff .ia .iiq .k25 .kc2 .kdc "
     ".mdc "
     ".mef .mos .mrw .nef .nrw .orf .pef .xxx .ptx .pxn .qtk .raf .raw .rdc .rw2 .rwl .rwz .sr2 .srf .srw "
     ".sti",
     "TRAWImage"},
    {7, "SGI Wavefront images", ".rla .rpf", "TRLAGraphic"},
    {8, "Autodesk images files", ".pic .cel", "TAutodeskGraphic"},
    {9, "Portable pixel/gray map images", ".ppm .pgm .pbm", "TPPMGraphic"},
    {10, "GFI fax images", ".fax", "TTiffImage"},
    {11, "Truevision images", ".tga* .vst .icb .vda .win", "TTargaGraphic"},
    {12, "ZSoft Paintbrush images", ".pcc .pcx", "TPCXGraphic"},
    {13, "SGI images", ".sgi .rgba .rgb .bw", "TSGIGraphic"},
    {14, "Kodak Photo-CD images", ".pcd", "TPCDGraphic"},
    {15, "Paintshop Pro images", ".psp", "TPSPGraphic"},
    {16, "Dr. Halo images", ".cut .pal", "TCUTGraphic"},
    {17, "JPEG 3D Images", ".jps .mpo", "TAnimatedJPEG"},
    {18, "JPEG 2000 Images", ".jp2 .j2k .jpf .jpx .jpm .mj2", "TFreeImageImage"},
    {19, "DirectDraw Surface graphics", ".dds", "TFreeImageImage"},
    {20, "HDR Images", ".exr .hdr", "TFreeImageImage"},
    {20, "Amiga IFF Graphic", ".iff", "TFreeImageImage"},
    {21, "JPEG Network Graphic", ".jng", "TFreeImageImage"},
};

// A class reference of a row: its name only, so the registered class is used when looked up.
TGraphicClass Resolve(const TGraphicClass& graphicClass) {
    // A class that can already create pictures, such as one passed to AddFileExtension with its
    // factory, is used directly; just a bare name goes to the registry.
    if (graphicClass.CanCreate() || graphicClass.IsEmpty())
        return graphicClass;
    return TPictureFormats::Instance().ClassByName(graphicClass.Name());
}

// The patterns are joined by commas for the reader and by semicolons for the dialog: "TIFF images
// (*.tiff,*.tif)|*.tiff;*.tif".
QString FilterLine(const QString& description, const QStringList& patterns) {
    return description + QStringLiteral(" (") + patterns.join(u',') + QStringLiteral(")|") +
           patterns.join(u';');
}

// The pointer refers into `entries` and is good only as long as that list is unchanged.
const QString* FindEntry(const TFilterEntries& entries, const QString& key) {
    for (const auto& [entryKey, description] : entries)
        if (entryKey == key)
            return &description;
    return nullptr;
}

// The name must equal the ClassName text in the table, since Resolve finds the registered class by
// it.
template <class TPicture> TGraphicClass ClassOf(const QString& name) {
    return TGraphicClass(name, [] { return std::make_unique<TPicture>(); });
}

} // namespace

void RegisterBasicPictureFormats() {
    TPictureFormats& formats = TPictureFormats::Instance();
    const TGraphicClass jpeg = ClassOf<TJPEGImage>(QStringLiteral("TJPEGImage"));
    // The registry takes extensions without a dot, unlike the table, whose rows include it.
    for (const char* extension : {"jpg", "jpeg", "jpe", "jfif"})
        formats.RegisterFileFormat(QString::fromLatin1(extension), QStringLiteral("JPEG Images"), jpeg);
    formats.RegisterFileFormat(QStringLiteral("png"), QStringLiteral("Portable network graphic images"),
                               ClassOf<TPNGImage>(QStringLiteral("TPNGImage")));
    formats.RegisterFileFormat(QStringLiteral("bmp"), QStringLiteral("Standard Windows bitmap images"),
                               ClassOf<TBitmap>(QStringLiteral("TBitmap")));
    const TGraphicClass stereo = ClassOf<TAnimatedJPEG>(QStringLiteral("TAnimatedJPEG"));
    formats.RegisterFileFormat(QStringLiteral("jps"), QStringLiteral("JPEG 3D Images"), stereo);
    formats.RegisterFileFormat(QStringLiteral("mpo"), QStringLiteral("JPEG 3D Images"), stereo);
}

QString TFileAssociation::GetDescription() const {
    return TranslateText(Description, AssociationsScope);
}

TFileAssociations& TFileAssociations::Instance() {
    return *SharedInstance();
}

std::shared_ptr<TFileAssociations> TFileAssociations::SharedInstance() {
    // A local static is built once even when several threads arrive together. It holds a reference
    // until the program ends, so the plain reference from Instance stays valid when other holders
    // let go. TKey is private, which keeps outside code from making a second table although
    // make_shared needs a public constructor.
    static const std::shared_ptr<TFileAssociations> instance = std::make_shared<TFileAssociations>(TKey());
    return instance;
}

TFileAssociations::TFileAssociations(TKey) {
    std::lock_guard guard(FLock);
    FillList();
}

void TFileAssociations::FillList() {
    for (const TTableGroup& group : Table) {
        // Made without a factory, which is what sends Resolve to the registry later; the table can
        // thus be filled before any class is registered.
        const TGraphicClass graphicClass(QString::fromLatin1(group.ClassName), nullptr);
        for (QString extension : QString::fromLatin1(group.Extensions).split(u' ', Qt::SkipEmptyParts)) {
            // ".jpg*" becomes the row ".jpg" with CanSave set; ".jpe" is kept as it is and cannot
            // be saved.
            const bool canSave = extension.endsWith(u'*');
            if (canSave)
                extension.chop(1);
            AddRow(extension, QString::fromLatin1(group.Description), group.Group, graphicClass, canSave);
        }
    }
}

// Needs FLock held. Duplicates are not looked for: a second row with the same extension appears in
// the lists, but FindExact keeps returning the first. The extension should come in lower case,
// because FindLower lowers only the text searched for.
void TFileAssociations::AddRow(const QString& extension, const QString& description, int group,
                               const TGraphicClass& graphicClass, bool canSave) {
    auto row = std::make_unique<TFileAssociation>();
    row->Extension = extension;
    row->Description = description;
    row->Group = group;
    row->GraphicClass = graphicClass;
    row->CanSave = canSave;
    // Rows are held by pointer, so the addresses given out by GetAssociationByExt survive the
    // vector growing.
    FRows.push_back(std::move(row));
    FChanged = true;
}

TFileAssociation* TFileAssociations::FindExact(const QString& extension) const {
    for (const auto& row : FRows)
        if (row->Extension == extension)
            return row.get();
    return nullptr;
}

TFileAssociation* TFileAssociations::FindLower(const QString& extension) const {
    return FindExact(extension.toLower());
}

TGraphicClass TFileAssociations::GetGraphicClass(const QString& extension) {
    std::lock_guard guard(FLock);
    const TFileAssociation* row = FindLower(extension);
    return row ? Resolve(row->GraphicClass) : TGraphicClass();
}

bool TFileAssociations::IsConvertableExt(const QString& extension) {
    std::lock_guard guard(FLock);
    const TFileAssociation* row = FindLower(extension);
    return row && row->CanSave;
}

bool TFileAssociations::IsRAWImageFile(const QString& fileName) {
    const QString extension = GetExt(fileName);
    if (extension.isEmpty())
        return false;
    // No lock is taken here because GetGraphicClass takes it. The name compared is that of the
    // class after Resolve, not the text in the row, so the answer depends on what the registry
    // returns.
    return GetGraphicClass(u'.' + extension).Name() == RAWImageClassName;
}

bool TFileAssociations::IsVideoExtension(const QString& fileName) {
    const QString extension = GetExt(fileName);
    return !extension.isEmpty() && VideoExtensions.contains(u'.' + extension.toLower());
}

// Three choices in order: the first row of the class that can be saved, then its first row at all,
// then the registry. For TJPEGImage this gives .jpg, although .jfif comes earlier; for
// TFreeImageImage, which has no saving row in the built-in table, it gives .jp2.
QString TFileAssociations::GetGraphicClassExt(const TGraphicClass& graphicClass) {
    if (graphicClass.IsEmpty())
        return {};
    std::lock_guard guard(FLock);
    const TFileAssociation* first = nullptr;
    for (const auto& row : FRows) {
        if (row->GraphicClass != graphicClass)
            continue;
        if (row->CanSave)
            return row->Extension;
        if (!first)
            first = row.get();
    }
    if (first)
        return first->Extension;
    const QString extension = TPictureFormats::Instance().ExtensionOfClass(graphicClass);
    return extension.isEmpty() ? QString() : u'.' + extension;
}

// The lock covers the search only, not what the caller then does with the row.
TFileAssociation* TFileAssociations::GetAssociationByExt(const QString& extension) {
    std::lock_guard guard(FLock);
    return FindExact(extension);
}

TFileAssociation* TFileAssociations::GetAssociations(int index) {
    std::lock_guard guard(FLock);
    return index >= 0 && index < static_cast<int>(FRows.size()) ? FRows[index].get() : nullptr;
}

int TFileAssociations::GetCount() {
    std::lock_guard guard(FLock);
    return static_cast<int>(FRows.size());
}

void TFileAssociations::AddFileExtension(const QString& extension, const QString& description, int group,
                                         const TGraphicClass& graphicClass, bool canSave) {
    std::lock_guard guard(FLock);
    AddRow(extension, description, group, graphicClass, canSave);
}

// Needs FLock held. Makes one line per known key, in the order of the keys, with those of
// `additional` last. Keys are compared exactly, so ".JPG" finds no row and is skipped, as is the
// empty key that an empty `extensions` splits into.
QString TFileAssociations::BuildFilter(const QString& extensions, bool wholeGroups,
                                       const TFilterEntries& additional, bool allLine) const {
    QStringList keys = extensions.split(u'|');
    for (const auto& entry : additional)
        keys << entry.first;
    QStringList lines;
    QStringList allPatterns;
    for (const QString& key : keys) {
        QString description;
        QStringList patterns;
        // The table is asked before `additional`: an extra key equal to a table extension takes
        // the row's description and, with wholeGroups, the patterns of its whole group.
        if (const TFileAssociation* found = FindExact(key)) {
            description = found->GetDescription();
            if (wholeGroups) {
                for (const auto& row : FRows)
                    if (row->Group == found->Group)
                        patterns << u'*' + row->Extension;
            } else {
                patterns << u'*' + found->Extension;
            }
        } else if (const QString* entryDescription = FindEntry(additional, key)) {
            description = TranslateText(*entryDescription, AssociationsScope);
            // A key such as ".a,.b" is one line with the patterns *.a and *.b.
            for (const QString& part : key.split(u',', Qt::SkipEmptyParts))
                patterns << u'*' + part;
        } else {
            continue;
        }
        lines << FilterLine(description, patterns);
        if (allLine)
            allPatterns << patterns;
    }
    // Put in front after the loop, when the patterns of all lines are known. The test counts the
    // keys asked for, so a filter for a single key has no summary line.
    if (allLine && keys.size() > 1)
        lines.prepend(FilterLine(TranslateText(AllSupportedFormatsText, AssociationsScope), allPatterns));
    return lines.join(u'|');
}

// Needs FLock held. Gives the first extension of each run of equal groups:
// ".jfif|.tiff|.psd|.gif|...". Only neighbours are compared, so a row added at the end for an
// earlier group starts a new run and is a leader too.
QString TFileAssociations::GroupLeaders() const {
    QStringList leaders;
    const TFileAssociation* previous = nullptr;
    for (const auto& row : FRows) {
        if (!previous || previous->Group != row->Group)
            leaders << row->Extension;
        previous = row.get();
    }
    return leaders.join(u'|');
}

// Needs FLock held. Both strings are rebuilt together on the first request after AddRow set
// FChanged; the flag is cleared last, so an exception on the way leaves the rebuild pending.
void TFileAssociations::UpdateCache() {
    if (!FChanged)
        return;
    QStringList extensions;
    for (const auto& row : FRows)
        extensions << row->Extension;
    // With a bar on both sides of each entry, a search for "|.tif|" finds that extension and does
    // not stop at ".tiff".
    FExtensionList = u'|' + extensions.join(u'|') + u'|';
    FFullFilter = BuildFilter(GroupLeaders(), true, {}, true) + u'|';
    FChanged = false;
}

QString TFileAssociations::GetExtensionList() {
    std::lock_guard guard(FLock);
    UpdateCache();
    return FExtensionList;
}

QString TFileAssociations::GetFullFilter() {
    std::lock_guard guard(FLock);
    UpdateCache();
    return FFullFilter;
}

QString TFileAssociations::GetFilter(const QString& extensions, bool wholeGroups,
                                     const TFilterEntries& additional, bool allLine) {
    std::lock_guard guard(FLock);
    return BuildFilter(extensions, wholeGroups, additional, allLine);
}

QString TFileAssociations::GetExtendedFullFilter(const TFilterEntries& additional) {
    std::lock_guard guard(FLock);
    // Built anew on each call, since the result depends on the caller's extra lines.
    return BuildFilter(GroupLeaders(), true, additional, true) + u'|';
}

quint8 TFileAssociations::GetCurrentAssociationState(const QString& extension) {
    return static_cast<quint8>(TDesktopAssociations().GetCurrentState(extension));
}

bool TFileAssociations::InstallGraphicFileAssociations(const QString& programPath,
                                                       const TAssociationProgress& callback) {
    std::vector<TDesktopAssociationRow> rows;
    {
        // The rows are copied and the lock released before the desktop work, which can take long
        // and calls `callback`: a callback asking the table anything would otherwise wait on a
        // lock its own thread holds.
        std::lock_guard guard(FLock);
        rows.reserve(FRows.size());
        for (const auto& row : FRows)
            rows.push_back({row->Extension, row->GetDescription(), row->State});
    }
    TDesktopAssociations().Apply(programPath, TranslateText(ViewWithLumoriaText, SystemScope), rows,
                                 callback);
    return true;
}

// Works in two passes so that a bad letter throws while the states are still untouched.
// ".jpg:c;.png:h" sets .jpg to 3, .png to 2 and the other rows to 0. When an extension is named
// twice, the later item wins.
void TFileAssociations::InstallGraphicFileAssociationsFromParams(const QString& programPath,
                                                                 const QString& list) {
    std::vector<std::pair<TFileAssociation*, quint8>> wanted;
    for (const QString& item : list.split(u';')) {
        const qsizetype colon = item.indexOf(u':');
        // Items without a colon are passed over, including the empty one after a closing ";".
        if (colon < 0)
            continue;
        TFileAssociation* row = GetAssociationByExt(item.left(colon));
        // The letter is decoded only for an extension found in the table, so an unknown extension
        // is ignored whatever follows its colon.
        if (row)
            wanted.emplace_back(row, CodeToAssociationState(item.mid(colon + 1)));
    }
    {
        // Taken only now, because GetAssociationByExt locks for itself, and closed again before
        // InstallGraphicFileAssociations does the same. Clearing comes first, or it would wipe the
        // wanted states.
        std::lock_guard guard(FLock);
        for (const auto& row : FRows)
            row->State = 0;
        for (const auto& [row, state] : wanted)
            row->State = state;
    }
    InstallGraphicFileAssociations(programPath, nullptr);
}

void TFileAssociations::RemoveFileAssociation(const QString& extension, bool removeUserChoice) {
    TDesktopAssociations().Remove(extension, removeUserChoice);
}

// An extension without a handler starts out ticked. One held by another program is left unticked
// when `defaultFlag` is set and half ticked otherwise. Sent on through CheckboxStateToCode and
// CodeToAssociationState, states 2 and 3 come back unchanged, while 0 becomes 3.
Qt::CheckState TFileAssociations::AssociationStateToCheckboxState(int state, bool defaultFlag) {
    switch (state) {
    case 0:
        return Qt::Checked;
    case 1:
        return defaultFlag ? Qt::Unchecked : Qt::PartiallyChecked;
    case 2:
        return Qt::PartiallyChecked;
    case 3:
        return Qt::Checked;
    default:
        throw Exception(InvalidAssociationStateText);
    }
}

QString TFileAssociations::CheckboxStateToCode(int state) {
    switch (state) {
    case Qt::Unchecked:
        return QStringLiteral("o");
    case Qt::Checked:
        return QStringLiteral("c");
    case Qt::PartiallyChecked:
        return QStringLiteral("h");
    }
    // Reached by any number outside the three cases; the switch has no default.
    throw Exception(InvalidCheckBoxStateText);
}

// The whole text must match, in lower case: "C", "c " and an empty code all throw.
quint8 TFileAssociations::CodeToAssociationState(const QString& code) {
    if (code == u"o")
        return 1;
    if (code == u"h")
        return 2;
    if (code == u"c")
        return 3;
    throw Exception(InvalidStateText);
}
