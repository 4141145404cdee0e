// Fields: every kind's native buffer form and conversions, calculated and lookup fields in
// each state, BLOB streams, binding to field definitions, values by name, and a dataset
// opened from a stored form.
#include "tests/db/TestSupport.h"

#include "host/classes/Stream.h"
#include "host/classes/Streaming.h"
#include "host/classes/TypInfo.h"
#include "host/db/DBConsts.h"
#include "host/sysutils/DateTime.h"
#include "host/sysutils/Format.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace host;
using namespace dbtest;

namespace {

// The length is explicit, so zero bytes inside the data survive. Padded and terminated native
// forms depend on that when they are compared as strings.
std::string Bytes(const void* Data, std::size_t Size) {
    return std::string(static_cast<const char*>(Data), Size);
}

// Gives the value's in-memory bytes in the machine's own byte order and width. The width comes
// from T, so integer cases must name it: Native(7) would deduce int, while
// Native<std::uint16_t>(3) yields the two bytes wanted.
template <class T>
std::string Native(T Value) {
    return Bytes(&Value, sizeof Value);
}

// A one-column dataset holding one new record, for trying a field kind.
struct OneField {
    TArrayDataSet DS;
    // Borrowed from DS, which creates its default fields on opening. It is valid only while DS
    // stays open.
    TField* F;
    // Open comes first because the default field exists only on an open dataset. Insert then puts
    // the dataset in a state where the field may be written, with a record whose value is still
    // null.
    OneField(TFieldType Type, int Size) : DS(nullptr, {{"V", Type, Size}}) {
        DS.Open();
        DS.Insert();
        F = DS.FieldByName("V");
    }
    // Copies out the field's native buffer, sized by DataSize(). GetData() is expected to succeed,
    // so call this only once a value has been set.
    std::string Raw() const {
        std::string Buffer(static_cast<std::size_t>(F->DataSize()), '\0');
        EXPECT_TRUE(F->GetData(Buffer.data()));
        return Buffer;
    }
};

}  // namespace

