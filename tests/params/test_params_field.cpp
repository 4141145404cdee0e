// Copying between parameters and dataset fields.
#include "components/Params.h"

#include "host/db/FieldKinds.h"

#include <gtest/gtest.h>

using namespace rowfeed;

namespace {

// A field that holds its value itself, so no dataset is needed to read or write it.
template <class Base>
class TFakeField : public Base {
public:
    // The null passed to Base stands for the owner, and the name is set afterwards. The call needs
    // "this->" because Base is a template parameter, so its members are not found by an
    // unqualified name.
    TFakeField(const std::string& Name, host::Variant Value) : Base(nullptr), FValue(std::move(Value))
    {
        this->SetFieldName(Name);
    }
    bool IsNull() const override { return host::VarIsClear(FValue); }
    void Clear() override { FValue = host::Null(); }
    const host::Variant& Held() const { return FValue; }

protected:
    host::Variant GetAsVariant() const override { return FValue; }
    // Writes through the field end in FValue, where Held shows them to the tests unconverted.
    void SetAsVariantValue(const host::Variant& Value) override { FValue = Value; }

private:
    host::Variant FValue;
};

}  // namespace

// The same parameter takes one field after another. A null field still hands over its type and
// name and leaves the parameter bound, and a null pointer changes nothing that is checked, so the
// name stays "Name".
TEST(ParamField, AssignFieldTakesTypeValueAndName)
{
    TFakeField<host::TIntegerField> Field("Qty", 12);
    TParam P(nullptr, ptInput);
    P.Assign(&Field);
    EXPECT_EQ(P.DataType(), ftInteger);
    EXPECT_EQ(P.GetAsInteger(), 12);
    EXPECT_EQ(P.Name(), "Qty");
    EXPECT_TRUE(P.Bound());
    EXPECT_FALSE(P.IsNull());
    EXPECT_EQ(P.ParamType(), ptInput);

    TFakeField<host::TStringField> Empty("Name", host::Null());
    P.AssignField(&Empty);
    EXPECT_TRUE(P.IsNull());
    EXPECT_EQ(P.DataType(), ftString);
    EXPECT_TRUE(P.Bound());
    P.AssignField(nullptr);
    EXPECT_EQ(P.Name(), "Name");
}

// Both fields hold the same one-letter text, so it is the declared size of 256 that turns the memo
// into a string, not the length of the value.
TEST(ParamField, LongMemoTravelsAsString)
{
    TFakeField<host::TMemoField> Short("Notes", "n");
    TParam P;
    P.AssignField(&Short);
    EXPECT_EQ(P.DataType(), ftMemo);
    TFakeField<host::TMemoField> Long("Notes", "n");
    Long.SetSize(256);
    P.AssignField(&Long);
    EXPECT_EQ(P.DataType(), ftString);
    EXPECT_EQ(P.GetAsString(), "n");
}

TEST(ParamField, AssignFieldValueUsesTheGivenValueAndKeepsTheName)
{
    TFakeField<host::TFloatField> Field("Price", 1.0);
    TParam P;
    P.SetName("OLD_Price");
    // The type comes from the field, but the value is the argument: 2.5 wins over the 1.0 the
    // field holds.
    P.AssignFieldValue(&Field, 2.5);
    EXPECT_EQ(P.DataType(), ftFloat);
    EXPECT_DOUBLE_EQ(P.GetAsFloat(), 2.5);
    EXPECT_EQ(P.Name(), "OLD_Price");
    EXPECT_TRUE(P.Bound());
    P.AssignFieldValue(&Field, host::Null());
    EXPECT_TRUE(P.IsNull());
    P.AssignFieldValue(&Field, host::Unassigned());
    EXPECT_FALSE(P.IsNull()) << "only a null value clears; an empty one is used as it is";
}

// Here the field is the target. The cleared parameter has to reach it as null, not as the 0 or
// empty value of its type.
TEST(ParamField, AssignToAFieldSetsItsValueAndANullParameterClearsIt)
{
    TFakeField<host::TIntegerField> Field("Qty", 1);
    TParam P;
    P.SetAsInteger(5);
    Field.Assign(&P);
    EXPECT_EQ(Field.Held().AsInteger(), 5);
    P.Clear();
    Field.Assign(&P);
    EXPECT_TRUE(Field.IsNull());
}
