// A prepared query against the scripted provider: the pieces of the procedure's creation,
// the typed values of its call, the drop, and what a lost process does to the preparation.
#include "tests/query/ScriptedFixture.h"

#include "client/mvSQLConst.h"
#include "host/db/DBError.h"

#include <string>

using namespace rowfeed;
using query_test::ScriptedQuery;

namespace {

// Runs prepared queries against the scripted provider and checks the calls it recorded. Preparing
// shows up as dbcmd texts that together create a temporary procedure, running it as dbrpcinit and
// dbrpcparam calls, and unpreparing as a DROP. The helpers cut the arguments out of the recorded
// lines, so they see what was logged since the last ClearCalls; a test that needs the procedure's
// name reads it before clearing. The later tests cover repeated calls, a missing type, a lost
// process and a statement that prepares itself.
class ScriptedPrepare : public ScriptedQuery {
protected:
    // The texts of the dbcmd calls, without the process.
    static std::vector<std::string> Commands() {
        std::vector<std::string> Texts;
        for (const std::string& Line : scripted::CallsOf("dbcmd")) {
            // The first quote opens the text, so quotes inside it are kept; the 3 taken off the
            // length are the opening quote, the closing quote and the parenthesis.
            const std::size_t Open = Line.find('\'');
            Texts.push_back(Line.substr(Open + 1, Line.size() - Open - 3));
        }
        return Texts;
    }

    // The arguments of each dbrpcparam call after the process: name, status, type, maxlen,
    // datalen, value.
    static std::vector<std::string> RpcParams() {
        std::vector<std::string> Args;
        for (const std::string& Line : scripted::CallsOf("dbrpcparam")) {
            // Skips the process argument up to the first comma and space; the final 1 taken off
            // the length is the closing parenthesis.
            const std::size_t Start = Line.find(", ") + 2;
            Args.push_back(Line.substr(Start, Line.size() - Start - 1));
        }
        return Args;
    }