TEST(FieldKinds, EachKindKeepsItsNativeForm) {
    const TDateTime Day = EncodeDate(2024, 1, 31);
    // Subtracting Day from Moment leaves only the time of day, which is what the ftTime case
    // stores.
    const TDateTime Moment = EncodeDateTime(2024, 1, 31, 14, 5, 9, 123);
    struct Case {
        TFieldType Type;
        // For ftString this counts bytes, not characters: the seven-byte input is cut after five
        // bytes, and the two-byte letter takes two of them. For ftBCD the 4 is the number of
        // decimals, so raw 123456 reads as 12.3456.
        int Size;
        Variant Value;
        // The length of this string is also the expected DataSize(). A string of size 5 therefore
        // needs six bytes, the last being its terminating zero, and ftVarBytes of size 4 needs
        // six, as a two-byte length precedes the data.
        std::string NativeBytes;
        std::string Text;
        const char* FieldClass;
    };
    // The date and time numbers fit together. 2024-01-31 is day 738916, counting 0001-01-01 as day
    // 1. 14:05:09.123 is 50400000 + 300000 + 9123 = 50709123 milliseconds. The ftDateTime value is
    // 738916 * 86400000 + 50709123 = 63842393109123, held as a double. Of the two byte kinds,
    // ftBytes pads "ab" with zeros and shows them in its text, while ftVarBytes knows its length
    // and shows only "abc".
    const Case Cases[] = {
        {ftString, 5, "h\xC3\xA9llo!", std::string("h\xC3\xA9ll\0", 6), "h\xC3\xA9ll", "TStringField"},
        {ftSmallint, 0, -2, Native<std::int16_t>(-2), "-2", "TSmallintField"},
        {ftInteger, 0, 123456, Native<std::int32_t>(123456), "123456", "TIntegerField"},
        {ftWord, 0, 65535, Native<std::uint16_t>(65535), "65535", "TWordField"},
        {ftBoolean, 0, true, Native<std::int16_t>(1), "True", "TBooleanField"},
        {ftFloat, 0, 0.1, Native(0.1), "0.1", "TFloatField"},
        {ftCurrency, 0, 12.5, Native(12.5), "12.5", "TCurrencyField"},
        {ftBCD, 4, Currency::FromRaw(123456), Native<std::int64_t>(123456), "12.3456", "TBCDField"},
        {ftDate, 0, Variant::FromDateTime(Day), Native<std::int32_t>(738916), "2024-01-31", "TDateField"},
        {ftTime, 0, Variant::FromDateTime(Moment - Day), Native<std::int32_t>(50709123), "14:05:09", "TTimeField"},
        {ftDateTime, 0, Variant::FromDateTime(Moment), Native(63842393109123.0), "2024-01-31 14:05:09",
         "TDateTimeField"},
        {ftBytes, 4, "ab", std::string("ab\0\0", 4), std::string("ab\0\0", 4), "TBytesField"},
        {ftVarBytes, 4, "abc", Native<std::uint16_t>(3) + std::string("abc\0", 4), "abc", "TVarBytesField"},
        {ftAutoInc, 0, 7, Native<std::int32_t>(7), "7", "TAutoIncField"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(FieldTypeName(C.Type));
        // A fresh dataset for each kind keeps the null checks below meaningful, since no earlier
        // case can have left a value behind.
        OneField T(C.Type, C.Size);
        EXPECT_EQ(T.F->ClassName(), C.FieldClass);
        EXPECT_EQ(T.F->DataType(), C.Type);
        EXPECT_EQ(T.F->DataSize(), static_cast<int>(C.NativeBytes.size()));
        EXPECT_TRUE(T.F->IsNull());
        EXPECT_TRUE(VarIsNull(T.F->Value()));
        T.F->SetValue(C.Value);
        EXPECT_EQ(T.Raw(), C.NativeBytes);
        EXPECT_EQ(T.F->AsString(), C.Text);
        // The time texts show whole seconds, so only the other kinds read back exactly.
        if (C.Type != ftTime && C.Type != ftDateTime) {
            // Sends the field's own text back through its parser. Comparing raw bytes rather than
            // text also catches a loss that the display form would hide.
            T.F->SetAsString(T.F->AsString());
            EXPECT_EQ(T.Raw(), C.NativeBytes) << "the text reads back as the same value";
        }
        // Null is a state of its own, but its text is the empty string, so AsString() alone can't
        // tell a null from an empty value.
        T.F->Clear();
        EXPECT_TRUE(T.F->IsNull());
        EXPECT_EQ(T.F->AsString(), "");
    }
}

TEST(FieldKinds, RefuseValuesTheyCannotHold) {
    // Message is the complete text expected, built from the same format constants the fields use.
    // The "V" in each is the column name that OneField gives its only field.
    struct Case { TFieldType Type; const char* Text; std::string Message; };
    const Case Cases[] = {
        {ftInteger, "abc", Format(SInvalidIntegerValue, {"abc", "V"})},
        {ftSmallint, "40000", Format(SFieldRangeError, {"40000", "V", "-32768", "32767"})},
        {ftWord, "-1", Format(SFieldRangeError, {"-1", "V", "0", "65535"})},
        {ftFloat, "1.2.3", Format(SInvalidFloatValue, {"1.2.3", "V"})},
        {ftBoolean, "maybe", Format(SInvalidBoolValue, {"maybe", "V"})},
        {ftDateTime, "2024-13-45", Format(SInvalidDateValue, {"2024-13-45", "V"})},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Text);
        OneField T(C.Type, 0);
        try {
            T.F->SetAsString(C.Text);
            // This failure is not fatal, so the remaining cases still run after one value is
            // wrongly accepted.
            ADD_FAILURE() << "accepted";
        } catch (const EDatabaseError& E) {
            EXPECT_EQ(E.Message(), C.Message);
        }
        // The record was new and its field null, so a refused text must leave it null: conversion
        // and range checks have to finish before anything is written.
        EXPECT_TRUE(T.F->IsNull()) << "nothing was stored";
    }
    OneField T(ftInteger, 0);
    // The integer field refuses the date conversion as such: it is still null here, and the call
    // throws even so.
    EXPECT_THROW(T.F->AsDateTime(), EDatabaseError);
    auto* I = static_cast<TIntegerField*>(T.F);
    I->SetMinValue(1);
    I->SetMaxValue(10);
    // The limits are inclusive settings of this one field, narrower than its type. 11 fits an
    // integer easily and is refused only because it exceeds 10.
    EXPECT_THROW(I->SetAsInteger(11), EDatabaseError);
    // 2.5 lies exactly between 2 and 3 and goes to the even neighbour, 2. Rounding halves upwards
    // would store 3. The result is inside the limits of 1 to 10 set above.
    I->SetAsFloat(2.5);
    EXPECT_EQ(I->AsInteger(), 2) << "rounded half to even";
}

