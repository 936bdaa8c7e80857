#pragma once
// How often each feature is used and how long the program has run. Feature counters are the integer
// values of the settings section "Stat", one per feature code; the running time is "Options"/"UpTime"
// plus the number in "uptime.dat" of the data folder. Safe from any thread. Counting never waits for
// the settings file (the count is stored in the background); the other routines read or write the
// settings store and so block on its file lock.

#include <QString>

class TProgramStatInfo {
public:
    // Adds 1 to the counter of `code` (AppSettings' IncrementIntegerInBackground); a failure is logged
    // and goes no further.
    static void IncrementCounter(const QString& code);
    // Each counter of at least 1, in the order the counters were first written: its code directly
    // followed by StatCountClass of its count ("ACT3SD5"). Zero and non-numeric counters are left out.
    static QString ToString();

    static void EditorActionsUsed();       // "ACT"
    static void CDExportUsed();            // "CDE"
    static void CDMappingUsed();           // "CDM"
    static void CompactCollectionUsed();   // "CC"
    static void ConverterUsed();           // "C"
    static void CollectionCreatedUsed();   // "DB"
    static void DecryptFileUsed();         // "DF"
    static void DecryptImageUsed();        // "DI"
    static void StenoExtractUsed();        // "DST"
    static void DuplicatesUsed();          // "DC"
    static void EditorUsed();              // "E"
    static void EncryptFileUsed();         // "EF"
    static void EncryptImageUsed();        // "EI"
    static void PersonMarksUsed();         // "F"
    static void ShareLinkUsed();           // "FS"
    static void GeoLocationViewUsed();     // "GR"
    static void GeoLocationEditUsed();     // "GW"
    static void ShareUsed();               // "SH"
    static void StenoUsed();               // "ST"
    static void WatermarkImageUsed();      // "WI"
    static void GroupsUsed();              // "GO"
    static void StereoImageUsed();         // "DD"
    static void ImportUsed();              // "I"
    static void RenamerUsed();             // "RM"
    static void OpenWithUsed();            // "OW"
    static void PersonCreatedUsed();       // "PO"
    static void PortableCopyUsed();        // "PV"
    static void PrintUsed();               // "P"
    static void CommandLineUsed();         // "S"
    static void CommandLineExplorerUsed(); // "D"
    static void CommandLineViewerUsed();   // "V"
    static void PropertiesUsed();          // "PRO"
    static void PropertyLinksUsed();       // "PRL"
    static void FolderLinksUsed();         // "QL"
    static void SearchCollectionUsed();    // "SD"
    static void SearchFilesUsed();         // "SF"
    static void SearchImagesUsed();        // "SI"
    static void ShelfUsed();               // "SHE"
    static void StyleUsed();               // "STY"
    static void WatermarkTextUsed();       // "WT"
};

// The statistics object; the routines above are static, so it only gives callers one name to use.
TProgramStatInfo& ProgramStatistics();

// log2(n + 1) rounded to the nearest integer: the coarse class a count is reported in (0 for n <= 0).
int StatCountClass(qint64 n);

// Adds `n` to "Options"/"UpTime" (kept within 32 bits), atomically across threads and processes.
void AddUpTime(qint32 n);
// "Options"/"UpTime" (a negative one counts 0) plus the number in "uptime.dat" (0 when the file is
// missing, unreadable or holds no non-negative decimal number; a UTF-8 byte-order mark is allowed).
qint64 GetTotalUpTime();
// Writes the total to "uptime.dat" (temporary file and rename, no byte-order mark), then takes the
// part that came from the setting off the setting, so time added meanwhile stays. When the file
// cannot be written the setting is left alone and the failure is logged.
void FlushUpTime();
// "?v=" + the program version + "&ut=" + the total running time: the query of the maker's pages.
QString GetSiteQueryParams();
