// The system procedures a client calls by name: sp_helptext.
#include "server/engine/SessionImpl.h"

#include <array>

namespace rowfeed::server {

namespace {

constexpr std::array<std::string_view, 1> system_procedures = {"sp_helptext"};

ColumnInfo text_column(std::string name, std::uint32_t length) {
    ColumnInfo c;
    c.name = std::move(name);
    c.type = SqlType::VarChar;
    c.length = length;
    return c;
}

Value text_value(std::string_view text) {
    Value v;
    v.kind = Value::Kind::Bytes;
    v.bytes = text;
    return v;
}

// The text as sp_helptext shows it: a row per line, each with its line end, none longer
// than the column.
std::vector<std::string_view> text_lines(std::string_view text, std::size_t width) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        end = end == std::string_view::npos ? text.size() : end + 1;
        end = std::min(end, width);
        out.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return out;
}

}  // namespace

bool Session::Impl::is_system_procedure(std::string_view name) {
    for (std::string_view p : system_procedures)
        if (iequals(name, p)) return true;
    return false;
}

void Session::Impl::run_system_procedure(const std::string& name, const std::vector<Token>& t, std::size_t first, std::size_t last,
                                         ResultSink& sink, const Context& ctx) {
    std::vector<std::string> args;
    for (std::size_t i = first; i < last;) {
        std::size_t s = i;
        const std::size_t e = item_end(t, i, last);
        if (t[s].kind == TokenKind::Variable && s + 1 < e && t[s + 1].is_symbol("=")) s += 2;
        auto v = evaluate(t, s, e, sink, ctx);
        if (!v) return;
        args.push_back(v->kind == Value::Kind::Null ? std::string() : v->bytes);
        i = e < last ? e + 1 : e;
    }
    Context c = ctx;
    c.procedure = to_lower(name);
    if (args.empty() || args[0].empty())
        return fail(sink, make_error(201, 16, 4, "Procedure or function '" + name + "' expects parameter '@objname', which was not supplied."), c);
    std::string object = args[0];
    if (const auto dot = object.rfind('.'); dot != std::string::npos) object = object.substr(dot + 1);
    std::optional<std::string> text = catalogue->module_text(object, "P");
    if (!text) text = catalogue->module_text(object, "V");
    if (!text)
        return fail(sink, make_error(15009, 16, 1, "The object '" + args[0] + "' does not exist in database '" + database +
                                                       "' or is invalid for this operation."), c);
    constexpr std::size_t width = 255;
    sink.begin_result({text_column("Text", width)});
    std::uint64_t count = 0;
    for (std::string_view line : text_lines(*text, width)) {
        sink.row({text_value(line)});
        ++count;
    }
    done(sink, ctx, true, count);
    sink.return_status(0);
}

}  // namespace rowfeed::server