TEST(FieldKinds, BooleanTextsComeFromDisplayValues) {
    OneField T(ftBoolean, 0);
    auto* B = static_cast<TBooleanField*>(T.F);
    // The part before the semicolon stands for true and the part after it for false.
    B->SetDisplayValues("Yes;No");
    // Input is matched without regard to case, and a leading part is enough, so "n" selects "No".
    // Reading the field back gives the full display text, not what was typed.
    B->SetAsString("n");
    EXPECT_FALSE(B->AsBoolean());
    EXPECT_EQ(B->AsString(), "No");
    B->SetAsString("YES");
    EXPECT_EQ(B->AsInteger(), 1);
    EXPECT_EQ(B->Value(), Variant(true));
}

namespace {

// People with persistent fields: the data fields from the definitions, a calculated
// field Double = Amount * 2 and a lookup field CatName from a categories dataset.
struct WithCalcFields {
    // Declared before People so that it is destroyed after it: CatName, which People owns, keeps a
    // pointer to this dataset.
    std::unique_ptr<TArrayDataSet> Cats = std::make_unique<TArrayDataSet>(
        nullptr, std::vector<TColumn>{{"ID", ftInteger}, {"Name", ftString, 10}});
    std::unique_ptr<TArrayDataSet> People = MakePeople(20);
    TField* Double = nullptr;
    TField* CatName = nullptr;
    int Calculations = 0;
    std::vector<TDataSetState> CalcStates;

    // The order matters. Data fields are made from the definitions first, because once a dataset
    // has persistent fields it creates no default ones, and Double and CatName alone would hide
    // every real column. Opening comes last, since it binds the fields and calculates the first
    // records at once.
    WithCalcFields() {
        Cats->AddRow({0, "Zero"});
        Cats->AddRow({1, "One"});
        Cats->AddRow({2, "Two"});
        Cats->Open();
        People->FieldDefs().Update();
        for (int I = 0; I < People->FieldDefs().Count(); ++I)
            People->FieldDefs()[I].CreateField(People.get());
        // Passing People as the owner hands over the lifetime, so the raw pointers kept here are
        // only borrowed.
        Double = new TFloatField(People.get());
        Double->SetFieldName("Double");
        Double->SetFieldKind(fkCalculated);
        Double->SetDataSet(People.get());
        CatName = new TStringField(People.get());
        CatName->SetFieldName("CatName");
        CatName->SetSize(10);
        CatName->SetFieldKind(fkLookup);
        // KeyFields names a column of People, and LookupKeyFields below names the column of Cats
        // it is compared with. For a person whose CatID is 1, the row with ID 1 is found and its
        // Name, "One", becomes the value.
        CatName->SetKeyFields("CatID");
        CatName->SetLookupDataSet(Cats.get());
        CatName->SetLookupKeyFields("ID");
        CatName->SetLookupResultField("Name");
        CatName->SetDataSet(People.get());
        // The handler captures this and writes through Double, so the fixture must stay at the
        // address where it was built.
        People->OnCalcFields = [this](TDataSet& DS) {
            ++Calculations;
            // Kept so that a test can check which state the dataset was in during each call. The
            // handler may write Double then, even while the user is only browsing.
            CalcStates.push_back(DS.State());
            TField* Amount = DS.FieldByName("Amount");
            // With no amount, Double is left alone and stays null, which is what a newly inserted
            // record must show.
            if (!Amount->IsNull())
                Double->SetAsFloat(Amount->AsFloat() * 2);
        };
        People->Open();
    }
};

}  // namespace

