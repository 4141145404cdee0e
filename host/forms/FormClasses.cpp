// Registering the control classes, so a stored form can name them.
#include "host/forms/ComCtrls.h"
#include "host/forms/Form.h"

namespace host {

void RegisterFormClasses()
{
    RegisterClasses({&TForm::StaticClassInfo(), &TLabel::StaticClassInfo(),
                     &TButton::StaticClassInfo(), &TCheckBox::StaticClassInfo(),
                     &TEdit::StaticClassInfo(), &TMemo::StaticClassInfo(),
                     &TComboBox::StaticClassInfo(), &TListBox::StaticClassInfo(),
                     &TGroupBox::StaticClassInfo(), &TPageControl::StaticClassInfo(),
                     &TTabSheet::StaticClassInfo()});
}

} // namespace host
