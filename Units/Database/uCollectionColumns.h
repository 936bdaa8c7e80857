/*
 * Fixes the spelling of table and column names once, so code that builds a statement and code that
 * reads its result use the same text. The constants are inline, so the including sources share one
 * object per name. ImageTableColumns takes ID, Groups and KeyWords from CollectionColumns by
 * using-declarations, so both namespaces mean the same objects and a source that opens both gets
 * no ambiguity for them. A constant's own name often differs from its text, and the text is what
 * the database must match.
 */
#pragma once
// Column names of the collection's tables, shared by the entities that read them and the code that
// writes them: the Groups, Objects and ObjectMapping tables, and ImageTable, spelled as the tables
// are made. Statements written out whole (the schema, the search texts) keep their names inline.

#include <QString>

namespace CollectionColumns {

// Also visible as ImageTableColumns::IdColumn, so a change here reaches the statements on
// ImageTable too.
inline const QString IdColumn = QStringLiteral("ID");
inline const QString GroupNameColumn = QStringLiteral("GroupName");
inline const QString GroupCodeColumn = QStringLiteral("GroupCode");
inline const QString GroupImageColumn = QStringLiteral("GroupImage");
inline const QString GroupDateColumn = QStringLiteral("GroupDate");
inline const QString GroupCommentColumn = QStringLiteral("GroupComment");
inline const QString GroupFacesColumn = QStringLiteral("GroupFaces");
inline const QString GroupAccessColumn = QStringLiteral("GroupAccess");
inline const QString GroupKWColumn = QStringLiteral("GroupKW");
inline const QString GroupAddKWColumn = QStringLiteral("GroupAddKW");
inline const QString RelatedGroupsColumn = QStringLiteral("RelatedGroups");
inline const QString IncludeInQuickListColumn = QStringLiteral("IncludeInQuickList");
// A column of its own beside ID: the two constants are not interchangeable, even where both
// concern an object.
inline const QString ObjectIdColumn = QStringLiteral("ObjectID");
inline const QString ObjectNameColumn = QStringLiteral("ObjectName");
inline const QString ImageColumn = QStringLiteral("Image");
inline const QString BirthDateColumn = QStringLiteral("BirthDate");
inline const QString ObjectCommentColumn = QStringLiteral("ObjectComment");
inline const QString PhoneColumn = QStringLiteral("Phone");
inline const QString AddressColumn = QStringLiteral("Address");
inline const QString CompanyColumn = QStringLiteral("Company");
inline const QString JobTitleColumn = QStringLiteral("JobTitle");
inline const QString IMNumberColumn = QStringLiteral("IMNumber");
inline const QString EmailColumn = QStringLiteral("Email");
inline const QString SexColumn = QStringLiteral("Sex");
inline const QString CreateDateColumn = QStringLiteral("CreateDate");
inline const QString ObjectUniqIdColumn = QStringLiteral("ObjectUniqID");
inline const QString ObjectsCountColumn = QStringLiteral("ObjectsCount");
inline const QString ObjectMappingIdColumn = QStringLiteral("ObjectMappingID");
// Left and Right are also join keywords in SQL, so take care where a bare name stands in a
// statement.
inline const QString LeftColumn = QStringLiteral("Left");
inline const QString TopColumn = QStringLiteral("Top");
inline const QString RightColumn = QStringLiteral("Right");
inline const QString BottomColumn = QStringLiteral("Bottom");
// Not the same text as WidthColumn and HeightColumn below, which give "Width" and "Height".
inline const QString ImageWidthColumn = QStringLiteral("ImageWidth");
inline const QString ImageHeightColumn = QStringLiteral("ImageHeight");
inline const QString ImageIdColumn = QStringLiteral("ImageID");
inline const QString PageNumberColumn = QStringLiteral("PageNumber");
inline const QString ObjectTypeColumn = QStringLiteral("ObjectType");
// Shared with ImageTableColumns like KeyWords, so a new spelling would have to suit the tables
// behind both namespaces.
inline const QString GroupsColumn = QStringLiteral("Groups");
inline const QString KeyWordsColumn = QStringLiteral("KeyWords");

} // namespace CollectionColumns

namespace ImageTableColumns {

// The one constant here that names a table and not a column.
inline const QString ImageTable = QStringLiteral("ImageTable");
using CollectionColumns::GroupsColumn;
using CollectionColumns::IdColumn;
using CollectionColumns::KeyWordsColumn;
inline const QString NameColumn = QStringLiteral("Name");
// The stored name begins with a double F; "FileName" would name a different column.
inline const QString FileNameColumn = QStringLiteral("FFileName");
inline const QString FileSizeColumn = QStringLiteral("FileSize");
// The text is "DateToAdd", not "Date"; its flag below is plain "IsDate".
inline const QString DateColumn = QStringLiteral("DateToAdd");
inline const QString IsDateColumn = QStringLiteral("IsDate");
// Spelled with a small leading "a", unlike its flag "IsTime".
inline const QString TimeColumn = QStringLiteral("aTime");
inline const QString IsTimeColumn = QStringLiteral("IsTime");
// Here and in the next constant the text shares nothing with the constant's name, so searching the
// schema for "Hash" does not find these columns.
inline const QString ImageHashColumn = QStringLiteral("StrTh");
inline const QString ImageHashCrcColumn = QStringLiteral("StrThCrc");
inline const QString AccessColumn = QStringLiteral("Access");
inline const QString WidthColumn = QStringLiteral("Width");
inline const QString HeightColumn = QStringLiteral("Height");
inline const QString CommentColumn = QStringLiteral("Comment");
inline const QString AttrColumn = QStringLiteral("Attr");
// The column is "Rotated", though the constant says Rotation.
inline const QString RotationColumn = QStringLiteral("Rotated");
inline const QString RatingColumn = QStringLiteral("Rating");
inline const QString IncludeColumn = QStringLiteral("Include");
inline const QString LinksColumn = QStringLiteral("Links");
inline const QString FolderCrcColumn = QStringLiteral("FolderCRC");
// Stored without the final "b".
inline const QString ThumbColumn = QStringLiteral("Thum");
inline const QString ColorsColumn = QStringLiteral("Colors");
inline const QString PreviewSizeColumn = QStringLiteral("PreviewSize");
inline const QString DateUpdatedColumn = QStringLiteral("DateUpdated");
inline const QString HistogramColumn = QStringLiteral("Histogram");
inline const QString ViewCountColumn = QStringLiteral("ViewCount");

} // namespace ImageTableColumns