TEST(CalculatedFields, AreBoundToTheCalculatedArea) {
    WithCalcFields T;
    EXPECT_FALSE(T.People->DefaultFields());
    // A calculated field has no column behind it, so it has no real field number. Data fields are
    // numbered from 1, which makes CatID, the fourth column, number 4.
    EXPECT_EQ(T.Double->FieldNo(), -1);
    EXPECT_EQ(T.Double->Offset(), 0);
    // Offsets here count within the calculated area, where each field takes its data size plus one
    // byte. Double uses 8 + 1 and puts CatName at 9. CatName uses ten characters, a terminator and
    // the extra byte, 12 in all, so the area is 21 bytes long.
    EXPECT_EQ(T.CatName->Offset(), 8 + 1);
    EXPECT_EQ(T.People->CalcFieldsSize(), (8 + 1) + (11 + 1));
    EXPECT_EQ(T.People->BlobFieldCount(), 1);
    // Notes is the last column and yet has offset 0, because BLOB fields are counted apart from
    // the others and this is the only one.
    EXPECT_EQ(T.People->FieldByName("Notes")->Offset(), 0);
    EXPECT_EQ(T.People->FieldByName("CatID")->FieldNo(), 4);
}

TEST(CalculatedFields, HaveValuesInEveryStateThatHasARecordBuffer) {
    WithCalcFields T;
    TDataSet& P = *T.People;
    // Browse: each buffered record carries its own values.
    EXPECT_EQ(T.Double->AsFloat(), 3.0);
    EXPECT_EQ(T.CatName->AsString(), "One");
    P.Next();
    EXPECT_EQ(T.Double->AsFloat(), 6.0);
    EXPECT_EQ(T.CatName->AsString(), "Two");
    for (TDataSetState S : T.CalcStates)
        EXPECT_EQ(S, dsCalcFields);

    // Edit: a changed field recomputes them at once.
    P.Edit();
    P.FieldByName("Amount")->SetAsFloat(10);
    // Zero is a real key with its own row in Cats and must not be treated as a missing one.
    P.FieldByName("CatID")->SetAsInteger(0);
    EXPECT_EQ(T.Double->AsFloat(), 20.0);
    EXPECT_EQ(T.CatName->AsString(), "Zero");
    EXPECT_TRUE(VarIsNull(T.Double->OldValue())) << "calculated values live only in record buffers";
    // A data field, unlike a calculated one, still gives the value from before the edit: the
    // second record's 3.0.
    EXPECT_EQ(P.FieldByName("Amount")->OldValue().AsDouble(), 3.0);
    P.Post();
    EXPECT_EQ(T.Double->AsFloat(), 20.0);
    EXPECT_EQ(T.CatName->AsString(), "Zero");

    // Insert: nothing until the inputs are there; a key without a match looks up nothing.
    P.Insert();
    EXPECT_TRUE(T.Double->IsNull());
    EXPECT_TRUE(T.CatName->IsNull());
    // Each input works by itself: the amount is enough for Double, while CatName stays null until
    // CatID has a match.
    P.FieldByName("Amount")->SetAsFloat(1);
    P.FieldByName("CatID")->SetAsInteger(7);
    EXPECT_EQ(T.Double->AsFloat(), 2.0);
    EXPECT_TRUE(T.CatName->IsNull());
    P.FieldByName("CatID")->SetAsInteger(2);
    EXPECT_EQ(T.CatName->AsString(), "Two");
    // Cancelling the insert returns to the second record, whose posted amount of 10 gives the 20.0
    // expected next.
    P.Cancel();

    // Without AutoCalcFields an edit computes them only when the record is read again.
    P.SetAutoCalcFields(false);
    P.Edit();
    P.FieldByName("Amount")->SetAsFloat(100);
    // The amount is already 100, but the old result stays in the buffer until Post causes the
    // record to be read again.
    EXPECT_EQ(T.Double->AsFloat(), 20.0);
    P.Post();
    EXPECT_EQ(T.Double->AsFloat(), 200.0);

    // A closed lookup dataset gives no value.
    T.Cats->Close();
    // Closing Cats does not by itself recompute People's buffers in this check; the refresh reads
    // the records again. Double doesn't depend on Cats and keeps its value.
    P.Refresh();
    EXPECT_TRUE(T.CatName->IsNull());
    EXPECT_EQ(T.Double->AsFloat(), 200.0);
}

TEST(CalculatedFields, LookupWithoutItsSettingsRefusesToOpen) {
    WithCalcFields T;
    // The fixture has already opened People with complete settings. Only the result field is
    // changed before the second try, so that alone must be what makes Open throw, and the failed
    // open has to leave the dataset closed.
    T.People->Close();
    T.CatName->SetLookupResultField("");
    EXPECT_THROW(T.People->Open(), EDatabaseError);
    EXPECT_FALSE(T.People->Active());
}

