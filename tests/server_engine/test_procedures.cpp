// Temporary procedures: created by a batch, called by RPC with typed parameters or by EXEC,
// their statements reported as inside the procedure, then a return status.
#include "tests/server_engine/Recorder.h"

namespace rowfeed::server::testing {

namespace {

// Also carries bit and money parameters. Money travels as a count of ten-thousandths, so 125000
// means 12.5.
Value integer(std::int64_t v) {
    Value out;
    out.kind = Value::Kind::Integer;
    out.integer = v;
    return out;
}

// Character, text and binary parameters all use this kind. The length is the string's own, so a
// value with zero bytes needs an explicit length at the caller.
Value bytes(std::string s) {
    Value out;
    out.kind = Value::Kind::Bytes;
    out.bytes = std::move(s);
    return out;
}

// The scale keeps its default here; a caller that sends numeric or decimal must set it on the
// returned parameter.
RpcParam param(std::string name, SqlType type, Value value) {
    RpcParam p;
    p.name = std::move(name);
    p.type = type;
    p.value = std::move(value);
    return p;
}

// One procedure is called four times with the same request object, changing only the values under
// test. Each call uses a new id, so the row it wrote can be read back alone.
TEST_F(EngineTest, TemporaryProcedureRunsByRpcWithTypedParameters) {
    run("create table p (id int not null, name varchar(255) null, at datetime null, price money null, flag bit null)");
    // The body runs from AS to the end of the batch, so both the insert and the select after the
    // line break belong to the procedure.
    Recorder create = run("CREATE PROCEDURE #Conn1000001 @Id INTEGER, @Name VARCHAR(255), @At VARCHAR(255), "
                          "@Price MONEY, @Flag BIT AS insert into p (id, name, at, price, flag) "
                          "values (@Id, @Name, @At, @Price, @Flag)\r\nselect name, at, price, flag from p where id = @Id");
    ASSERT_EQ(create.errors(), std::vector<int>{}) << create.first_error();
    RpcRequest call;
    call.procedure = "#Conn1000001";
    // The quote in O'Brien is not doubled because the value travels as data and not as SQL text.
    // @At is declared and sent as varchar and turns into a datetime when the insert stores it.
    call.params = {param("@Id", SqlType::Int, integer(7)), param("@Name", SqlType::VarChar, bytes("O'Brien")),
                   param("@At", SqlType::VarChar, bytes("20240131 14:05:09.123")),
                   param("@Price", SqlType::Money, integer(125000)), param("@Flag", SqlType::Bit, integer(1))};
    Recorder r;
    session->execute_rpc(call, r);
    EXPECT_EQ(r.errors(), std::vector<int>{}) << r.first_error();
    // One end belongs to the insert, with its count of 1, and one to the select. The return status
    // is recorded apart from them.
    ASSERT_EQ(r.ends.size(), 2u);
    EXPECT_TRUE(r.ends[0].in_procedure);
    EXPECT_EQ(r.ends[0].count, 1u);
    EXPECT_TRUE(r.ends[1].in_procedure);
    ASSERT_EQ(r.results.size(), 1u);
    ASSERT_EQ(r.results[0].rows.size(), 1u);
    const auto& row = r.results[0].rows[0];
    EXPECT_EQ(show(row[0]), "O'Brien");
    EXPECT_EQ(show(row[1]), "2024-01-31 14:05:09.123");
    EXPECT_EQ(show(row[2]), "125000");
    EXPECT_EQ(show(row[3]), "1");
    // The body has no RETURN, so the status is 0.
    EXPECT_EQ(r.statuses, std::vector<std::int32_t>{0});

    // A whole amount of money keeps its value.
    call.params[0].value = integer(9);
    // 120000 ten-thousandths are 12.0000: the stored value must stay in that unit even when there
    // is no fraction.
    call.params[3].value = integer(120000);
    Recorder whole;
    session->execute_rpc(call, whole);
    EXPECT_EQ(rows_of("select price from p where id = 9"), std::vector<std::string>{"120000"});
    // The largest amount keeps all its digits.
    call.params[0].value = integer(10);
    // INT64_MAX is 922337203685477.5807 as money. A detour through a double would round its last
    // digits.
    call.params[3].value = integer(INT64_MAX);
    Recorder largest;
    session->execute_rpc(call, largest);
    EXPECT_EQ(rows_of("select price from p where id = 10"), std::vector<std::string>{std::to_string(INT64_MAX)});

    // A NULL parameter reaches the body as NULL.
    call.params[0].value = integer(8);
    // A default-constructed Value is the NULL value.
    call.params[1].value = Value{};
    Recorder nulls;
    session->execute_rpc(call, nulls);
    // Only the row with id 8 has no name. The comparison with = finds it because this session
    // treats = null as a match for NULL.
    EXPECT_EQ(rows_of("select count(*) from p where name = null"), std::vector<std::string>{"1"});
}

// Used for float and real alike; the narrower type is chosen by the SqlType sent with the value.
Value real(double v) {
    Value out;
    out.kind = Value::Kind::Float;
    out.real = v;
    return out;
}

// Days count from 1900-01-01 and ticks are 1/300 of a second: 45320 is 2024-01-31, and 4234567 /
// 300 is 15.223 seconds after 03:55.
Value datetime(std::int32_t days, std::uint32_t ticks) {
    Value out;
    out.kind = Value::Kind::DateTime;
    out.datetime = {days, ticks};
    return out;
}

// The magnitude holds the unscaled digits, so 123456 with a scale of 2 is 1234.56. The scale
// itself goes on the parameter.
Value decimal(bool negative, std::uint64_t magnitude) {
    Value out;
    out.kind = Value::Kind::Decimal;
    out.decimal.negative = negative;
    // Lowest byte first: 123456 is 0x01E240 and is stored as 40 E2 01, followed by zeros.
    for (std::size_t i = 0; i < 8; ++i) out.decimal.magnitude[i] = static_cast<std::uint8_t>(magnitude >> (8 * i));
    return out;
}

struct RpcTypeCase {
    const char* declared;       // the parameter's and the column's type
    // Usually the declared type, but one case sends varchar to a datetime so that the conversion
    // is covered too.
    SqlType sent;
    Value value;
    // What show() returns for the value read back. The text case leaves it empty, because the loop
    // compares that one with 5000 characters.
    const char* shown;
};

// Each case makes a one-column table and a procedure that copies its parameter there, calls it,
// and reads the column back, so a value passes through both the RPC and the storage path.
TEST_F(EngineTest, RpcParametersOfEveryTypeReachTheirColumns) {
    // The integer cases sit at a limit of their type. The char(4) case comes back padded with
    // blanks to its full width, and decimals come back as unscaled digits.
    const RpcTypeCase cases[] = {
        {"tinyint", SqlType::TinyInt, integer(255), "255"},
        {"smallint", SqlType::SmallInt, integer(-32768), "-32768"},
        {"int", SqlType::Int, integer(2147483647), "2147483647"},
        {"bit", SqlType::Bit, integer(1), "1"},
        {"float", SqlType::Float, real(0.1), "0.10000000000000001"},
        {"real", SqlType::Real, real(1.5), "1.5"},
        {"money", SqlType::Money, integer(-12345), "-12345"},
        {"smallmoney", SqlType::SmallMoney, integer(10000), "10000"},
        {"datetime", SqlType::DateTime, datetime(45320, 4234567), "2024-01-31 03:55:15.223"},
        {"datetime", SqlType::VarChar, bytes("20240131 14:05:09.123"), "2024-01-31 14:05:09.123"},
        {"smalldatetime", SqlType::SmallDateTime, datetime(45320, 0), "2024-01-31 00:00:00.000"},
        {"char(4)", SqlType::Char, bytes("ab"), "ab  "},
        {"varchar(255)", SqlType::VarChar, bytes("Grüße"), "Grüße"},
        {"text", SqlType::Text, bytes(std::string(5000, 'x')), ""},
        {"binary(2)", SqlType::Binary, bytes(std::string("\x01\x02", 2)), "\x01\x02"},
        {"varbinary(10)", SqlType::VarBinary, bytes("\x7f"), "\x7f"},
        {"image", SqlType::Image, bytes(std::string(3, '\xff')), "\xff\xff\xff"},
        {"numeric(10,2)", SqlType::Numeric, decimal(true, 123456), "-123456"},
        {"decimal(5,0)", SqlType::Decimal, decimal(false, 99999), "99999"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.declared);
        // The session keeps its temporary procedures, so each pass needs a name of its own: #t1,
        // #t2 and so on.
        const std::string name = "#t" + std::to_string(++n);
        // On the first pass there is no v to drop. That error is ignored, and the create in the
        // same batch still has to run.
        run("drop table v\ncreate table v (x " + std::string(c.declared) + " null)");
        Recorder create = run("create procedure " + name + " @x " + c.declared + " as insert into v (x) values (@x)");
        ASSERT_EQ(create.errors(), std::vector<int>{}) << create.first_error();
        RpcParam p = param("@x", c.sent, c.value);
        // The scale must agree with the declared type: "numeric(10,2)" contains ",2" and gets 2,
        // "decimal(5,0)" gets 0. A new case with another scale needs this line extended.
        if (c.sent == SqlType::Numeric || c.sent == SqlType::Decimal) p.scale = std::string(c.declared).find(",2") != std::string::npos ? 2 : 0;
        Recorder call;
        session->execute_rpc(RpcRequest{name, {p}}, call);
        ASSERT_EQ(call.errors(), std::vector<int>{}) << call.first_error();
        Recorder read = run("select x from v");
        ASSERT_EQ(read.results.size(), 1u);
        ASSERT_EQ(read.results[0].rows.size(), 1u);
        const std::string shown = show(read.results[0].rows[0][0]);
        if (c.sent == SqlType::Text) EXPECT_EQ(shown, std::string(5000, 'x'));
        else EXPECT_EQ(shown, c.shown);
    }
}

// The first two parameters are taken by position, so they have no names: the statement, then the
// declarations. Those after them are matched to the declarations by name.
TEST_F(EngineTest, SpExecutesqlRunsAStatementWithItsParameters) {
    run("create table s (id int not null, name varchar(10) null)\ninsert into s values (1, 'one')\ninsert into s values (2, 'two')");
    Recorder r;
    session->execute_rpc(RpcRequest{"sp_executesql",
                                    {param("", SqlType::VarChar, bytes("select name from s where id = @id")),
                                     param("", SqlType::VarChar, bytes("@id int")), param("@id", SqlType::Int, integer(2))}},
                         r);
    EXPECT_EQ(r.errors(), std::vector<int>{}) << r.first_error();
    ASSERT_EQ(r.results.size(), 1u);
    EXPECT_EQ(show(r.results[0].rows.at(0)[0]), "two");
    EXPECT_EQ(r.statuses, std::vector<std::int32_t>{0});
    Recorder bad;
    // The statement "select" is incomplete as well, yet only the unknown type in the declarations
    // is reported.
    session->execute_rpc(RpcRequest{"sp_executesql", {param("", SqlType::VarChar, bytes("select")), param("", SqlType::VarChar, bytes("@x nosuchtype"))}}, bad);
    EXPECT_EQ(bad.errors(), std::vector<int>{2715});
}

// The procedure is called by EXEC and by RPC, from its own session and from another, and a missing
// procedure gives 2812 by either route.
TEST_F(EngineTest, ProcedureIsDroppedAndLivesInItsSessionOnly) {
    run("create procedure #q @a int as select @a + 1");
    Recorder exec = run("exec #q 41");
    ASSERT_EQ(exec.results.size(), 1u) << exec.first_error();
    EXPECT_EQ(show(exec.results[0].rows.at(0)[0]), "42");
    EXPECT_EQ(exec.statuses, std::vector<std::int32_t>{0});
    // Without BEGIN and END the IF governs only "return 7". An argument of 1 therefore returns 7
    // before the select, and 0 falls through to the select and returns 3.
    run("create procedure #r @a int as if @a > 0 return 7\nselect 'not returned'\nreturn 3");
    Recorder seven = run("exec #r 1");
    EXPECT_EQ(seven.statuses, std::vector<std::int32_t>{7});
    EXPECT_TRUE(seven.results.empty());
    EXPECT_EQ(run("exec #r 0").statuses, std::vector<std::int32_t>{3});
    auto other = open_session();
    // The name is not found although the first session still holds the procedure.
    EXPECT_EQ(run(*other, "exec #q 1").errors(), std::vector<int>{2812});
    EXPECT_EQ(run("DROP PROCEDURE #q").errors(), std::vector<int>{});
    Recorder gone;
    session->execute_rpc(RpcRequest{"#q", {}}, gone);
    EXPECT_EQ(gone.errors(), std::vector<int>{2812});
    // Dropping a missing procedure has its own number, 3701, where calling one gives 2812.
    EXPECT_EQ(run("DROP PROCEDURE #q").errors(), std::vector<int>{3701});
}

// The marker must be consumed as part of its argument, in both spellings and for named and
// positional arguments; otherwise the comma and the 2 after it would be misread.
TEST_F(EngineTest, ExecArgumentMarkedOutputIsFollowedByTheNextArgument) {
    run("create procedure #o @a varchar(10), @b int as select @a, @b");
    for (const char* call : {"exec #o @a = 'x' output, @b = 2", "exec #o 'x' out, 2"}) {
        SCOPED_TRACE(call);
        Recorder r = run(call);
        ASSERT_EQ(r.errors(), std::vector<int>{}) << r.first_error();
        ASSERT_EQ(r.results.size(), 1u);
        EXPECT_EQ(show(r.results[0].rows.at(0)[0]), "x");
        EXPECT_EQ(show(r.results[0].rows.at(0)[1]), "2");
    }
}

// A failed statement ends alone: the select after the insert still returns its result, and the
// message names the procedure it came from.
TEST_F(EngineTest, ProcedureErrorsAreReportedAndTheBodyGoesOn) {
    run("create table u (id int not null primary key)");
    run("create procedure #ins @id int as insert into u values (@id)\nselect count(*) from u");
    Recorder first;
    session->execute_rpc(RpcRequest{"#ins", {param("@id", SqlType::Int, integer(1))}}, first);
    Recorder again;
    // The same id again breaks the primary key, which gives 2627 with the key value in the text.
    session->execute_rpc(RpcRequest{"#ins", {param("@id", SqlType::Int, integer(1))}}, again);
    EXPECT_EQ(again.errors(), std::vector<int>{2627});
    EXPECT_NE(again.first_error().find("The duplicate key value is (1)."), std::string::npos);
    EXPECT_EQ(again.messages.at(0).procedure, "#ins");
    ASSERT_EQ(again.results.size(), 1u);
    Recorder missing;
    // @id has no default, so a call without it is refused with 201.
    session->execute_rpc(RpcRequest{"#ins", {}}, missing);
    EXPECT_EQ(missing.errors(), std::vector<int>{201});
}

}  // namespace

}  // namespace rowfeed::server::testing
