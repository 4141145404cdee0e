// Splitting input into batches at "go" lines and doing the shell's own commands; see batches.h.
#include "tools/rowfeed/batches.h"

#include <charconv>
#include <cstdlib>

namespace rowfeed::shell {

namespace {

// Turns lines of input into actions for a shell: BatchCollector gathers statement text and
// add_line tells its caller what to do next. A line first has its $(NAME) references replaced, is
// then tested as a go line, then as a command, and otherwise joins the batch. The batch text and
// the line count change together, and a refused line clears both. Files are not read and batches
// are not run here; that falls to the caller acting on the returned LineAction.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only text is folded, so lower_text must already be in lower case; an ASCII capital in it would
// never match.
bool equals_ignoring_case(std::string_view text, std::string_view lower_text) {
    if (text.size() != lower_text.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (lower(text[i]) != lower_text[i])
            return false;
    return true;
}

// The first word of a line and the rest, blanks around both taken off.
std::pair<std::string_view, std::string_view> first_word(std::string_view line) {
    line = trimmed(line);
    std::size_t end = 0;
    while (end < line.size() && !is_space(line[end]))
        ++end;
    return {line.substr(0, end), trimmed(line.substr(end))};
}

bool is_name_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A file name may be written in double quotes, as it must be when it holds blanks.
std::string unquoted(std::string_view text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return std::string(text);
}

LineAction refused(std::string message) {
    LineAction action;
    action.kind = LineAction::Kind::error;
    action.message = std::move(message);
    return action;
}

}  // namespace

std::optional<int> go_count(std::string_view line) {
    const auto [word, rest] = first_word(line);
    if (!equals_ignoring_case(word, "go"))
        return std::nullopt;
    if (rest.empty())
        return 1;
    int count = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), count);
    // The count has to be the whole rest of the line and at least 1. "go 3x", "go 0" and a number
    // too large for int therefore aren't go lines, and add_line keeps them as statement text.
    if (error != std::errc() || end != rest.data() + rest.size() || count < 1)
        return std::nullopt;
    return count;
}

bool is_go_line(std::string_view line) { return go_count(line).has_value(); }

bool is_exit_line(std::string_view line) {
    std::string_view word = trimmed(line);
    if (!word.empty() && word.front() == ':')
        word.remove_prefix(1);
    return equals_ignoring_case(word, "exit") || equals_ignoring_case(word, "quit");
}

bool is_blank(std::string_view text) { return trimmed(text).empty(); }

BatchCollector::BatchCollector(std::vector<std::pair<std::string, std::string>> variables) {
    for (auto& [name, value] : variables)
        variables_[name] = std::move(value);
}

std::optional<std::string> BatchCollector::substituted(std::string_view line, std::string& message) const {
    std::string result;
    while (!line.empty()) {
        const std::size_t start = line.find("$(");
        if (start == std::string_view::npos)
            break;
        const std::size_t close = line.find(')', start + 2);
        const std::string_view name =
            close == std::string_view::npos ? std::string_view() : line.substr(start + 2, close - start - 2);
        bool valid = !name.empty();
        for (char c : name)
            valid = valid && is_name_character(c);
        // Text that isn't a usable reference stays as written. Only its "$(" is passed over, so in
        // "$(a $(b)" the search goes on behind the first opening and still replaces $(b).
        if (!valid) {
            result.append(line.substr(0, start + 2));
            line.remove_prefix(start + 2);
            continue;
        }
        result.append(line.substr(0, start));
        // Variables win over the environment. A value is appended to the result and not searched
        // again, so a "$(" inside it stays as text and can't cause an endless loop.
        const auto found = variables_.find(std::string(name));
        if (found != variables_.end()) {
            result += found->second;
        } else if (const char* value = std::getenv(std::string(name).c_str())) {
            result += value;
        } else {
            message = "'" + std::string(name) + "' scripting variable not defined.";
            return std::nullopt;
        }
        line.remove_prefix(close + 1);
    }
    result.append(line);
    return result;
}

std::optional<LineAction> BatchCollector::command(std::string_view line) {
    // This comes before the colon check because exit and quit also work without a colon, and :quit
    // would otherwise end up as an unknown command.
    if (is_exit_line(line)) {
        LineAction action;
        action.kind = LineAction::Kind::quit;
        return action;
    }
    const auto [word, rest] = first_word(line);
    if (word.empty() || word.front() != ':')
        return std::nullopt;
    if (equals_ignoring_case(word, ":r")) {
        if (rest.empty())
            return refused(":r needs a file name");
        LineAction action;
        action.kind = LineAction::Kind::include;
        action.file = unquoted(rest);
        return action;
    }
    if (equals_ignoring_case(word, ":timing")) {
        LineAction action;
        action.kind = LineAction::Kind::timing;
        if (equals_ignoring_case(rest, "on"))
            action.timing_on = true;
        else if (!equals_ignoring_case(rest, "off"))
            return refused(":timing takes on or off");
        return action;
    }
    if (equals_ignoring_case(word, ":setvar")) {
        const auto [name, value] = first_word(rest);
        // The name rule matches the one in substituted, so a name accepted here can be used as
        // $(NAME). Without a value the variable becomes an empty text, which still hides an
        // environment variable of that name.
        bool valid = !name.empty();
        for (char c : name)
            valid = valid && is_name_character(c);
        if (!valid)
            return refused(":setvar takes NAME VALUE");
        variables_[std::string(name)] = unquoted(value);
        return LineAction{};
    }
    return refused("unknown command " + std::string(word));
}

LineAction BatchCollector::add_line(std::string_view raw) {
    std::string message;
    const auto line = substituted(raw, message);
    if (!line) {
        text_.clear();
        lines_ = 0;
        return refused(message);
    }
    if (const auto repeat = go_count(*line)) {
        LineAction action;
        // A go with nothing but blanks before it has no batch to run, so the action stays none and
        // the repeat count is dropped.
        if (auto batch = finish()) {
            action.kind = LineAction::Kind::run;
            action.batch = std::move(*batch);
            action.repeat = *repeat;
        }
        return action;
    }
    if (auto action = command(*line)) {
        // Of the commands, only a refused one drops the batch; :r, :setvar and :timing leave the
        // collected lines in place and can stand in the middle of a batch.
        if (action->kind == LineAction::Kind::error) {
            text_.clear();
            lines_ = 0;
        }
        return *action;
    }
    std::string_view kept = *line;
    // A script written on another system keeps its CR before each LF; the server needs none.
    if (!kept.empty() && kept.back() == '\r')
        kept.remove_suffix(1);
    text_.append(kept);
    text_.push_back('\n');
    ++lines_;
    return LineAction{};
}

std::optional<std::string> BatchCollector::finish() {
    std::string batch;
    // Swapping hands over the text and empties text_ in one step, so pending turns false and
    // numbering restarts at 1 even when the batch proves blank.
    batch.swap(text_);
    lines_ = 0;
    if (is_blank(batch))
        return std::nullopt;
    return batch;
}

std::vector<std::string> script_lines(std::string_view script) {
    std::vector<std::string> lines;
    // A final line break adds no empty line: "a\nb\n" and "a\nb" both give a and b.
    while (!script.empty()) {
        const std::size_t end = script.find('\n');
        lines.emplace_back(script.substr(0, end));
        script.remove_prefix(end == std::string_view::npos ? script.size() : end + 1);
    }
    return lines;
}

}  // namespace rowfeed::shell