TEST(BlobFields, ReadAndWriteThroughTheDatasetsStream) {
    auto DS = MakePeople(3);
    DS->Open();
    auto* Notes = dynamic_cast<TMemoField*>(DS->FieldByName("Notes"));
    ASSERT_NE(Notes, nullptr);
    EXPECT_TRUE(Notes->IsBlob());
    EXPECT_EQ(Notes->AsString(), "note 1");
    EXPECT_EQ(Notes->BlobSize(), 6);
    // The display text tells only whether there is content: capitals for a memo that has some,
    // small letters for a null one, as checked further down.
    EXPECT_EQ(Notes->DisplayText(), "(MEMO)");

    DS->Edit();
    // Until Post, the new text belongs to the edit alone. Cancel therefore brings back "note 1"
    // and clears the field's Modified flag too.
    Notes->SetAsString("a longer note");
    EXPECT_EQ(Notes->AsString(), "a longer note");
    EXPECT_TRUE(Notes->Modified());
    EXPECT_TRUE(DS->Modified());
    DS->Cancel();
    EXPECT_FALSE(Notes->Modified());
    EXPECT_EQ(Notes->AsString(), "note 1");

    DS->Edit();
    {
        // The inner block destroys the stream before the field is read, so the check sees a
        // finished write.
        auto Stream = DS->CreateBlobStream(Notes, bmReadWrite);
        EXPECT_EQ(Stream->Size(), 6);
        // Moves behind the six existing bytes so that the write appends, giving seven, instead of
        // replacing part of the note.
        Stream->Seek(0, soFromEnd);
        Stream->WriteBuffer("!", 1);
    }
    EXPECT_EQ(Notes->AsString(), "note 1!");
    TMemoryStream Source;
    Source.WriteBuffer("from a stream", 13);
    // Source stands at its end after the write, yet all 13 bytes arrive, so the load must begin at
    // the stream's start and not at its current position.
    Notes->LoadFromStream(Source);
    TMemoryStream Target;
    Notes->SaveToStream(Target);
    EXPECT_EQ(std::string(Target.Bytes().begin(), Target.Bytes().end()), "from a stream");
    DS->Post();
    // Looks past the field into the dataset's own rows. Both numbers count from zero: row 0,
    // column 4, which is Notes.
    EXPECT_EQ(DS->StoredValue(0, 4).AsString(), "from a stream");

    DS->Edit();
    Notes->Clear();
    EXPECT_TRUE(Notes->IsNull());
    EXPECT_EQ(Notes->DisplayText(), "(memo)");
    DS->Post();
    EXPECT_TRUE(VarIsNull(DS->StoredValue(0, 4)));
    EXPECT_THROW(DS->CreateBlobStream(DS->FieldByName("ID"), bmRead), EDatabaseError);
}

TEST(FieldBinding, PersistentFieldsMustMatchTheDefinitions) {
    struct Case { const char* Name; TFieldType Kind; bool Opens; };
    // A persistent field needs a column of its name and of a fitting type. The last case names an
    // existing column, but that one holds strings and the field is an integer.
    const Case Cases[] = {
        {"Name", ftString, true},
        {"Missing", ftString, false},
        {"Name", ftInteger, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto DS = MakePeople(2);
        // DefaultFieldClass() returns a creator for the given type, called here with the dataset
        // as the new field's owner.
        TField* F = DefaultFieldClass(C.Kind)(DS.get());
        F->SetFieldName(C.Name);
        F->SetDataSet(DS.get());
        if (C.Opens) {
            DS->Open();
            EXPECT_EQ(DS->FieldCount(), 1) << "persistent fields replace the default ones";
            EXPECT_EQ(F->AsString(), "Name1");
            DS->Close();
            EXPECT_EQ(DS->FieldCount(), 1) << "and survive closing";
        } else {
            EXPECT_THROW(DS->Open(), EDatabaseError);
            EXPECT_FALSE(DS->Active());
        }
    }
}

TEST(FieldBinding, DefaultFieldsComeAndGoWithTheCursor) {
    auto DS = MakePeople(2);
    DS->SetName("People");
    // Definitions can be read while the dataset is closed. No fields exist until it opens, when
    // they take over settings such as Required and Size.
    DS->FieldDefs().Update();
    EXPECT_EQ(DS->FieldDefs().Count(), 5);
    // Names are found without regard to case: the column is called "Notes".
    EXPECT_EQ(DS->FieldDefs().Find("notes").DataType(), ftMemo);
    EXPECT_TRUE(DS->FieldDefs().Find("ID").Required());
    DS->Open();
    EXPECT_TRUE(DS->DefaultFields());
    EXPECT_EQ(DS->FieldCount(), 5);
    EXPECT_TRUE(DS->FieldByName("ID")->Required());
    EXPECT_EQ(DS->FieldByName("Name")->Size(), 20);
    DS->Close();
    EXPECT_EQ(DS->FieldCount(), 0);
    try {
        // The dataset is closed and has lost its default fields by now, so the lookup has nothing
        // to find. The error text starts with the component name set at the top of the test.
        DS->FieldByName("Nope");
        FAIL();
    } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.Message(), "People: " + Format(SFieldNotFound, {"Nope"}));
    }
}

