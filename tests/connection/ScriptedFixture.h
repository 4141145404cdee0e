// What the scripted connection tests share: a connection over the scripted provider, and a
// stand-in for the query dataset that holds a process the way the query does.
#pragma once

#include "components/SQLServer.h"
#include "tests/client/ScriptedProvider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace connection_test {

// Holds at most one process in FProcess and hands it back on CloseCursor, as the query does.
class TFakeQuery : public rowfeed::TAttachedQuery {
public:
    explicit TFakeQuery(rowfeed::TSQLServer* Server, std::vector<std::string>* Events = nullptr,
                        std::string Name = "query")
        : FServer(Server), FEvents(Events), FName(std::move(Name)) {
        FServer->AddQuery(this);
    }
    // As the query does when it is destroyed: hand back its process and leave the list.
    ~TFakeQuery() {
        if (FServer == nullptr)
            return;
        FServer->SetKeepConnections(false);
        if (FProcess != nullptr)
            Release();
        FServer->RemoveQuery(this);
    }
    TFakeQuery(const TFakeQuery&) = delete;
    TFakeQuery& operator=(const TFakeQuery&) = delete;

    void Acquire(bool UseBase) {
        if (FProcess == nullptr)
            FProcess = FServer->GetConnection(this, UseBase);
    }
    void Release() { FServer->DropConnection(this, FProcess); }

    void CloseQueryCursor() override {
        Note("close " + FName);
        if (FProcess != nullptr)
            Release();
    }
    // Like setting the query's connection to none: nothing when it has none.
    void DetachFromServer() override {
        if (FServer == nullptr)
            return;
        Note("detach " + FName);
        CloseQueryCursor();
        FServer->RemoveQuery(this);
        FServer = nullptr;
    }
    mvSQLdb::DBPROCESS* QueryProcess() const override { return FProcess; }
    bool QueryPrepared() const override { return Prepared; }
    void QueryUnprepare() override {
        Note("unprepare " + FName);
        Prepared = false;
    }

    rowfeed::TSQLServer* Server() const { return FServer; }
    mvSQLdb::DBPROCESS* Process() const { return FProcess; }
    bool Prepared = false;

private:
    void Note(const std::string& Event) {
        if (FEvents)
            FEvents->push_back(Event);
    }
    rowfeed::TSQLServer* FServer;
    std::vector<std::string>* FEvents;
    std::string FName;
    mvSQLdb::DBPROCESS* FProcess = nullptr;
};

class ScriptedConnection : public testing::Test {
protected:
    void SetUp() override {
        scripted::Load();
        scripted::Reset();
        Server = std::make_unique<rowfeed::TSQLServer>(nullptr);
        Server->SetServerName("srv");
        Server->SetDataBaseName("pubs");
        Server->SetUsername("sa");
        Server->SetPassword("secret");
        Server->SetApplicationName("app");
    }

    // The lines of the call log from the first one that starts with From.
    static std::vector<std::string> CallsFrom(const std::string& From) {
        const std::vector<std::string> All = scripted::Calls();
        auto It = std::find_if(All.begin(), All.end(),
                               [&](const std::string& L) { return L.rfind(From, 0) == 0; });
        return {It, All.end()};
    }
    static int Count(const std::string& Line) {
        const std::vector<std::string> All = scripted::Calls();
        return static_cast<int>(std::count(All.begin(), All.end(), Line));
    }

    std::unique_ptr<rowfeed::TSQLServer> Server;
};

}  // namespace connection_test