    // The procedure's name, from the first piece of its creation.
    static std::string ProcName() {
        // "CREATE PROCEDURE " has 17 characters and the piece ends in a space, which makes the 18
        // taken off: "CREATE PROCEDURE #Conn1000000 " gives "#Conn1000000". With no command
        // recorded, at(0) throws.
        const std::string Head = Commands().at(0);
        return Head.substr(17, Head.size() - 18);
    }
};

TEST_F(ScriptedPrepare, TheProcedureIsCreatedInFourPiecesWithEachNameDeclaredOnce) {
    Q->SQL()->SetText("select * from t where id = :Id and name = :Name or alias = :name");
    Q->ParamByName("Id")->SetAsInteger(7);
    Q->ParamByName("Name")->SetAsString("x");
    Q->Prepare();
    const std::vector<std::string> Pieces = Commands();
    ASSERT_EQ(Pieces.size(), 4u) << scripted::CallsText();
    EXPECT_EQ(Pieces[0].rfind("CREATE PROCEDURE #Conn1", 0), 0u) << Pieces[0];
    // The six characters after the connection's name vary, so the length is compared and not the
    // text.
    EXPECT_EQ(Pieces[0].size(), std::string("CREATE PROCEDURE #Conn1000000 ").size()) << Pieces[0];
    EXPECT_EQ(Pieces[1], "@Id INTEGER");
    EXPECT_EQ(Pieces[2], ", @Name VARCHAR(MAX)");
    // :name finds the parameter declared as @Name, so it adds no second declaration, yet the text
    // keeps its own spelling.
    EXPECT_EQ(Pieces[3], " AS select * from t where id = @Id and name = @Name or alias = @name\r\n");
    EXPECT_TRUE(Q->Prepared());

    // Must come before ClearCalls, which would take the creation text that ProcName reads.
    const std::string Name = ProcName();
    scripted::ClearCalls();
    Q->ExecSQL();
    EXPECT_EQ(scripted::CallsOf("dbrpcinit"), std::vector<std::string>{"dbrpcinit(proc2, '" + Name + "', 1)"});
    // The integer 7 shows as its four bytes, lowest first, with datalen -1; the string gives its
    // real length, 1.
    const std::vector<std::string> Expected = {"'@Id', 0, 56, -1, -1, 0x07000000", "'@Name', 0, 47, -1, 1, 'x'"};
    EXPECT_EQ(RpcParams(), Expected) << scripted::CallsText();
}

// Strings and binary values are declared long enough for any value: a shorter declaration
// would have the server cut a longer value without a word.
TEST(PrepareDeclaration, EachTypeIsDeclaredSoThatNoValueIsCut) {
    struct { TFieldType Type; const char* Declaration; } const Cases[] = {
        {ftString, "@p VARCHAR(MAX)"},   {ftSmallint, "@p SMALLINT"}, {ftInteger, "@p INTEGER"},
        {ftBoolean, "@p BIT"},           {ftFloat, "@p FLOAT"},       {ftCurrency, "@p MONEY"},
        {ftDateTime, "@p VARCHAR(255)"}, {ftBytes, "@p VARBINARY(MAX)"}, {ftVarBytes, "@p VARBINARY(MAX)"},
        {ftBlob, "@p IMAGE"},            {ftMemo, "@p TEXT"},         {ftWord, "@p "},
        {ftLargeint, "@p VARCHAR(255)"}, {ftFMTBcd, "@p VARCHAR(255)"}, {ftGuid, "@p VARCHAR(255)"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Declaration);
        TParam P;
        P.SetName("p");
        P.SetDataType(C.Type);
        // Called on the class with a bare parameter, so no connection or provider is needed.
        EXPECT_EQ(TRowfeed::ParamDeclaration(P), C.Declaration);
    }
}

TEST_F(ScriptedPrepare, EachValueTravelsTypedAndNullsAsTheLibraryExpects) {
    Q->SQL()->SetText("exec p :b, :i, :s, :e, :d, :c, :v, :f, :l");
    // Clear leaves no value to infer a type from, so the type is set explicitly for the two nulls.
    Q->ParamByName("b")->SetDataType(ftBoolean);
    Q->ParamByName("b")->Clear();
    Q->ParamByName("i")->SetDataType(ftInteger);
    Q->ParamByName("i")->Clear();
    Q->ParamByName("s")->SetAsString("O'Brien");
    Q->ParamByName("e")->SetAsString("");
    Q->ParamByName("d")->SetAsDateTime(45322.5 + 0.123 / 86400);   // 2024-01-31 12:00:00.123
    Q->ParamByName("c")->SetAsCurrency(12.5);
    // The length is passed because the value holds a zero byte, which would end a C string after
    // one byte.
    Q->ParamByName("v")->SetBlobData("\x01\x00\x02", 3);
    Q->ParamByName("f")->SetAsBoolean(true);
    // One byte past the limit of 8000, so this value takes the text route checked below.
    Q->ParamByName("l")->SetAsString(std::string(8001, 'x'));
    Q->Prepare();
    scripted::ClearCalls();
    Q->ExecSQL();
    // Money counts ten-thousandths: 12.5 is 125000, or 0x0001E848, sent as the high four bytes and
    // then the low four, lowest byte first within each half, hence 00000000 48E80100.
    const std::vector<std::string> Expected = {
        "'@b', 0, 50, -1, 1, 0x00",                        // a null Boolean is bit 0
        "'@i', 0, 56, -1, 0, null",
        "'@s', 0, 47, -1, 7, 'O'Brien'",
        "'@e', 0, 47, 0, 0, ''",
        "'@d', 0, 47, -1, 21, '20240131 12:00:00.123'",    // as text, milliseconds kept
        "'@c', 0, 60, -1, -1, 0x0000000048E80100",
        "'@v', 0, 34, -1, 3, 0x010002",
        "'@f', 0, 50, -1, -1, 0x01",                       // true is 1, not the -1 of its form
    };
    std::vector<std::string> Params = RpcParams();
    ASSERT_EQ(Params.size(), 9u);
    // The long value is checked by the 24 characters before its content and then removed, so that
    // the other eight can be compared whole.
    EXPECT_EQ(Params.back().substr(0, 24), "'@l', 0, 35, -1, 8001, '") << "past 8000 bytes a string goes as text";
    Params.pop_back();
    EXPECT_EQ(Params, Expected) << scripted::CallsText();
}

TEST_F(ScriptedPrepare, PreparingTwiceCreatesOneProcedureAndUnpreparingTwiceDropsIt) {
    Q->SQL()->SetText("select ':x' as t, :p as p");
    Q->ParamByName("p")->SetAsInteger(1);
    Q->Prepare();
    // A second preparation would add its own pieces to the three expected: head, one declaration
    // and body.
    Q->SetPrepared(true);
    const std::vector<std::string> Created = Commands();
    ASSERT_EQ(Created.size(), 3u);
    EXPECT_EQ(Created[2], " AS select ':x' as t, @p as p\r\n") << "a colon inside a literal stays";
    const std::string Name = ProcName();
    scripted::ClearCalls();
    Q->Unprepare();
    Q->SetPrepared(false);
    // Exactly one DROP, although both ways of unpreparing were called.
    EXPECT_EQ(Commands(), std::vector<std::string>{"DROP PROCEDURE " + Name});
    EXPECT_FALSE(Q->Prepared());
}

TEST_F(ScriptedPrepare, AParameterWithoutATypeSendsNothing) {
    Q->SQL()->SetText("select :p");
    try {
        Q->Prepare();
        // Reached when Prepare does not throw; without it the test would pass over a missing
        // exception.
        ADD_FAILURE() << "p has no type";
    } catch (const host::EDatabaseError& E) {
        EXPECT_NE(std::string(E.what()).find("Field 'p' is of undefined type."), std::string::npos) << E.what();
    }
    // The types must be checked before the first piece goes out, or half a creation would already
    // be with the server.
    EXPECT_TRUE(Commands().empty()) << scripted::CallsText();
    EXPECT_FALSE(Q->Prepared());
}

TEST_F(ScriptedPrepare, ALostProcessTakesThePreparationWithItAndTheNextRunPreparesAgain) {
    Q->SQL()->SetText("select :p");
    Q->ParamByName("p")->SetAsInteger(1);
    Q->Prepare();
    const std::string First = ProcName();
    // Makes the next dbdead call report a dead process, so ExecSQL finds the loss when it starts.
    scripted::PushReturn("dbdead", 1);
    scripted::ClearCalls();
    Q->ExecSQL();
    EXPECT_FALSE(Q->Prepared()) << "the procedure died with its process";
    // The procedure is gone, so the statement must not be run by its name.
    EXPECT_EQ(scripted::CallsOf("dbrpcinit").size(), 0u);
    for (const std::string& Text : Commands())
        EXPECT_EQ(Text.find("DROP"), std::string::npos) << "nothing is sent to drop it";

    // Cleared so that ProcName finds the new creation first and not the commands of the run above.
    scripted::ClearCalls();
    Q->Prepare();
    EXPECT_NE(ProcName(), First);
    EXPECT_TRUE(Q->Prepared());

    // The process is lost before the drop: the drop fails, and the query is unprepared anyway.
    scripted::PushReturn("dbsqlexec", mvSQLdb::FAIL);
    EXPECT_NO_THROW(Q->Unprepare());
    EXPECT_FALSE(Q->Prepared());
}

TEST_F(ScriptedPrepare, AnUpdateStatementWithAMemoRunsPreparedByItself) {
    Q->SQL()->SetText("update t set m = :m where id = :id");
    Q->ParamByName("m")->SetAsMemo("long text");
    Q->ParamByName("id")->SetAsInteger(3);
    // No Prepare comes before this call; the memo in an update makes the query prepare itself, and
    // it stays prepared afterwards.
    Q->InternalExecSQL(qtSQLUpdate);
    EXPECT_TRUE(Q->Prepared());
    // Parameters go in the order of their markers, the memo with the same type 35 as a string past
    // 8000 bytes.
    const std::vector<std::string> Expected = {"'@m', 0, 35, -1, 9, 'long text'", "'@id', 0, 56, -1, -1, 0x03000000"};
    EXPECT_EQ(RpcParams(), Expected) << scripted::CallsText();
}

}  // namespace