TEST(FieldValues, ByNameOneOrSeveral) {
    auto DS = MakePeople(3);
    DS->Open();
    // Several names separated by semicolons give an array in the order of the names, and a space
    // after the separator is ignored. A single name gives the plain value instead.
    Variant Several = DS->GetFieldValue("ID; Name");
    ASSERT_TRUE(Several.IsArray());
    EXPECT_EQ(Several[0].AsInteger(), 1);
    EXPECT_EQ(Several[1].AsString(), "Name1");
    EXPECT_EQ(DS->GetFieldValue("Amount").AsDouble(), 1.5);
    std::vector<TField*> List;
    DS->GetFieldList(List, "Notes;ID");
    // The list follows the order of the request, not that of the columns, where ID comes before
    // Notes.
    EXPECT_EQ(List, (std::vector<TField*>{DS->FieldByName("Notes"), DS->FieldByName("ID")}));
    EXPECT_THROW(DS->GetFieldList(List, "ID;Nope"), EDatabaseError);
    DS->Edit();
    // Values are paired with names by position, so "Set" goes to Name and 9.0 to Amount.
    DS->SetFieldValue("Name;Amount", VarArrayOf({"Set", 9.0}));
    DS->Post();
    EXPECT_EQ(DS->StoredValue(0, 1).AsString(), "Set");
    EXPECT_EQ(DS->StoredValue(0, 2).AsDouble(), 9.0);
    EXPECT_TRUE(DS->Locate("Name", "name2", {loCaseInsensitive}));
    EXPECT_EQ(DS->FieldByName("ID")->AsInteger(), 2);
    EXPECT_FALSE(DS->Locate("Name", "Nam", {}));
    // "Nam" failed above because the whole text had to match. As a partial key it fits "Name2" and
    // "Name3", and the amount 4.5 = 3 * 1.5 decides for record 3.
    EXPECT_TRUE(DS->Locate("Name;Amount", VarArrayOf({"Nam", 4.5}), {loPartialKey}));
    EXPECT_EQ(DS->FieldByName("ID")->AsInteger(), 3);
    EXPECT_EQ(DS->Lookup("ID", 1, "Name").AsString(), "Set");
    EXPECT_EQ(DS->FieldByName("ID")->AsInteger(), 3) << "a lookup does not move";
}

TEST(FieldValues, TextEventsAndLabels) {
    auto DS = MakePeople(1);
    DS->Open();
    TField* Name = DS->FieldByName("Name");
    EXPECT_EQ(Name->DisplayName(), "Name");
    Name->SetDisplayLabel("Full name");
    EXPECT_EQ(Name->DisplayName(), "Full name");
    // The handler serves both DisplayText() and Text(), told apart by Display. It reads
    // AsString(), which doesn't come through this event; calling either of those two here would
    // enter the handler again.
    Name->OnGetText = [](TField& F, std::string& Text, bool Display) {
        Text = Display ? "<" + F.AsString() + ">" : F.AsString();
    };
    EXPECT_EQ(Name->DisplayText(), "<Name1>");
    EXPECT_EQ(Name->Text(), "Name1");
    int Changes = 0;
    Name->OnChange = [&](TField&) { ++Changes; };
    DS->Edit();
    Name->SetText("typed");
    EXPECT_EQ(Changes, 1);
    // Moves the field from second place to the front of the dataset's field list.
    Name->SetIndex(0);
    EXPECT_EQ(DS->Fields()[0], Name);
    EXPECT_EQ(Name->Index(), 0);
}

