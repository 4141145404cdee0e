// A program that knows nothing of the designer: it reads a form the designer saved, opens its
// query with the parameter stored in it and posts an edit of the first row through the
// query's update object, then reads the row back.
//
//   designed_form_edit FILE QUERY FIELD SUFFIX
//     prints the field's value before and after appending SUFFIX to it.
#include <rowfeed/SQLServer.h>
#include "components/SQLUpdate.h"
#include "host/classes/Stream.h"
#include "host/classes/Streaming.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: designed_form_edit FILE QUERY FIELD SUFFIX\n");
        return 2;
    }
    try {
        host::RegisterClasses({&rowfeed::TSQLServer::StaticClassInfo(), &rowfeed::TRowfeed::StaticClassInfo(),
                               &rowfeed::TSQLUpdate::StaticClassInfo()});
        host::TComponent Form(nullptr);
        host::TFileStream File(argv[1], host::fmOpenRead);
        host::ReadComponentFromStream(File, Form);
        auto* Query = dynamic_cast<rowfeed::TRowfeed*>(Form.FindComponent(argv[2]));
        if (!Query || !Query->UpdateObject()) {
            std::fprintf(stderr, "designed_form_edit: no query %s with an update object\n", argv[2]);
            return 1;
        }
        Query->Open();
        const std::string Before = Query->FieldByName(argv[3])->AsString();
        Query->Edit();
        Query->FieldByName(argv[3])->SetAsString(Before + argv[4]);
        Query->Post();
        Query->Close();
        Query->Open();
        std::printf("before: %s\nafter: %s\n", Before.c_str(), Query->FieldByName(argv[3])->AsString().c_str());
        Query->Close();
        return 0;
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "designed_form_edit: %s\n", Error.what());
        return 1;
    }
}
