#include "server/engine/Session.h"

namespace rowfeed::server {

struct Session::Impl {
    std::filesystem::path data_dir;
    std::string login;
    std::string database = "master";
};

Session::Session(std::filesystem::path data_dir, std::string login)
    : impl_(std::make_unique<Impl>(Impl{std::move(data_dir), std::move(login), "master"})) {}

Session::~Session() = default;

bool Session::use_database(const std::string& name, ResultSink& sink) {
    const std::string from = impl_->database;
    impl_->database = name;
    sink.message(Message{5701, 1, 0, "Changed database context to '" + name + "'.", "", 1});
    sink.database_changed(from, name);
    return true;
}

const std::string& Session::database() const { return impl_->database; }

void Session::execute_batch(std::string_view, ResultSink& sink) {
    sink.message(Message{102, 1, 15, "Incorrect syntax near ''.", "", 1});
    sink.end_statement(StatementEnd{false, 0, true, false});
}

void Session::execute_rpc(const RpcRequest& request, ResultSink& sink) {
    sink.message(Message{2812, 62, 16, "Could not find stored procedure '" + request.procedure + "'.", "", 1});
    sink.end_statement(StatementEnd{false, 0, true, false});
}

}  // namespace rowfeed::server