namespace {

// Stored text names just a class, so this dataset supplies its own column and rows and needs no
// argument but an owner.
class TPeopleDataSet : public TArrayDataSet {
public:
    explicit TPeopleDataSet(TComponent* AOwner) : TArrayDataSet(AOwner, {{"ID", ftInteger}}) {
        AddRow({1});
        AddRow({2});
    }
    static const TClassInfo& StaticClassInfo() {
        static const TClassInfo Info =
            TClassBuilder<TPeopleDataSet>("TPeopleDataSet", &TDataSet::StaticClassInfo()).Build();
        return Info;
    }
    // Virtual, so code that holds only a TComponent pointer still gets this class's information
    // when reading or writing.
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    bool OpenedWhileLoading = false;

protected:
    void InternalOpen() override {
        // Sampled before the inherited open runs, so it shows whether the dataset was still being
        // loaded at the moment of opening.
        OpenedWhileLoading = IsLoading();
        TArrayDataSet::InternalOpen();
    }
};

}  // namespace

TEST(StoredForms, ActiveTakesEffectAfterTheWholeFormIsRead) {
    // The reader finds classes by the names in the text, so each class used there has to be
    // registered before it is read.
    RegisterClasses({&TComponent::StaticClassInfo(), &TPeopleDataSet::StaticClassInfo(),
                     &TDataSource::StaticClassInfo()});
    // The text is ordered to need deferred work twice: PeopleSource refers to People before that
    // object appears, and Active = True comes before AutoCalcFields = False. Opening at once would
    // happen while later properties were still unread.
    std::unique_ptr<TComponent> Form(CreateComponentFromText(
        "object Form1: TComponent\n"
        "  object PeopleSource: TDataSource\n"
        "    DataSet = People\n"
        "  end\n"
        "  object People: TPeopleDataSet\n"
        "    Active = True\n"
        "    AutoCalcFields = False\n"
        "  end\n"
        "end\n",
        nullptr));
    auto* People = dynamic_cast<TPeopleDataSet*>(Form->FindComponent("People"));
    auto* Source = dynamic_cast<TDataSource*>(Form->FindComponent("PeopleSource"));
    ASSERT_NE(People, nullptr);
    ASSERT_NE(Source, nullptr);
    EXPECT_TRUE(People->Active());
    // False is also the flag's starting value, so it proves something only together with the
    // Active() check before it, which shows that an open took place.
    EXPECT_FALSE(People->OpenedWhileLoading);
    EXPECT_FALSE(People->AutoCalcFields());
    EXPECT_EQ(Source->DataSet(), People);
    EXPECT_EQ(Source->State(), dsBrowse);
    std::string Text = WriteComponentToText(*Form);
    EXPECT_NE(Text.find("Active = True"), std::string::npos) << Text;
    EXPECT_NE(Text.find("DataSet = People"), std::string::npos) << Text;
    EXPECT_EQ(Text.find("Filtered"), std::string::npos) << "defaults are not written";
    EXPECT_EQ(Text.find("TIntegerField"), std::string::npos) << "default fields are not written";
}

TEST(Filtering, FilteredRecordsAreSkipped) {
    auto DS = MakePeople(10);
    // While the event runs, the dataset's fields read the record being judged, not the one the
    // user is on.
    DS->OnFilterRecord = [](TDataSet& D, bool& Accept) {
        Accept = D.FieldByName("ID")->AsInteger() % 2 == 0;
    };
    DS->Open();
    // Record 1 is current when the filter goes on and does not pass it. The loop below never calls
    // First(), so seeing 2 first shows that switching the filter repositions the dataset.
    DS->SetFiltered(true);
    std::vector<int> Seen;
    for (; !DS->Eof(); DS->Next())
        Seen.push_back(DS->FieldByName("ID")->AsInteger());
    EXPECT_EQ(Seen, (std::vector<int>{2, 4, 6, 8, 10}));
    // The loop has left the dataset at its end, so finding record 1 here shows that switching the
    // filter off also goes back to the start.
    DS->SetFiltered(false);
    EXPECT_EQ(DS->FieldByName("ID")->AsInteger(), 1);
}
