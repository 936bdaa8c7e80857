/*
 * Checks GUID creation, comparison and conversion to and from braced text. Fresh ids are sent
 * through text and back, while fixed texts cover the broadcast id, the empty id and malformed
 * input. A long loop then tests the ranges and the variety of the random generator.
 */
#include "uExceptions.h"
#include "uGUIDUtils.h"

#include <gtest/gtest.h>
#include <set>

namespace {

// Must match the id that IsBroadcastStateGUID recognises, in upper case because GUIDToString's
// result is compared with it.
const QString BroadcastText = "{EB9930E8-3158-4192-95F9-8341B313AA8D}";
const QString EmptyText = "{00000000-0000-0000-0000-000000000000}";

TEST(GUIDUtils, TextFormRoundTrips) {
    const TGUID id = GetGUID();
    const QString text = GUIDToString(id);
    // 32 hex digits, four hyphens and two braces.
    EXPECT_EQ(text.size(), 38);
    EXPECT_EQ(text, text.toUpper());
    EXPECT_TRUE(text.startsWith(u'{') && text.endsWith(u'}'));
    EXPECT_TRUE(IsEqualGUIDs(StringToGUID(text), id));
    EXPECT_FALSE(IsEqualGUIDs(GetGUID(), id));
}

TEST(GUIDUtils, ReadsEitherCaseAndWritesUpperCase) {
    const TGUID id = StringToGUID(BroadcastText.toLower());
    EXPECT_TRUE(IsBroadcastStateGUID(id));
    EXPECT_EQ(GUIDToString(id), BroadcastText);
    EXPECT_FALSE(IsBroadcastStateGUID(GetGUID()));
}

TEST(GUIDUtils, EmptyGUIDIsAllZero) {
    EXPECT_TRUE(GetEmptyGUID().isNull());
    EXPECT_EQ(GUIDToString(GetEmptyGUID()), EmptyText);
    EXPECT_TRUE(IsEqualGUIDs(StringToGUID(EmptyText), GetEmptyGUID()));
}

TEST(GUIDUtils, MalformedTextRaises) {
    // Length alone can't reject several of these: one row keeps 38 characters but has a hyphen one
    // place late, another ends in the non-hex digit G.
    const QString bad[] = {
        "",
        "EB9930E8-3158-4192-95F9-8341B313AA8D",
        "(EB9930E8-3158-4192-95F9-8341B313AA8D)",
        "{EB9930E8-3158-4192-95F9-8341B313AA8G}",
        "{EB9930E8+3158-4192-95F9-8341B313AA8D}",
        "{EB9930E83-158-4192-95F9-8341B313AA8D}",
        "{EB9930E8-3158-4192-95F9-8341B313AA8D0}",
    };
    for (const QString& text : bad)
        EXPECT_THROW(StringToGUID(text), Exception) << text.toStdString();
}

TEST(GUIDUtils, RandomGUIDsStayInTheirRangesAndDiffer) {
    std::set<QString> seen;
    bool highBitsUsed = false;
    for (int i = 0; i < 5000; ++i) {
        const TGUID id = GetRandomGUID();
        // The limits are exclusive, so the largest accepted values are 2147483646, 65534 and 254.
        ASSERT_LT(id.data1, 2147483647u);
        ASSERT_LT(id.data2, 0xFFFF);
        ASSERT_LT(id.data3, 0xFFFF);
        for (const uchar byte : id.data4)
            ASSERT_LT(byte, 255);
        // Guards against a generator that fills only the lower bits: about half of evenly spread
        // values exceed 0x40000000.
        highBitsUsed = highBitsUsed || id.data1 > 0x40000000u;
        seen.insert(GUIDToString(id));
    }
    EXPECT_EQ(seen.size(), 5000u);
    EXPECT_TRUE(highBitsUsed);
}

} // namespace
