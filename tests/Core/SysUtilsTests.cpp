/*
 * Checks system helpers for hex and number texts, environment variables in paths, key states and
 * the user name, then helpers that release owned objects. The tests of invariant number texts set
 * a German default locale, so a decimal comma would reveal a dependence on it. Environment and key
 * state belong to the whole process, so the tests that change them clear them again. The release
 * tests observe destruction from outside, through TCounted, a weak_ptr or a QPointer, so that
 * watching does not keep an object alive.
 */
#include "TextTestSupport.h"
#include "uLifetimeUtils.h"
#include "uSysUtils.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryFile>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct THexCase {
    const char* Name;
    QString Text;
    qint32 Expected;
};

void PrintTo(const THexCase& c, std::ostream* out) {
    *out << c.Name;
}

class HexToIntDefTest : public testing::TestWithParam<THexCase> {};

TEST_P(HexToIntDefTest, Reads) {
    // The default -99 differs from the valid results in the table, so a refused text cannot pass
    // for one that was read.
    EXPECT_EQ(HexToIntDef(GetParam().Text, -99), GetParam().Expected);
}

// The prefix $, 0x or 0X is optional, but digits must follow it. The value has to fit 32 bits, not
// the length: 00000000001F is 31, while 100000000 gives the default. FFFFFFFF also sets the sign
// bit and reads as -1. Signs and blanks are refused.
INSTANTIATE_TEST_SUITE_P(Texts, HexToIntDefTest,
                         testing::Values(THexCase{"Plain", "1F", 31}, THexCase{"Dollar", "$1f", 31},
                                         THexCase{"ZeroX", "0x1F", 31}, THexCase{"UpperZeroX", "0X1f", 31},
                                         THexCase{"LeadingZeros", "00000000001F", 31},
                                         THexCase{"AllBitsIsMinusOne", "FFFFFFFF", -1},
                                         THexCase{"PastThirtyTwoBits", "100000000", -99},
                                         THexCase{"Empty", "", -99}, THexCase{"PrefixOnly", "0x", -99},
                                         THexCase{"NotHex", "1G", -99}, THexCase{"Blank", " 1", -99},
                                         THexCase{"Sign", "-1", -99}),
                         [](const testing::TestParamInfo<THexCase>& info) { return info.param.Name; });

TEST(SysUtils, HexStringsConvertPerCharacter) {
    // A character up to FF takes two digits and a higher one four: 41, 20AC, 0A.
    EXPECT_EQ(StringToHexString(QString::fromUtf8("A€\n")), "4120AC0A");
    EXPECT_EQ(HexStringToString("4162"), "Ab");
    // Reading goes by pairs: a digit left over is dropped, and a bad pair gives character 0. The
    // round trip below uses only characters of two digits, since four digits come back as two
    // characters.
    EXPECT_EQ(HexStringToString("41627"), "Ab");
    EXPECT_EQ(HexStringToString("4G41"), QString(QChar(0)) + "A");
    EXPECT_EQ(HexStringToString(StringToHexString("Hello, world")), "Hello, world");
}

struct TInvariantCase {
    const char* Name;
    double Value;
    QString Text;
};

void PrintTo(const TInvariantCase& c, std::ostream* out) {
    *out << c.Name;
}

class FloatToStrInvariantTest : public testing::TestWithParam<TInvariantCase> {};

TEST_P(FloatToStrInvariantTest, WritesFixedWithPoint) {
    // The stored form must not follow the user's locale.
    const TScopedDefaultLocale locale(GermanLocale());
    EXPECT_EQ(FloatToStrInvariant(GetParam().Value), GetParam().Text);
}

// Nine decimals are written, but only 12 significant digits are kept: 123456789.123456789 has nine
// before the point, so three decimals stay and six zeros follow. Values too large for the fixed
// form switch to an exponent.
INSTANTIATE_TEST_SUITE_P(Values, FloatToStrInvariantTest,
                         testing::Values(TInvariantCase{"Fraction", 1.5, "1.500000000"},
                                         TInvariantCase{"Negative", -0.1, "-0.100000000"},
                                         TInvariantCase{"Zero", 0, "0.000000000"},
                                         TInvariantCase{"NineDecimals", 1.0 / 3, "0.333333333"},
                                         TInvariantCase{"TwelveSignificantDigits", 123456789.123456789,
                                                        "123456789.123000000"},
                                         TInvariantCase{"TooLargeForFixed", 1e13, "1E13"}),
                         [](const testing::TestParamInfo<TInvariantCase>& info) { return info.param.Name; });

