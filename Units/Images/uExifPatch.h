#pragma once
// Writing a change of the collection into the photo's own metadata: rating, orientation, keywords,
// comment and the program's XMP properties, each only when the file's value differs, so that an
// unchanged file keeps its bytes and its date. Runs on the write-back worker; blocks on the file.

#include "uCollectionEvents.h"

#include <QString>
#include <QStringList>

#include <memory>

class IDBContext;

// One queued write-back: the record, what changed, the change's values and the collection they
// belong to (none in a process without a collection: the people and the renamed files are not found).
class TExifPatchInfo {
public:
    TExifPatchInfo(std::shared_ptr<IDBContext> context, qint32 id, const TChangedFields& params,
                   const TEventValues& values);

    qint32 ID = 0;
    TChangedFields Params;
    TEventValues Values; // borrowed pointers cleared
    std::shared_ptr<IDBContext> Context;
};

// Rotation 1, 2, 3 to orientation 6, 3, 8; anything else 1.
qint32 RotationToExifOrientation(qint32 rotation);
// Equal once an orientation of 0 counts as 1.
bool IsSameOrientation(qint32 first, qint32 second);
// The keyword entries a field (IPTC, XMP, XPKeywords) gets for the collection's keywords: its
// entries whose words all stay, as they are ("New York"), then each word none of them holds.
QStringList KeywordEntriesFor(const QStringList& entries, const QString& keywords);
// 1 to 5 stay, anything else is 0 (no rating).
qint32 RatingToExifRating(qint32 rating);

// Writes the fields of info's elements (every one but the people for a new file, element 22) that
// differ from the file's. False for a format whose metadata cannot be written, an encrypted file and
// any failure, which leaves the file as it was; true otherwise, also when nothing had to change. A
// file that refuses the write (read-only, immutable, its folder closed) gives its reason in refusal.
// Never raises.
bool ExifPatch(const QString& fileName, const TExifPatchInfo& info, QString* refusal = nullptr);
