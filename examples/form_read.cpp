// The form that form_write stored, read back by a program that knows nothing of the design:
// the components are created by class name, their properties set, the references between
// them resolved; then the first query is opened with its stored parameter and an edit is
// posted through its UpdateParams, and the second posts an edit through the update object.
//
//   form_read DATA_DIR         reads DATA_DIR/fruit.rff
#include <rowfeed/SQLServer.h>
#include "components/SQLUpdate.h"
#include "components/UpdateParams.h"
#include "host/classes/Stream.h"
#include "host/classes/Streaming.h"

#include <cstdio>
#include <exception>

namespace {

void PrintRows(rowfeed::TRowfeed& Query) {
    for (Query.First(); !Query.Eof(); Query.Next())
        std::printf("  %d %s %g\n", Query.FieldByName("id")->AsInteger(),
                    Query.FieldByName("name")->AsString().c_str(), Query.FieldByName("price")->AsFloat());
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc < 2) {
            std::fprintf(stderr, "usage: form_read DATA_DIR (as given to form_write)\n");
            return 2;
        }
        host::RegisterClasses({&rowfeed::TSQLServer::StaticClassInfo(), &rowfeed::TRowfeed::StaticClassInfo(),
                               &rowfeed::TSQLUpdate::StaticClassInfo()});
        host::TComponent Form(nullptr);
        host::TFileStream File(std::string(argv[1]) + "/fruit.rff", host::fmOpenRead);
        host::ReadComponentFromStream(File, Form);

        auto& Cheap = dynamic_cast<rowfeed::TRowfeed&>(*Form.FindComponent("Cheap"));
        auto& All = dynamic_cast<rowfeed::TRowfeed&>(*Form.FindComponent("All"));
        std::printf("read %s: %d components; Cheap.limit = %g, Cheap posts to %s by %s; All posts through %s\n",
                    Form.Name().c_str(), Form.ComponentCount(), Cheap.ParamByName("limit")->GetAsFloat(),
                    Cheap.UpdateParams()->TableName().c_str(), Cheap.UpdateParams()->KeyFields()->CommaText().c_str(),
                    All.UpdateObject()->Name().c_str());

        // Posted by the statement the query generates from its UpdateParams.
        Cheap.Open();
        Cheap.Edit();
        Cheap.FieldByName("price")->SetAsFloat(0.3);
        Cheap.Post();
        Cheap.Close();

        // Posted by the update object's ModifySQL, its :OLD_id the row's id as read.
        All.Open();
        All.Last();
        All.Edit();
        All.FieldByName("name")->SetAsString("sour cherry");
        All.Post();
        All.Close();

        All.Open();
        std::printf("after posting apple's price and cherry's name:\n");
        PrintRows(All);
        return 0;
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "form_read: %s\n", Error.what());
        return 1;
    }
}