TEST(SysUtils, StrToFloatInvariantReadsOnlyNumbers) {
    const TScopedDefaultLocale locale(GermanLocale());
    EXPECT_EQ(StrToFloatInvariant("1.5"), 1.5);
    EXPECT_EQ(StrToFloatInvariant(" -2.25e3 "), -2250);
    EXPECT_EQ(StrToFloatInvariant("+.5"), 0.5);
    EXPECT_EQ(StrToFloatInvariant("7."), 7);
    // A refused text reads as 0, so a caller cannot tell it from a real zero. 1e400 exceeds the
    // range of a double and gives 0 as well, not infinity.
    for (const char* text : {"1,5", "abc", "", "1.5x", "1e", ".", "inf", "nan", "1e400", "0x10"})
        EXPECT_EQ(StrToFloatInvariant(text), 0) << text;
    EXPECT_NEAR(StrToFloatInvariant(FloatToStrInvariant(-1234.56789)), -1234.56789, 1e-9);
}

TEST(SysUtils, FloatToStrPrecisionUsesTheCurrentLocale) {
    const TScopedDefaultLocale locale(GermanLocale());
    EXPECT_EQ(FloatToStrPrecision(1.0 / 3, 5), "0,33333");
    // The second argument counts significant digits. 1234.5 has four before the comma, more than
    // the two asked for, so the exponent form is used.
    EXPECT_EQ(FloatToStrPrecision(1234.5, 2), "1,2E3");
}

class ExpandEnvironmentPathTest : public testing::Test {
protected:
    void SetUp() override {
        qputenv("LUMORIA_TEST_HOME", "/home/x");
        qputenv("LUMORIA_TEST_EMPTY", "");
        // Removes a value the process may have inherited. Unset and empty must stay apart, because
        // an empty variable expands to nothing while an unset one is left as written.
        qunsetenv("LUMORIA_TEST_UNSET");
    }
    void TearDown() override {
        qunsetenv("LUMORIA_TEST_HOME");
        qunsetenv("LUMORIA_TEST_EMPTY");
    }
};

TEST_F(ExpandEnvironmentPathTest, ExpandsKnownVariables) {
    EXPECT_EQ(ExpandEnvironmentPath("$LUMORIA_TEST_HOME/a"), "/home/x/a");
    // The braces end the name; without them the b would belong to it.
    EXPECT_EQ(ExpandEnvironmentPath("${LUMORIA_TEST_HOME}b"), "/home/xb");
    // Outer blanks are trimmed, but the double slash made by joining the two values stays.
    EXPECT_EQ(ExpandEnvironmentPath("  $LUMORIA_TEST_HOME/$LUMORIA_TEST_HOME  "), "/home/x//home/x");
    EXPECT_EQ(ExpandEnvironmentPath("$LUMORIA_TEST_EMPTY/a"), "/a");
}

TEST_F(ExpandEnvironmentPathTest, LeavesUnknownAndMalformedReferences) {
    for (const char* text :
         {"$LUMORIA_TEST_UNSET/a", "${LUMORIA_TEST_UNSET}", "${LUMORIA_TEST_HOME", "${}", "cost $5", "a$"})
        EXPECT_EQ(ExpandEnvironmentPath(text), text);
    // The colon ends the first name. That reference stays as written, and expansion still goes on
    // to the second.
    EXPECT_EQ(ExpandEnvironmentPath("$LUMORIA_TEST_UNSET:$LUMORIA_TEST_HOME"), "$LUMORIA_TEST_UNSET:/home/x");
}

TEST_F(ExpandEnvironmentPathTest, CutsTheResultAt1024Characters) {
    // The slash and 1023 of the 2000 letters fill the 1024 characters. TearDown removes this
    // longer value, and SetUp sets the usual one again for the next test.
    qputenv("LUMORIA_TEST_HOME", QByteArray(2000, 'x'));
    EXPECT_EQ(ExpandEnvironmentPath("/$LUMORIA_TEST_HOME"), "/" + QString(1023, u'x'));
}

