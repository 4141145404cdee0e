// The dialogs read their layout, the package's stored form named after their class, when
// they are made.
#pragma once

#include "host/forms/Form.h"
#include "host/forms/Resources.h"
#include "resources/Resources.h"

namespace rowfeed {

inline void LoadDialogLayout(host::TForm& Dialog) {
    RegisterRowfeedResources();
    Dialog.LoadLayout(host::FindResource(Dialog.ClassName()));
}

}  // namespace rowfeed
