// The one-line and the multi-line edit.
#include "host/classes/TypInfo.h"
#include "host/forms/StdCtrls.h"

namespace host {

namespace {

// The text without its last character, a whole UTF-8 sequence.
std::string WithoutLastCharacter(std::string Text)
{
    while (!Text.empty() && (static_cast<unsigned char>(Text.back()) & 0xC0) == 0x80)
        Text.pop_back();
    if (!Text.empty())
        Text.pop_back();
    return Text;
}

bool IsPrintable(char Key) { return static_cast<unsigned char>(Key) >= 0x20 && Key != 0x7F; }

} // namespace

const TClassInfo& TEdit::StaticClassInfo()
{
    static const TClassInfo Info =
        TClassBuilder<TEdit>("TEdit", &TControl::StaticClassInfo())
            .String("Text", &TEdit::Text, &TEdit::SetText)
            .Event("OnChange")
            .Build();
    return Info;
}

void TEdit::SetText(const std::string& Value)
{
    if (Value == FText)
        return;
    FText = Value;
    Changed(caText);
}

void TEdit::TypeText(const std::string& Value)
{
    if (!CanFocus() || Value == FText)
        return;
    SetText(Value);
    if (OnChange)
        OnChange(this);
}

void TEdit::KeyPressed(char Key)
{
    if (Key == VK_BACK && !FText.empty())
        TypeText(WithoutLastCharacter(FText));
    else if (IsPrintable(Key))
        TypeText(FText + Key);
}

const TClassInfo& TMemo::StaticClassInfo()
{
    static const TClassInfo Info =
        TClassBuilder<TMemo>("TMemo", &TControl::StaticClassInfo())
            .Strings("Lines", &TMemo::Lines, &TMemo::SetLines)
            .Enum("ScrollBars", &TMemo::ScrollBars, &TMemo::SetScrollBars,
                  {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"}, ssNone)
            .Event("OnChange")
            .Build();
    return Info;
}

TMemo::TMemo(TComponent* AOwner) : TControl(AOwner), FLines(std::make_unique<TStringList>())
{
    FLines->OnChange = [this](TObject*) { Changed(caText); };
}

TMemo::~TMemo() { FLines->OnChange = nullptr; }

void TMemo::SetLines(const TStrings* Value) { FLines->Assign(Value); }

void TMemo::TypeText(const std::string& Value)
{
    if (!CanFocus() || Value == FLines->Text())
        return;
    FLines->SetText(Value);
    if (OnChange)
        OnChange(this);
}

} // namespace host