TEST(SysUtils, KeyStateFollowsTheKeyboard) {
    QWindow window;
    window.show();
    QTest::keyPress(&window, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(IsShiftKeyDown());
    EXPECT_FALSE(IsCtrlKeyDown());
    EXPECT_FALSE(IsAltKeyDown());
    QTest::keyRelease(&window, Qt::Key_Shift, Qt::NoModifier);
    // No event is sent for the Alt key itself. Alt counts as held because the modifiers of this
    // event include it.
    QTest::keyPress(&window, Qt::Key_Control, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(IsShiftKeyDown());
    EXPECT_TRUE(IsCtrlKeyDown());
    EXPECT_TRUE(IsAltKeyDown());
    QTest::keyRelease(&window, Qt::Key_Control, Qt::NoModifier);
    EXPECT_FALSE(IsCtrlKeyDown());
}

TEST(SysUtils, UserNameIsTheOwnerOfOurFiles) {
    QTemporaryFile file;
    // A QTemporaryFile has no file until it is opened. This process then creates it, so the file
    // system gives an independent answer for the current user.
    ASSERT_TRUE(file.open());
    const QString name = GetWindowsUserName();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_EQ(name, QFileInfo(file.fileName()).owner());
}

TEST(SysUtils, IIFChoosesByFlag) {
    EXPECT_EQ(IIF(true, 1, 2), 1);
    EXPECT_EQ(IIF(false, 1, 2), 2);
    // The values are the opposite of the flag, so merely returning the flag would fail.
    EXPECT_FALSE(IIFBoolean(true, false, true));
    EXPECT_TRUE(IIFBoolean(false, false, true));
    EXPECT_EQ(IIFString(true, "a", "b"), "a");
    EXPECT_EQ(IIFString(false, "a", "b"), "b");
    EXPECT_EQ(IIFDateTime(true, 1.5, 2.5), 1.5);
    EXPECT_EQ(IIFDateTime(false, 1.5, 2.5), 2.5);
    EXPECT_EQ(IIFDouble(true, 0.25, 0.5), 0.25);
    EXPECT_EQ(IIFDouble(false, 0.25, 0.5), 0.5);
}

// Records the order in which instances die.
struct TCounted {
    // Only a reference is kept, so the vector must outlive the instances. The tests declare it
    // before the list for that reason.
    TCounted(int id, std::vector<int>& deaths) : FId(id), FDeaths(deaths) {}
    ~TCounted() { FDeaths.push_back(FId); }
    int FId;
    std::vector<int>& FDeaths;
};

using TCountedList = std::vector<std::unique_ptr<TCounted>>;

std::unique_ptr<TCountedList> MakeList(std::vector<int>& deaths) {
    auto list = std::make_unique<TCountedList>();
    for (int id = 1; id <= 3; ++id)
        list->push_back(std::make_unique<TCounted>(id, deaths));
    return list;
}

TEST(LifetimeUtils, FreeListDestroysElementsThenTheList) {
    std::vector<int> deaths;
    auto list = MakeList(deaths);
    FreeList(list, true);
    // The order in which std::vector destroys its elements is unspecified, so 1, 2, 3 does not
    // follow from dropping the list alone.
    EXPECT_EQ(deaths, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list, nullptr);
}

TEST(LifetimeUtils, FreeListCanKeepTheEmptiedList) {
    std::vector<int> deaths;
    auto list = MakeList(deaths);
    FreeList(list, false);
    EXPECT_EQ(deaths, (std::vector<int>{1, 2, 3}));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->empty());

    std::unique_ptr<TCountedList> none;
    // A null list is accepted and stays null.
    FreeList(none, true);
    EXPECT_EQ(none, nullptr);
}

TEST(LifetimeUtils, FreePlainListEmptiesOrDestroys) {
    auto list = std::make_unique<std::vector<int>>(std::vector<int>{1, 2});
    FreePlainList(list, false);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->empty());
    // The first call kept the list, so the same owner can be passed again, now to be destroyed
    // while empty.
    FreePlainList(list, true);
    EXPECT_EQ(list, nullptr);
}

TEST(LifetimeUtils, ExchangeObjectsSwaps) {
    auto a = std::make_unique<int>(1);
    auto b = std::make_unique<int>(2);
    ExchangeObjects(a, b);
    EXPECT_EQ(*a, 2);
    EXPECT_EQ(*b, 1);
}

TEST(LifetimeUtils, ReleaseFormOrInterfaceDropsTheHold) {
    auto shared = std::make_shared<int>(1);
    // A weak_ptr owns nothing, so it expires only when the release has dropped the last hold.
    const std::weak_ptr<int> watch = shared;
    ReleaseFormOrInterface(shared);
    EXPECT_EQ(shared, nullptr);
    EXPECT_TRUE(watch.expired());

    QPointer<QObject> form = new QObject;
    const QPointer<QObject> watchForm = form;
    // For a QObject the given pointer is cleared at once, but the object lives on until its
    // deferred deletion is delivered.
    ReleaseFormOrInterface(form);
    EXPECT_TRUE(form.isNull());
    EXPECT_FALSE(watchForm.isNull()) << "deleted at once instead of after its pending events";
    // The test runs no event loop of its own, so it delivers the deferred deletion by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watchForm.isNull());
}

} // namespace
